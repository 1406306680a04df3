#pragma once

#include "engine/document/KivTransformToolInterface.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include <cstdint>
#include <memory>

class KivImage3;

// The base of the transform tools. It decides whether a transform may start,
// starts the pending transform on the active document's selected layers or, when
// told so, on its selection mask alone, offers the interpolation the transform
// is applied with, and maps Return, Escape and the arrow keys onto Done, Cancel
// and eight nudges (which its subclass gives their amounts). Done applies the
// pending transform as one undo step and returns to the previous tool; leaving
// the tool any other way drops it. Main thread only.
class KivTransformTool : public KivTool, public KivTransformToolInterface {
public:
    // The hardware key codes the tool answers.
    enum KeyCode : int { DoneKey = 36, CancelKey = 53, UpKey = 126, DownKey = 125, RightKey = 124, LeftKey = 123 };
    // The keyboard command manager's modifier codes.
    static constexpr int ShiftModifierKeyCommand = 0;
    static constexpr int NoModifierKeyCommand = 4;

    qint64 toolpack() const override { return 1; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool iOSFullscreen() const override { return true; }
    bool snapToDynamicGuides() const override { return true; }
    bool hideIOSViewBackgroundWhenEditing() const override { return true; }
    bool saveAllowedWhenActive() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override;

    // Whether the pending transform acts on the selection mask alone (set by the
    // command that starts the tool; kept across activations).
    bool transformSelectionOnly() const { return transformSelectionOnly_; }
    void setTransformSelectionOnly(bool value) { transformSelectionOnly_ = value; }

    // Selection only: always. Layers: the selection's bounds, or else the
    // selected layers', must not be empty, some transformable layer must be
    // selected and none of them position-locked; a refusal posts its alert.
    bool canActivate() const override;
    void activate() override;
    void deactivate() override;

    // 1 nearest, 2 linear, 3 cubic smooth, 4 cubic sharp, 5 cubic sharper.
    int64_t transformInterpolation() const override;

    // Applies the pending transform as one undo step and returns to the previous tool.
    virtual void done();
    // Returns to the previous tool without applying.
    virtual void cancel();
    virtual void moveUp() {}
    virtual void moveUpMore() {}
    virtual void moveDown() {}
    virtual void moveDownMore() {}
    virtual void moveRight() {}
    virtual void moveRightMore() {}
    virtual void moveLeft() {}
    virtual void moveLeftMore() {}

    QVariantList keyCommands() const override;
    // Return is Done and Escape Cancel; the arrows nudge, further with Shift.
    bool keyDown(int key) override;

protected:
    void buildProperties() override;
    // The active document's image; none without one.
    static std::shared_ptr<KivImage3> activeImage();

private:
    bool transformSelectionOnly_ = false;
};
