#pragma once

#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <utility>
#include <vector>

// How the edge of a seed fill is finished (the "Fill Edges" option list).
enum KivFillEdge : int {
    KivFillEdgeHard = 1,
    KivFillEdgeAntialias = 2,
    KivFillEdgeSmart = 3,
};

// The second step of a seed fill: floods the distance map of input 1 (one byte
// per pixel, made by KivPrepareToBucketFillOperation) into an 8-bit mask in the
// output storage (one byte per pixel, the same size, RAM), then optionally
// softens the mask's edge, and remembers the rectangle the fill covers
// (filledRect).
//
// Parameters: "tolerance" (0…255, the largest distance filled), "contiguous"
// (flood from the seed, or take every pixel within the tolerance), "seedX" and
// "seedY" (the seed pixel, truncated; contiguous fills only) and "edge"
// (KivFillEdge; other values leave the hard mask).
//
// The contiguous fill runs on the calling thread as one scanline pass: a run
// of close pixels is filled from end to end, and the runs touching it in the
// rows above and below are pushed on a stack, so every pixel of the area is
// reached whatever the shape. The seed is always filled; a seed outside the
// input fills nothing. The fill by colour and the smart edge passes are striped
// over the storage manager's cores.
class KivBucketFillOperation : public KivOperationClass<KivBucketFillOperation> {
public:
    // The span of a row or column without filled or queued pixels.
    static constexpr int32_t NoFirstPixel = 999999;
    static constexpr int32_t NoLastPixel = -999999;

    // Mask values: not (yet) filled and filled.
    static constexpr uint8_t Unvisited = 0;
    static constexpr uint8_t Filled = 255;

    void processCPU() override;
    // The filled pixels' bounding rectangle in the buffer's pixels after
    // processCPU; the null rectangle when nothing was filled.
    CGRect filledRect() const;

    // --- Steps of processCPU -------------------------------------------------------------
    void processContigous();
    // Fills the run of close pixels through (x, y), which is filled already, and
    // pushes the first pixel of every close run beside it in the rows above and below.
    void fillRunFrom(int x, int y);
    void processByColor();
    void processByColorCore(int core, int cores);
    void processEdgeAntialias();
    int getFirstRowToAntialias() const;
    int getLastRowToAntialias() const;
    void processEdgeAntialiasCore(int core, int cores, int y0, int y1);
    void processEdgeSmart();
    // The number of pixels the pass wrote.
    int64_t processSmartHorizontalCore(int core, int cores, int direction);
    int64_t processSmartVerticalCore(int core, int cores, int direction);

    // The filled spans per row and column (NoFirstPixel / NoLastPixel when none).
    const std::vector<int32_t>& firstFilledPixelInRows() const { return firstFilledPixelInRows_; }
    const std::vector<int32_t>& lastFilledPixelInRows() const { return lastFilledPixelInRows_; }
    const std::vector<int32_t>& firstFilledPixelInCols() const { return firstFilledPixelInCols_; }
    const std::vector<int32_t>& lastFilledPixelInCols() const { return lastFilledPixelInCols_; }

private:
    bool isClose(int x, int y) const { return mask(x, y) == Unvisited && distance(x, y) <= tolerance_; }
    uint8_t distance(int x, int y) const { return distances_[static_cast<std::ptrdiff_t>(y) * distanceStride_ + x]; }
    uint8_t& mask(int x, int y) const { return mask_[static_cast<std::ptrdiff_t>(y) * maskStride_ + x]; }
    template <class Body>
    static void onCores(const Body& body);

    int32_t w_ = 0;
    int32_t h_ = 0;
    // The distance map (input 1) and the fill mask (the output), read and
    // written in place while the operation runs.
    const uint8_t* distances_ = nullptr;
    std::ptrdiff_t distanceStride_ = 0;
    uint8_t* mask_ = nullptr;
    std::ptrdiff_t maskStride_ = 0;
    int32_t tolerance_ = 0;
    // Pixels (x, y) whose runs are still to be filled, during a contiguous fill.
    std::vector<std::pair<int32_t, int32_t>> runsToFill_;
    std::vector<int32_t> firstFilledPixelInRows_;
    std::vector<int32_t> lastFilledPixelInRows_;
    std::vector<int32_t> firstFilledPixelInCols_;
    std::vector<int32_t> lastFilledPixelInCols_;
};
