#pragma once

#include "app/panels/features/KivResizeFeature.h"

// Resize Image: every layer and the selection resampled to "width" × "height"
// with "interpolation" (1 nearest, 2 linear, 3 to 5 cubic), the document taking
// "resolution"; one undo step. "scaleProportionally" is the dialog's.
class KivResizeImageFeature : public KivResizeFeature {
public:
    QString controllerName() const override { return QStringLiteral("MVResizeImageController"); }
    void process() override;

protected:
    void buildProperties() override;
};
