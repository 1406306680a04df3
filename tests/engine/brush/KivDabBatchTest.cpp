#include "engine/brush/KivDabBatch.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Dab = KivDabRasterizer::Dab;

class KivDabBatchTest : public GraphTest {
protected:
    static constexpr int kSide = 32;

    // A square dab of a plain tip at half flow, its corner at (x, y).
    Dab dabAt(double x, double y) const {
        Dab dab;
        dab.accumulation = KivDabRasterizer::Accumulation::BlendedRed;
        dab.tip = {tip_.data(), 4, 4, 4, 1, true, false};
        dab.originX = x;
        dab.originY = y;
        dab.acrossX = 6;
        dab.downY = 6;
        dab.flow = 0.5f;
        return dab;
    }

    static std::shared_ptr<KivStorage2> clearTile() {
        return storageWithPixels(kSide, kSide, KivPixelFormat::OneComponent8,
                                 std::vector<uint8_t>(std::size_t(kSide * kSide), 0), true);
    }

    // The tile after a batch of its own laid the dabs into it.
    static std::vector<uint8_t> laidAlone(const std::vector<Dab>& dabs) {
        const auto tile = clearTile();
        KivDabBatch batch;
        for (const Dab& dab : dabs) batch.add(tile, dab, {});
        batch.lay();
        return pixelsOf(*tile);
    }

    std::vector<uint8_t> tip_ = std::vector<uint8_t>(16, 255);
};

// A batch used call after call lays each call's dabs once, into the tiles they
// were queued for, whatever earlier calls queued: the picture equals each tile
// laid by a batch of its own.
TEST_F(KivDabBatchTest, EachLayLaysOnlyTheDabsQueuedSinceTheLastLay) {
    const auto first = clearTile(), second = clearTile(), third = clearTile();
    KivDabBatch batch;
    batch.add(first, dabAt(2, 2), {});
    batch.add(first, dabAt(12, 3), {});
    batch.add(second, dabAt(20, 20), {});
    batch.lay();
    EXPECT_TRUE(batch.empty());
    batch.add(third, dabAt(8, 16), {});
    batch.add(second, dabAt(4, 24), {});
    batch.lay();

    EXPECT_EQ(pixelsOf(*first), laidAlone({dabAt(2, 2), dabAt(12, 3)}));
    EXPECT_EQ(pixelsOf(*second), laidAlone({dabAt(20, 20), dabAt(4, 24)}));
    EXPECT_EQ(pixelsOf(*third), laidAlone({dabAt(8, 16)}));
    // The plain tip at half flow covers each dab's square by half, once.
    EXPECT_NEAR(pixelsOf(*second)[std::size_t(27 * kSide + 7)], 128, 1);
    EXPECT_NEAR(pixelsOf(*third)[std::size_t(19 * kSide + 11)], 128, 1);
    EXPECT_EQ(pixelsOf(*third)[std::size_t(4 * kSide + 4)], 0);
}

