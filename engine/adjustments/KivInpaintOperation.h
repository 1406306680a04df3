#pragma once

#include "engine/graph/KivOperation2.h"

#include <cstdint>
#include <random>
#include <vector>

// Fills the selected pixels of its input (a RAM copy of the processed
// rectangle) with texture from the unselected, visible pixels around them, by
// neighbourhood matching, in up to six passes over the shuffled selected
// points, on the CPU only. The selection arrives as the mask storage; any
// non-zero mask value counts as selected, and a selected pixel is replaced
// entirely. The output is the input with the fill written in.
//
// Within a pass the target points are interleaved by index over at most three
// workers: each point, with its colour, source and has-value cells, is written
// by one worker only, while the others may read those cells in the same pass.
// Every such cell is one relaxed atomic; the has-value cell is published with
// release after the colour, so a reader that sees a filled pixel sees its new
// colour. Each worker draws from a generator of its own, seeded from the C
// library's generator (srandom), so one worker with a fixed seed repeats its fill.
class KivInpaintOperation : public KivOperationClass<KivInpaintOperation> {
public:
    static constexpr int kMaxWorkers = 3;
    static constexpr int kPasses = 6;

    // How the last run ended; the refusals leave the output a copy of the input.
    enum class Outcome { NotRun, Filled, NothingSelected, NoUsableSurroundings, OutOfMemory };

    bool needsMaskBuffer() const override { return true; }
    bool writesOutputOnTheCPU() const override { return true; }
    void processCPU() override;
    void processCore(int core, int cores) override;

    Outcome outcome() const { return outcome_; }
    void resetOutcome() { outcome_ = Outcome::NotRun; }
    // The number of workers; 0 (the default) takes the storage manager's cores. At most three.
    void setWorkers(int workers) { workers_ = workers; }
    // The passes the last run made (it stops early when a pass changes little or nothing).
    int passesRun() const { return passesRun_; }
    // The bytes the last run announced to the storage manager.
    uint64_t reservedBytes() const { return reservedBytes_; }

protected:
    void init() override;

private:
    struct Point {
        int32_t x = 0, y = 0;
        friend bool operator==(const Point&, const Point&) = default;
    };
    struct Area {
        int32_t x0 = 0, y0 = 0;
        int32_t r = 0, g = 0, b = 0;
        int32_t pixelsCount = 0;
    };
    // One position of a pixel's neighbourhood.
    struct Neighbor {
        uint32_t color = 0;
        int32_t dx = 0, dy = 0;
        Point source{-1, -1};
    };
    static constexpr int kMaxNeighbors = 25;
    static constexpr int kNoArea = -1;
    // What one worker keeps for itself during a pass.
    struct Worker {
        std::minstd_rand random;
        int chosen[4] = {kNoArea, kNoArea, kNoArea, kNoArea};
        int32_t weights[4] = {0, 0, 0, 0};
        int chosenLength = 0;
        int64_t matchSum = 0;
        int32_t matchCount = 0;
        int32_t written = 0;
    };

    [[nodiscard]] bool prepare(const uint8_t* corpus, int corpusBytesPerRow, const uint8_t* mask, int maskBytesPerRow,
                               int maskStep, int maskWidth, int maskHeight);
    void prepareCorpusAreas();
    void orderTargetPoints(std::minstd_rand& random);
    void runPasses(int workers);
    void release();

    int32_t synthesize(int32_t end, int core, int cores);
    int prepareNeighbors(Point p, Neighbor* neighbors) const;
    // Scores the candidate against the neighbourhood; true when it is a perfect match.
    bool computeBestFit(Point candidate, int count, const Neighbor* neighbors, int64_t& bestDiff, int& lastBetterment,
                        int bettermentKind, Point& bestMatch) const;
    static uint32_t averageColor(int count, const Neighbor* neighbors);
    int32_t calculateAreasWeights(uint32_t color, Point p, Worker& worker) const;
    Point getAreaRandomCorpusPoint(uint32_t color, int32_t weightSum, Worker& worker) const;

    bool inside(Point p) const { return p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_; }
    std::size_t indexOf(Point p) const { return std::size_t(p.y) * std::size_t(width_) + std::size_t(p.x); }
    uint32_t targetAt(Point p) const;
    uint8_t hasValueAt(Point p) const;
    Point sourceAt(Point p) const;

    Outcome outcome_ = Outcome::NotRun;
    int workers_ = 0;
    int passesRun_ = 0;
    uint64_t reservedBytes_ = 0;

    int32_t width_ = 0, height_ = 0;
    // The input with the fill written in, one packed pixel (r, g, b, a bytes) each.
    mutable std::vector<uint32_t> target_;
    // 0 no usable value, 1 a usable unselected pixel, 2 a filled pixel.
    mutable std::vector<uint8_t> hasValue_;
    // Where each pixel's colour was copied from, packed x | y << 16, or kNoSource.
    mutable std::vector<uint32_t> sourceOf_;
    std::vector<Point> targetPoints_;
    std::vector<Point> corpusPoints_;
    int32_t corpusAreaSize_ = 1;
    std::vector<Area> corpusAreas_;
    int64_t perfectMatchDiff_ = 500;
    int32_t passEnd_ = 0;
    std::vector<Worker> slots_;
};
