#pragma once

#include "engine/graph/KivOperation2.h"
#include "platform/Error.h"

#include <array>
#include <cstdint>
#include <vector>

class KivEffectAlphaPixels;

// A toolkit of CPU effect masks over input 1's alpha, each method run on its
// own on the calling thread (processCPU does nothing): the chamfer band, the
// scanline contour (the same band from exact Euclidean distances), the
// three-box blur and two colouring passes. Input and output are RGBA bytes,
// the output at least the input's size; a method refuses other storages with
// an error and writes nothing. The bands and the blur take the larger of their
// alpha and what the output holds, so the caller clears it first (clearData).
class KivEffectOperation : public KivOperationClass<KivEffectOperation> {
public:
    // The distance table's side: entry [i][j] = sqrt(i² + j²). Farther
    // distances are computed directly.
    static constexpr int kDistanceCacheSize = 210;
    // The contour's per-row tables; a taller input is refused.
    static constexpr int kMaxContourRows = 16384;
    // A contour run is counted in a byte (255: none within reach).
    static constexpr int kMaxContourRadius = 254;

    bool writesOutputOnTheCPU() const override { return true; }
    void processCPU() override {}

    float radius() const { return radius_; }
    void setRadius(float radius) { radius_ = radius; }
    float smoothness() const { return smoothness_; }
    // Smoothness = 1 − hardness (0–1).
    void setHardness(float hardness);

    // The chamfer band of the radius: position 0 outside the shape, 1 inside,
    // any other value both sides with half the radius.
    [[nodiscard]] bool renderContourWithRadius(int position, float radius, float hardness, Error* error = nullptr);
    // One side of the chamfer band with the stored radius and smoothness, over getChamferRectToRender.
    [[nodiscard]] bool renderChamferWithOutside(bool outside, Error* error = nullptr);
    // One side of the band by the scanline contour, with the stored radius and smoothness.
    [[nodiscard]] bool renderContourWithOutside(bool outside, Error* error = nullptr);
    // The three-box blur on one thread over getChamferRectToPrepare; position 1 inverts.
    [[nodiscard]] bool renderBlurWithRadius(int position, float radius, float hardness, Error* error = nullptr);
    // Red, green and blue of every output pixel set to the colour (× 255, truncated); alpha stays.
    [[nodiscard]] bool finalizeEffectWithColor(const Color& color, Error* error = nullptr);
    // The same colouring, each alpha byte moved from the input's row layout to the output's.
    [[nodiscard]] bool finalize2EffectWithColor(const Color& color, Error* error = nullptr);
    // Every output byte over the input's size set to 0, or to 255.
    [[nodiscard]] bool clearData(Error* error = nullptr);
    [[nodiscard]] bool clearDataForContour(Error* error = nullptr);

    // The input's content bounds (when the last method began) grown by the
    // band's reach (at least 20 pixels when preparing, 10 when rendering), within the input.
    CGRect getChamferRectToPrepare() const;
    CGRect getChamferRectToRender() const;
    // The three half-widths from the stored radius.
    std::array<int, 3> getBlurBoxes() const;
    // Fills the distance table (made when the operation is).
    void createDistanceCache();
    // sqrt(i² + j²), from the table where it reaches.
    float distance(int i, int j) const;
    // The contour's recorded span of a row: first column and width.
    int32_t processX0(int row) const { return processX0_[std::size_t(row)]; }
    int32_t processWidth(int row) const { return processWidth_[std::size_t(row)]; }

protected:
    void init() override;

private:
    [[nodiscard]] bool withPixels(Error* error, const std::function<bool(const KivEffectAlphaPixels&)>& body);
    CGRect chamferRect(int minimum, int reachFactor) const;
    void renderChamfer(const KivEffectAlphaPixels& pixels, bool outside);
    void prepareContour(const KivEffectAlphaPixels& pixels, int core, int cores, bool outside, int reach);
    void processContour(const KivEffectAlphaPixels& pixels, int core, int cores, bool outside, int reach);
    void writeBand(const KivEffectAlphaPixels& pixels, int x, int y, float distance, bool outside) const;

    float radius_ = 0;
    float smoothness_ = 1;
    int32_t blurPosition_ = 0;
    CGRect contentBounds_ = CGRectNull;
    int inputWidth_ = 0, inputHeight_ = 0;
    std::vector<int32_t> processX0_;
    std::vector<int32_t> processWidth_;
    std::vector<float> distCache_;
};