// Wet dabs laid band by band ahead of a follower that reads the rows they lay
// and rewrites rows of their wet content (as the wet brush's pick-up does):
// whatever the threads, the tile, the rows each follower saw and the wet
// content end as when the dabs are laid whole first and the followers run
// after, one by one; where a follower would rewrite wet rows a dab reads
// more than a band away, the batch refuses and neither lays nor follows.
TEST_F(KivDabBatchTest, WetDabsFollowedBandByBandEndAsLaidFirstAndFollowedAfter) {
    constexpr int kRows = 8, kWet = 40, kTop = 4, kCount = 6;
    // A smudge whose 40 × 40 wet content lies on the dab, its row r under document row 6 + r.
    const auto opaqueRows = [](int width, int height, int seed) {
        std::vector<uint8_t> pixels(std::size_t(width * height * 4), 255);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) pixels[std::size_t((y * width + x) * 4 + c)] = uint8_t((y * seed + x * 3 + c * 70) % 256);
        return pixels;
    };
    // Each case: how many rows below its own the follower of a band rewrites, and whether the batch takes it.
    const std::pair<int, bool> cases[] = {{0, true}, {1, true}, {-7, true}, {8, true}, {-9, false}, {17, false}};
    for (const auto& [shift, taken] : cases) {
        SCOPED_TRACE(shift);
        struct Run {
            std::shared_ptr<KivStorage2> tile;
            std::vector<uint8_t> wet;
            std::vector<std::vector<uint8_t>> seen = std::vector<std::vector<uint8_t>>(kCount);
        };
        const auto start = [&] {
            Run run{storageWithPixels(kSide * 2, kSide * 2, KivPixelFormat::RGBA8, opaqueRows(kSide * 2, kSide * 2, 13), true),
                    opaqueRows(kWet, kWet, 29)};
            run.tile->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, kSide * 2, kSide * 2));
            run.tile->setRectInDocumentSpace(CGRectMake(0, 0, kSide * 2, kSide * 2));
            return run;
        };
        const auto smudge = [&](Run& run) {
            Dab dab;
            dab.accumulation = KivDabRasterizer::Accumulation::Wet;
            dab.tip = {tip_.data(), 4, 4, 4, 1, false, false};
            dab.originX = 8;
            dab.originY = 6;
            dab.acrossX = kWet;
            dab.downY = kWet;
            dab.flow = 0.75f;
            dab.wet = {run.wet.data(), kWet, kWet, kWet * 4, false, 1, 1, 1, 0, -1, true};
            return dab;
        };
        // Band b reads the document rows kTop + 8b onwards and rewrites the wet rows `shift` below those the dab reads there.
        const auto writes = [&](int b) {
            const int first = kTop + b * kRows - 6 + shift;
            return std::pair{std::clamp(first, 0, kWet), std::clamp(first + kRows, 0, kWet)};
        };
        const auto follower = [&](Run& run, const uint8_t* canvas, int bytesPerRow) {
            return [&run, canvas, bytesPerRow, &writes](int b) {
                const uint8_t* rows = canvas + std::ptrdiff_t(kTop + b * kRows) * bytesPerRow;
                run.seen[std::size_t(b)].assign(rows, rows + std::ptrdiff_t(kRows) * bytesPerRow);
                const auto [from, to] = writes(b);
                std::fill(run.wet.begin() + from * kWet * 4, run.wet.begin() + to * kWet * 4, uint8_t(40 + b));
            };
        };

        Run expected = start();
        KivDabBatch first;
        first.add(expected.tile, smudge(expected), {});
        const auto before = first.readablePixelsOf(expected.tile);
        first.lay();
        const auto follow = follower(expected, before.pixels, before.bytesPerRow);
        for (int b = 0; b < kCount; ++b) follow(b);

        Run fused = start();
        const std::vector<uint8_t> untouched = pixelsOf(*fused.tile);
        KivDabBatch batch;
        batch.add(fused.tile, smudge(fused), {});
        const auto pixels = batch.readablePixelsOf(fused.tile);
        // Many pixels of following: helpers of the pool take bands as they come.
        const bool followed = batch.layFollowedBy(kTop, kRows, kCount, 1.0e6, writes,
                                                  follower(fused, pixels.pixels, pixels.bytesPerRow));
        ASSERT_EQ(followed, taken);
        if (!taken) {
            EXPECT_FALSE(batch.empty());
            EXPECT_EQ(pixelsOf(*fused.tile), untouched);
            EXPECT_EQ(fused.seen, std::vector<std::vector<uint8_t>>(kCount));
            continue;
        }
        EXPECT_TRUE(batch.empty());
        EXPECT_EQ(pixelsOf(*fused.tile), pixelsOf(*expected.tile));
        EXPECT_EQ(fused.seen, expected.seen);
        EXPECT_EQ(fused.wet, expected.wet);
        // The smudge changed the rows the followers saw.
        EXPECT_NE(pixelsOf(*fused.tile), untouched);
    }
}

// A follower that throws: the caller gets the error, and the batch is left
// empty, so its next call lays its own dabs only, not the failed call's again.
// The dab lies in the first band, laid before the first follower runs.
TEST_F(KivDabBatchTest, AFollowerThatThrowsLeavesTheBatchEmptyAndTheErrorWithTheCaller) {
    const auto tile = clearTile();
    tile->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, kSide, kSide));
    KivDabBatch batch;
    batch.add(tile, dabAt(2, 2), {});
    const auto noWrites = [](int) { return std::pair{0, 0}; };
    int followed = 0;
    EXPECT_THROW((void)batch.layFollowedBy(0, 16, 2, 0, noWrites,
                                           [&](int) {
                                               ++followed;
                                               throw std::runtime_error("follower");
                                           }),
                 std::runtime_error);
    EXPECT_EQ(followed, 1);
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(pixelsOf(*tile), laidAlone({dabAt(2, 2)}));

    batch.add(tile, dabAt(20, 20), {});
    batch.lay();
    EXPECT_EQ(pixelsOf(*tile), laidAlone({dabAt(2, 2), dabAt(20, 20)}));
}

