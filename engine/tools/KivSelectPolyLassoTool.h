#pragma once

#include "engine/tools/KivSelectTool.h"

class KivImageHelper;
class KivLineHelper;

// Selects the inside of a polygon built vertex by vertex: the first touch puts
// the start dot down, each further tap adds a vertex and each drag places one
// where the finger lifts, the open end follows a hovering pointer, and a touch
// on the start dot closes the polygon (at least three vertices select it as one
// "Polygon Lasso" step, fewer drop it). Done, Remove Last Point and Cancel come
// from the options bar and from Return, Delete and Escape; Done only acts with
// at least three vertices. While a polygon is under way touches never drag the
// selection.
class KivSelectPolyLassoTool : public KivSelectTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static constexpr int DoneKey = 36;             // Return
    static constexpr int RemoveLastPointKey = 51;  // Delete
    static constexpr int CancelKey = 53;           // Escape
    static constexpr int NoModifierKeyCommand = 4;

    qint64 type() const override { return static_cast<qint64>(KivToolType::SelectPolygon); }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolSelectPolyLasso"); }
    std::optional<QString> controllerName() const override {
        return QStringLiteral("MVSelectPolyLassoToolController");
    }
    bool fingerAllowedInPencilOnlyMode() const override { return false; }
    float minStylusDistanceForMoveEvent() const override { return 0.0f; }

    // Drops an unfinished polygon without selecting.
    void deactivate() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    // The pointer without a button: the open end follows it, and the cursor
    // says "Close" over the start dot.
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;
    QVariantList keyCommands() const override;
    // Return, Delete and Escape while a polygon is under way.
    bool keyDown(int key) override;

    // What the options bar offers, read after each updateControls.
    bool canUndo() const;
    bool canCancel() const { return lineHelper_ != nullptr; }
    bool canDone() const;
    // With one point left the polygon is dropped.
    void removeLastPoint();
    void cancel();
    // Selects the polygon without its open end; nothing while canDone is NO.
    void done();

    // The polygon under way and its start dot; null when there is none.
    const std::shared_ptr<KivLineHelper>& lineHelper() const { return lineHelper_; }
    const std::shared_ptr<KivImageHelper>& dotHelper() const { return dotHelper_; }

protected:
    friend class KivPresetItem;
    KivSelectPolyLassoTool() = default;
    void buildProperties() override;

private:
    void mouseMoveOrDragWithEvent(const KivEvent& event);
    bool dotTouchedAt(CGPoint screenLocation) const;
    void renderPolygon();
    void removeHelpersIfExist();

    std::shared_ptr<KivLineHelper> lineHelper_;
    std::shared_ptr<KivImageHelper> dotHelper_;
    bool addNewPoint_ = true;
    bool canCloseOrCancel_ = false;
    CGPoint lastLocation_{};
};
