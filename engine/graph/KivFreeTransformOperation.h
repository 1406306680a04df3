#pragma once

#include "engine/graph/KivOperation2.h"

#include "platform/CGAffineTransform.h"

// Turns input 1 by "angle" (radians) about ("centerX", "centerY") in document
// pixels, nearest pixel, on the CPU with rows striped over the cores: every
// output pixel copies the input pixel its place turns back to (halves rounded
// away from zero), transparent where that lies outside the input. Only 8-bit
// four-component buffers are turned; others are refused and left alone.
class KivFreeTransformOperation : public KivOperationClass<KivFreeTransformOperation> {
public:
    // The turn about the centre scaled to the level.
    CGAffineTransform calculateTransformForLevel(int level) const;
    CGRect destRectFromRect(CGRect rect) const override;
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    void processCPU() override;
    // False, writing nothing, when a buffer is missing or of another format.
    [[nodiscard]] bool processTransform();
    void processCore(int core, int cores) override;
    void processTransformWithCore(int core, int cores);

    CGRect contentBounds() const { return contentBounds_; }

protected:
    void init() override { KivOperation2::init(); }

private:
    CGRect contentBounds_ = CGRectZero;
    CGAffineTransform inverse_ = CGAffineTransformIdentity;
};
