#include "engine/brush/KivDabBatch.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

}  // namespace
