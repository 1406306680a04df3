#pragma once

#include "engine/graph/KivOperation2.h"
#include "platform/CGAffineTransform.h"

class OSView;

// Renders a platform view into the output's RAM pixels (8-bit RGBA), for the
// text renderer that derives from it. The output ends with straight alpha, and
// as a plain clear buffer when nothing was drawn.
class KivRenderOSViewOperation : public KivOperationClass<KivRenderOSViewOperation> {
public:
    int processingMode() const override { return KivProcessingModeCPU; }
    void renderOSView(OSView& view) { renderOSView(view, CGAffineTransformIdentity); }
    // The view's point p lands at the output pixel transform(p) minus the origin
    // of the output's document rectangle.
    void renderOSView(OSView& view, CGAffineTransform withTransform);
};
