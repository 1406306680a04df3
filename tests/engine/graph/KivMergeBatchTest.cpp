/*
 * Checks that merges recorded by an open batch give byte for byte the pictures of the same merges
 * run at once, and that a merge depending on a waiting one makes the batch run first. The fixture
 * makes patterned and cleared buffers and feeds them through blend operations. Each test first
 * merges with no batch open to get the expected picture, then repeats the merges inside the scope
 * of a batch and compares once that scope has closed.
 */
#include "engine/graph/KivMergeBatch.h"

#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <array>
#include <string>

namespace {

constexpr int kSide = 96;

class KivMergeBatchTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        KivProcessingManager::resetSharedInstance();
    }
    void TearDown() override {
        // The buffers are cleaned up before the manager they were used with is reset.
        for (const auto& storage : made_) storage->cleanup();
        KivProcessingManager::resetSharedInstance();
        GraphTest::TearDown();
    }
    // Looked up afresh at each call, because the fixture resets the shared manager around every
    // test.
    KivGraphProcessor& processor() { return KivProcessingManager::sharedInstance().graphProcessor(); }

    // A buffer in RAM with a pattern of the seed: opaque, clear and part-covered pixels.
    std::shared_ptr<KivStorage2> patterned(int seed) {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const int pixel = int(i / 4), channel = int(i % 4);
            // With seed 1, pixel 0 is (41, 41, 41, 255) and pixel 1 is (44, 45, 46, 90). Clear
            // pixels keep a colour too.
            pixels[i] = channel == 3 ? uint8_t(std::array<int, 4>{0, 255, 90, 255}[size_t((pixel + seed) % 4)])
                                     : uint8_t((pixel * (channel + 3) + seed * 41) % 256);
        }
        return keep(storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, pixels, false));
    }
    // A cleared buffer in RAM.
    std::shared_ptr<KivStorage2> cleared() {
        auto storage = clearStorage(kSide, kSide, KivPixelFormat::RGBA8);
        storage->allocRAM();
        return keep(storage);
    }
    // Shares ownership until TearDown, which calls cleanup() once for each buffer handed in here.
    std::shared_ptr<KivStorage2> keep(std::shared_ptr<KivStorage2> storage) {
        made_.push_back(storage);
        return storage;
    }
    static std::shared_ptr<KivOperation2> normalMerge() {
        auto op = KivBlendNormalOperation::createOperation();
        op->setPixelLoopsOnTheCPU(true);
        op->setParameter(0.8, KivParameterKey::inputAlpha);
        op->setInputRect(CGRectMake(0, 0, kSide, kSide));
        op->setOutputRect(CGRectMake(0, 0, kSide, kSide));
        return op;
    }
    static void mergeInto(KivOperation2& op, const std::shared_ptr<KivStorage2>& bottom,
                          const std::shared_ptr<KivStorage2>& top, const std::shared_ptr<KivStorage2>& output) {
        op.setInputStorage1(bottom);
        op.setInputStorage2(top);
        op.setOutputStorage(output);
        op.process();
        // The operation lets go of its storages straight after process(), so a merge that waits
        // cannot find them there later.
        op.setInputStorage1(nullptr);
        op.setInputStorage2(nullptr);
        op.setOutputStorage(nullptr);
    }

    std::vector<std::shared_ptr<KivStorage2>> made_;
};

