#pragma once

#include "engine/document/KivElastifyToolInterface.h"
#include "engine/properties/KivActionTarget.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "platform/CGPoint.h"

#include <cstdint>
#include <memory>

class MainTimer;

// The elastify tool: the user pushes, swells, shrinks, twirls and shifts the
// pixels of the selected raster layers with a circular brush and sees the
// deformation live. While it is active every selected raster layer carries an
// elastify merger that holds the field of displacement vectors; the tool turns
// touches into dabs spaced along the path and, in the modes that act while the
// finger rests, repeats a dab in place every 0.05 s. Each stroke is one step of
// the tool's own undo history; Done applies the deformation as one document undo
// step, Cancel (or leaving the tool any other way) discards it. Main thread only.
class KivElastifyTool : public KivTool, public KivActionTarget, public KivElastifyToolInterface {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    // Modes ("mode"), numbered as the dab modes.
    enum Mode : int64_t {
        Smudge = 1,
        Grow = 2,
        Shrink = 3,
        TwirlRight = 4,
        TwirlLeft = 5,
        Shift = 6,
        Remove = 7,
        Smooth = 8,
    };
    // The rest timer's period in seconds.
    static constexpr double PaintingTimerInterval = 0.05;

    // The hardware key codes of "[", "]", Return and Escape.
    enum KeyCode : int { DecreaseBrushSizeKey = 33, IncreaseBrushSizeKey = 30, DoneKey = 36, CancelKey = 53 };
    // The keys the tool answers: the hardware key code its key commands carry,
    // the Qt key that produces it, and the command's title.
    struct KeyCommand {
        int keyCode;
        int qtKey;
        const char* title;
    };
    static constexpr int NoModifierKeyCommand = 4;
    static const KeyCommand KeyCommands[4];
    // The key code of a Qt key among the tool's keys; -1 for any other key.
    static int keyCodeForQtKey(int qtKey);

    qint64 type() const override { return static_cast<qint64>(KivToolType::Elastify); }
    qint64 toolpack() const override { return 1; }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVElastifyToolController"); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return true; }
    bool hideIOSViewBackgroundWhenEditing() const override { return false; }
    bool saveAllowedWhenActive() const override { return false; }
    bool iOSFullscreen() const override { return true; }
    bool forceBrushCursor() const override;
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Raster); }
    bool canActivate() const override { return true; }

    void activate() override;
    void deactivate() override;

    // --- Settings -------------------------------------------------------------------------------
    int64_t mode() const;
    float sizeForCurrentMode() const;
    float strengthForCurrentMode() const;
    bool useTimerForCurrentMode() const;
    bool needsVectorForCurrentMode() const;
    // The elastify merger's view of the tool.
    int64_t elastifyInterpolation() const override;
    bool elastifyClampedEdges() const override;
    double elastifySizeForCurrentMode() const override { return sizeForCurrentMode(); }
    std::shared_ptr<UndoManager> elastifyUndoManager() const override { return tempUndoManager(); }

    // --- Touches and dabs ------------------------------------------------------------------------
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) override;
    // Places dabs every eighth of the brush size from the previous location to
    // the new one (one dab in place when they are equal).
    void elastifyAtLocation(CGPoint location, CGPoint prevLocation);
    bool elastified() const { return elastified_; }
    CGPoint lastElastifyLocation() const { return lastElastifyLocation_; }

    // --- Rest timer --------------------------------------------------------------------------------
    void startPaintingTimer();
    void endPaintingTimer();
    void paintingTimerAction();
    bool isPaintingTimerRunning() const { return paintingTimer_ != nullptr; }

    // --- Brush size keys ----------------------------------------------------------------------------
    void increaseBrushSize();
    void decreaseBrushSize();
    // The step, in ten-thousandths, to the next or previous round size.
    static int32_t brushSizeIncrementStepForSize(int32_t size);
    static int32_t brushSizeDecrementStepForSize(int32_t size);

    // --- Undo and the end of elastifying --------------------------------------------------------------
    void undo();
    void redo();
    // At least one stroke can be undone.
    bool canDone() const;
    // Applies the deformation as one document undo step, then returns to the previous tool.
    void done();
    // Returns to the previous tool; leaving discards the deformation.
    void cancel();
    // Empties the active layer's field as one step of the tool's history.
    void reconstruct();
    // Back to the built-in settings.
    void resetElastifyTool();

    // --- Changes, cursor and keys ---------------------------------------------------------------------
    void propertyChanged(const std::optional<QString>& key) override;
    CGSize circleCursorScreenSize() const override;
    QVariantList keyCommands() const override;
    bool keyDown(int key) override;
    void performAction(const QString& actionName) override;

protected:
    friend class KivPresetItem;
    KivElastifyTool() = default;
    void buildProperties() override;

private:
    std::shared_ptr<MainTimer> paintingTimer_;
    bool elastified_ = false;
    CGPoint lastElastifyLocation_ = CGPointZero;
};
