#pragma once

#include "engine/tools/KivShapeToolHandles.h"

class KivFreeTransformTool;

// The one object the document's selection and transform commands reach the
// tools through: the shape selection tools' handles as KivShapeToolHandles
// gives them, and the free transform tool, which it activates on the
// selection or the selected layers and forwards the turns and mirrors to
// while it is the active tool.
class KivSelectionToolsDispatcher : public KivShapeToolHandles {
public:
    bool activateFreeTransformOnSelection(bool perspectiveAllowed) override;
    bool activateFreeTransformOnLayers(bool perspectiveAllowed) override;
    bool isFreeTransformToolActive() override;
    int64_t freeTransformInterpolation() override;
    void setFreeTransformInterpolationQuiet(int64_t interpolation) override;
    void applyTransformingWithUndoTitle(const QString& title) override;
    void rotate(double radians) override;
    void flipHorizontal() override;
    void flipVertical() override;
    void setActiveToolToPrevious() override;

private:
    // The free transform tool when it is the active tool; none otherwise.
    static std::shared_ptr<KivFreeTransformTool> activeFreeTransformTool();
    static bool activateFreeTransform(bool selectionOnly, bool perspectiveAllowed);
};
