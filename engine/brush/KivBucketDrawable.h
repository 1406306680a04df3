#pragma once

#include "engine/brush/KivDrawable3.h"
#include "platform/Color.h"
#include "platform/Error.h"

#include <cstdint>
#include <optional>

// The paint bucket's drawable: one tap fills the contiguous area around the
// seed whose colours lie within the tolerance of the seed's colour, and commits
// it into the layer as one undo step titled with the layer's blit reason.
//
// The area is found on whole-image RAM buffers of one byte per pixel (the
// distance to the seed colour, then the fill mask) sampled from the layer's
// tiles or from the composite of all layers; only the filled rectangle is
// coloured, straight into the drawable's tiles, and committed. The merge blends it over
// the layer with the fill's blend mode and opacity; smart edges on the current
// layer merge so that anti-aliased line art keeps its edges over the fill, or,
// from a transparent seed, the fill goes behind the layer's pixels.
class KivBucketDrawable : public KivDrawable3 {
public:
    // Sample sources (the "Sample Sources" option list).
    enum Sample : int64_t { SampleCurrentLayer = 1, SampleAllLayers = 2 };

    ~KivBucketDrawable() override;

    // The colour under the seed at the last fill (clear outside any pixel).
    const Color& seedColor() const { return seedColor_; }
    int64_t fillBlendMode() const { return fillBlendMode_; }
    void setFillBlendMode(int64_t mode);
    float fillOpacity() const { return fillOpacity_; }
    void setFillOpacity(float opacity);
    // No colour fills white.
    const std::optional<Color>& fillColor() const { return fillColor_; }
    void setFillColor(std::optional<Color> color);
    int32_t fillTolerance() const { return fillTolerance_; }
    void setFillTolerance(int32_t tolerance) { fillTolerance_ = tolerance; }
    int64_t fillSample() const { return fillSample_; }
    void setFillSample(int64_t sample);
    int64_t fillEdge() const { return fillEdge_; }
    void setFillEdge(int64_t edge);

    // Fills from the document point and commits. A seed outside the image, or
    // a fill that takes no pixel, changes nothing and records nothing. The
    // working buffers (the sample and two bytes per pixel of the image) are
    // checked against the storage manager's limits first: false, with an error
    // and nothing changed, when the image is too large for them.
    [[nodiscard]] bool fillWithSeedLocation(CGPoint location, Error* error = nullptr);

    KivOperationClassRef mergeNodeOperation() override;
    void updateOperationsParameters() override;
    bool cleanAfterBlit() const override { return true; }
    bool selectionCutsCurrentContent() const override { return false; }
    float mergeNodeOpacity() const override { return fillOpacity_; }

    // The bytes a fill of a width × height image works in.
    static uint64_t workingBytesForSize(CGSize size);

private:
    bool smartEdgesOnCurrentLayer() const;

    Color seedColor_ = Color::clearColor();
    int64_t fillBlendMode_ = 1;
    float fillOpacity_ = 1.0f;
    std::optional<Color> fillColor_;
    int32_t fillTolerance_ = 0;
    int64_t fillSample_ = SampleCurrentLayer;
    int64_t fillEdge_ = 1;
};