// A call's dabs and pick-ups run as one piece, in steps over bands of 16 rows:
// each pick-up takes in a band only once the dabs before it are laid over
// that band and the two beside it, and the pick-up before it has taken them
// in; and no dab after it is laid there before. Three dabs over the whole of
// a tile six bands tall, a pick-up between each two, work too small for
// helpers: the one thread that runs every step is seen from inside each
// pick-up, and what it sees must be the dabs before it and none after.
TEST_F(KivDabBatchTest, APickUpQueuedBetweenDabsSeesTheDabsBeforeItAndNoneAfter) {
    constexpr int kBands = 6, kRows = KivDabBatch::kRowsPerLinkedBand * kBands, kPickUps = 2;
    const auto tallTile = [] {
        auto tile = storageWithPixels(kSide, kRows, KivPixelFormat::OneComponent8,
                                      std::vector<uint8_t>(std::size_t(kSide * kRows), 0), true);
        tile->setUntrimmedRectInDocumentSpace(CGRectMake(0, 0, kSide, kRows));
        tile->setRectInDocumentSpace(CGRectMake(0, 0, kSide, kRows));
        return tile;
    };
    Dab whole = dabAt(0, 0);
    whole.acrossX = kSide;
    whole.downY = kRows;
    // The tile after the first k dabs, laid by a batch of its own.
    std::vector<std::vector<uint8_t>> after;
    for (int k = 0; k <= kPickUps + 1; ++k) {
        const auto tile = tallTile();
        KivDabBatch alone;
        for (int i = 0; i < k; ++i) alone.add(tile, whole, {});
        alone.lay();
        after.push_back(pixelsOf(*tile));
    }
    ASSERT_NE(after[1], after[2]);

    const auto tile = tallTile();
    KivDabBatch batch;
    const int rowBytes = KivStorage2::fixBytesPerRow(kSide);
    std::vector<std::vector<int>> taken(kPickUps + 1, std::vector<int>(kBands, 0));
    std::vector<std::string> faults;
    batch.add(tile, whole, {});
    for (int stage = 1; stage <= kPickUps; ++stage) {
        KivDabBatch::PickUp pickUp{0, kRows, 0, kRows, 0, [&, stage](int first, int end) {
            const int band = first / KivDabBatch::kRowsPerLinkedBand;
            EXPECT_EQ(end - first, KivDabBatch::kRowsPerLinkedBand);
            ++taken[std::size_t(stage)][std::size_t(band)];
            const uint8_t* pixels = batch.pixelsOf(*tile);
            for (int b = std::max(band - 1, 0); b <= std::min(band + 1, kBands - 1); ++b) {
                if (stage > 1 && taken[std::size_t(stage - 1)][std::size_t(b)] == 0)
                    faults.push_back("pick-up " + std::to_string(stage) + " over band " + std::to_string(band) +
                                     " before the last over band " + std::to_string(b));
                for (int y = b * KivDabBatch::kRowsPerLinkedBand; y < (b + 1) * KivDabBatch::kRowsPerLinkedBand; ++y)
                    if (!pixels || std::memcmp(pixels + std::ptrdiff_t(y) * rowBytes,
                                               after[std::size_t(stage)].data() + std::ptrdiff_t(y) * kSide, kSide) != 0) {
                        faults.push_back("pick-up " + std::to_string(stage) + " over band " + std::to_string(band) +
                                         " sees row " + std::to_string(y) + " otherwise laid");
                        break;
                    }
            }
        }};
        ASSERT_TRUE(batch.deferPickUp(std::move(pickUp)));
        batch.add(tile, whole, {});
    }
    batch.lay();

    EXPECT_EQ(faults, std::vector<std::string>{});
    for (int stage = 1; stage <= kPickUps; ++stage)
        EXPECT_EQ(taken[std::size_t(stage)], std::vector<int>(kBands, 1));
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(pixelsOf(*tile), after[kPickUps + 1]);
}


// A pick-up is queued only where each dab queued before it reads the wet
// rows the pick-up takes in no further than a band from where it lays them,
// in every tile under the dab. A wet dab three bands tall over tiles two
// side by side, its wet rows one to one with the document rows under it; the
// pick-up takes in each wet row from the same document row, those past the
// document's end from its last row. With the document ending within the
// first band, the dab's lowest band reads wet rows taken in two bands above
// it, in the lowest tiles only (the tiles side by side read alike, those
// above do not); ending within the second band, a band above it.
struct NearCase {
    // Where the document ends, in quarters of a band.
    int documentBottomInQuarterBands;
    bool queued;
};

class KivDabBatchNearTest : public KivDabBatchTest, public ::testing::WithParamInterface<NearCase> {};

TEST_P(KivDabBatchNearTest, APickUpIsQueuedOnlyWhereTheDabsBeforeItReadNearWhereTheyLay) {
    const NearCase& c = GetParam();
    constexpr int kBand = KivDabBatch::kRowsPerLinkedBand, kRows = 3 * kBand;
    static_assert(kBand % 4 == 0 && kRows > kSide, "the dab spans tiles above one another");
    KivDabBatch batch;
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    for (int y = 0; y < kRows; y += kSide)
        for (const int x : {0, kSide}) {
            auto tile = clearTile();
            tile->setUntrimmedRectInDocumentSpace(CGRectMake(x, y, kSide, kSide));
            tile->setRectInDocumentSpace(CGRectMake(x, y, kSide, kSide));
            Dab dab = dabAt(8 - x, -y);
            dab.accumulation = KivDabRasterizer::Accumulation::Wet;
            dab.acrossX = 48;
            dab.downY = kRows;
            dab.wet.width = 48;
            dab.wet.height = kRows;
            dab.wet.cosAngle = 1.0f;
            dab.wet.scaleX = dab.wet.scaleY = 1.0f;
            batch.add(tile, dab, {});
            tiles.push_back(std::move(tile));
        }
    KivDabBatch::PickUp pickUp{0, kRows, 0, c.documentBottomInQuarterBands * kBand / 4, 0, [](int, int) {}};
    EXPECT_EQ(batch.deferPickUp(std::move(pickUp)), c.queued);
}

INSTANTIATE_TEST_SUITE_P(Cases, KivDabBatchNearTest,
                         ::testing::Values(NearCase{12, true}, NearCase{5, true}, NearCase{3, false}));

}  // namespace
