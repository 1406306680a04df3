#pragma once

#include "engine/graph/KivOperation2.h"

class QPainter;

// The base of the operations that rasterise vector shapes on the CPU with the
// platform's 2D painter instead of a shader. processCPU wraps the output's RAM
// pixels in a painter (one 8-bit channel for format 1, premultiplied R, G, B, A
// bytes for format 5), with user space in output pixels from the top left and
// anti-aliasing on, and lets the subclass draw. Users set the output and its
// rectangles and call process() directly; these operations are not placed in
// graph nodes. An output without RAM pixels, or in another format, is left
// unchanged.
class KivRenderCGOperation : public KivOperationClass<KivRenderCGOperation> {
public:
    int processingMode() const override { return KivProcessingModeCPU; }
    void processCPU() override;
    // Raises KivUnimplementedMethodError ("drawWithContext: in <class>") unless overridden.
    virtual void drawWithContext(QPainter& context);

protected:
    // Sets the painter's composition mode from the "CGBlendMode" parameter.
    void setBlendModeFromParameters(QPainter& context) const;
    // Anti-aliasing exactly when "hardEdges" is NO.
    void setAntialiasingFromParameters(QPainter& context) const;
};
