#pragma once

#include "engine/brush/KivProcessingDrawable.h"

#include <cstdint>

// Blurs or sharpens the layer under each dab: a 3 × 3 kernel over the
// drawable's own copy of the layer, stronger with more flow, mixed in by the
// tip's coverage. One draw operation serves both; the tools switch it with
// blurOrSharpen before every stroke.
class KivBlurSharpenDrawable : public KivProcessingDrawable {
public:
    static constexpr int32_t Blur = 0;
    static constexpr int32_t Sharpen = 1;

    // Registers the class under its name in the drawable classes.
    static void registerClass();

    int32_t blurOrSharpen() const { return blurOrSharpen_; }
    void setBlurOrSharpen(int32_t value) { blurOrSharpen_ = value; }

    // The framebuffer-reading kernel where the device reads framebuffers, else
    // the one that reads a copy; both filter linearly. The tip flag does not
    // matter: there is no second tip.
    void updateDrawOperationWithSecondBrush(bool secondBrush) override;
    void updateFromToolPropertiesWithSecondBrush(bool secondBrush) override;
    // Where dabs are laid on the CPU, each dab is laid at once by
    // KivBlurSharpenRasterizer over the tiles under it and around it, reading
    // and rewriting their RAM pixels through the dab batch, instead of drawn
    // tile by tile through a copy with a margin.
    bool layStrokeAcrossTiles(const KivPaintStroke& stroke, KivTiledBuffer& buffer) override;
    // Where those loops run on a software renderer, the layer's tiles in RAM
    // are copied in by the CPU and the copies stay in RAM, instead of being
    // drawn into textures that the first dab on each must read back.
    bool keepsContentCopyInRAM() const override;

private:
    int32_t blurOrSharpen_ = Blur;
};
