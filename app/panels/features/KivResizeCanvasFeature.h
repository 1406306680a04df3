#pragma once

#include "app/panels/features/KivResizeFeature.h"

// Resize Canvas: the canvas takes "width" × "height" and the old content is
// placed by "anchor" (1 centre, 2 top left ... 9 bottom right), one undo step.
class KivResizeCanvasFeature : public KivResizeFeature {
public:
    QString controllerName() const override { return QStringLiteral("MVResizeCanvasController"); }
    void process() override;

protected:
    void buildProperties() override;
};