// The batch's operation's merges wait, their outputs untouched, until the batch
// runs; then every output is what the same merge run at once gives. The batch
// open before is open again once it closes.
TEST_F(KivMergeBatchTest, MergesOfItsOperationWaitAndThenMatchThoseRunAtOnce) {
    const auto op = normalMerge();
    std::vector<std::shared_ptr<KivStorage2>> bottoms, tops, expected, outputs;
    for (int tile = 0; tile < 3; ++tile) {
        bottoms.push_back(patterned(tile));
        // Seeds 7 apart shift the alpha cycle by three pixels, so bottom and top alphas meet as
        // 0/255, 255/0, 90/255 and 255/90.
        tops.push_back(patterned(tile + 7));
        expected.push_back(cleared());
        mergeInto(*op, bottoms.back(), tops.back(), expected.back());
        outputs.push_back(cleared());
    }
    const std::vector<uint8_t> clear = pixelsOf(*outputs[0]);
    {
        // Opened without an operation, so that closing the inner batch has a batch other than null
        // to return to.
        KivMergeBatch outer(processor(), nullptr);
        {
            // The batch gets a raw pointer; `op` is declared outside both scopes and outlives it.
            KivMergeBatch batch(processor(), op.get());
            ASSERT_EQ(KivMergeBatch::openOnThisThread(), &batch);
            for (size_t tile = 0; tile < 3; ++tile) mergeInto(*op, bottoms[tile], tops[tile], outputs[tile]);
            EXPECT_FALSE(batch.isEmpty());
            for (size_t tile = 0; tile < 3; ++tile)
                EXPECT_EQ(pixelsOf(*outputs[tile]), clear) << "tile " << tile << " merged before the batch ran";
        }
        EXPECT_EQ(KivMergeBatch::openOnThisThread(), &outer);
    }
    EXPECT_EQ(KivMergeBatch::openOnThisThread(), nullptr);
    for (size_t tile = 0; tile < 3; ++tile)
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), pixelsOf(*outputs[tile]),
                                                pixelsOf(*expected[tile]), kSide, kSide, 0))
            << "tile " << tile;
}

// A merge reading a waiting merge's output, or writing over a waiting merge's
// input, finds the batch run first: the results are those of the merges run one
// after the other.
TEST_F(KivMergeBatchTest, AMergeDependingOnAWaitingOneRunsTheBatchFirst) {
    struct Case {
        const char* name;
        bool readsOutput;  // else it writes the first merge's top
    };
    for (const Case c : {Case{"reads its output", true}, Case{"writes its input", false}}) {
        SCOPED_TRACE(c.name);
        // The batch below is opened for `first` only, so `second` is an outside merge that must
        // not overtake it.
        const auto first = normalMerge(), second = normalMerge();
        const auto bottom = patterned(1), top = patterned(2), other = patterned(3);
        // When the second merge writes the stroke, secondOut stays clear and firstOut shows the
        // order: run too late, the first merge would read the overwritten stroke.
        const auto run = [&](const std::shared_ptr<KivStorage2>& firstOut, const std::shared_ptr<KivStorage2>& secondOut,
                             const std::shared_ptr<KivStorage2>& stroke) {
            mergeInto(*first, bottom, stroke, firstOut);
            if (c.readsOutput)
                mergeInto(*second, other, firstOut, secondOut);
            else
                mergeInto(*second, other, bottom, stroke);
        };
        // The run at once may overwrite its stroke, so it gets a storage of its own and `top`
        // keeps its pixels for the batched run.
        const auto strokeAtOnce = keep(KivStorage2::initWithRAMStorage(*top));
        const auto firstAtOnce = cleared(), secondAtOnce = cleared();
        run(firstAtOnce, secondAtOnce, strokeAtOnce);
        const auto firstBatched = cleared(), secondBatched = cleared();
        {
            KivMergeBatch batch(processor(), first.get());
            run(firstBatched, secondBatched, top);
            // Asked while the batch is still open, so it was the second merge that emptied it, not
            // the end of the scope.
            EXPECT_TRUE(batch.isEmpty());
        }
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), pixelsOf(*firstBatched),
                                                pixelsOf(*firstAtOnce), kSide, kSide, 0));
        EXPECT_TRUE(testsupport::rgbaImagesNear(testsupport::nextPictureName(), pixelsOf(*secondBatched),
                                                pixelsOf(*secondAtOnce), kSide, kSide, 0));
    }
}

}  // namespace
