#include "engine/graph/KivBrushBlendOperation.h"

#include "engine/graph/KivBlendNormalOperation.h"
#include "engine/graph/KivBlending.h"
#include "engine/graph/KivBrushBlendLoops.h"
#include "engine/graph/KivMergeBatch.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/storage/KivPixelFormat.h"
#include "tests/engine/graph/GraphTestSupport.h"

#include <optional>
#include <string>

namespace {

// The tiles the brushes merge: as large as the RAM scratch the mode's loops
// work into, so that a whole one is merged in several bands across the pool.
constexpr int kSide = 512;

class KivBrushBlendOperationTest : public GraphTest {
protected:
    // A buffer in RAM whose pixels change from one to the next, clear,
    // opaque and part-covered among them.
    static std::shared_ptr<KivStorage2> patterned(int seed, int64_t format = KivPixelFormat::RGBA8) {
        std::vector<uint8_t> bytes(std::size_t(kSide) * kSide * 4);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int pixel = int(i / 4), channel = int(i % 4);
            bytes[i] = channel == 3 ? uint8_t((pixel * 7 + seed * 13) % 5 * 255 / 4 * ((pixel + seed) % 6 != 0))
                                    : uint8_t((pixel * (channel + 3) + seed * 41) % 256);
        }
        const auto storage = storageWithPixels(kSide, kSide, KivPixelFormat::RGBA8, bytes, false);
        if (format == KivPixelFormat::RGBAHalf) return converted(*storage, format);
        return storage;
    }
    static std::shared_ptr<KivStorage2> converted(KivStorage2& from, int64_t format) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), std::nullopt, format);
        storage->allocRAM();
        const Target into = targetOf(*storage);
        // Laid through the Normal loops at full opacity over nothing: the colours and alphas as they are.
        KivDabRasterizer::Merge copy;
        copy.kind = KivDabRasterizer::MergeKind::Single;
        KivDabRasterizer::merge(copy, targetOf(from), targetOf(from), into, 0, kSide, 0, kSide);
        storage->updatePlainColor();
        return storage;
    }
    static std::shared_ptr<KivStorage2> cleared(int64_t format) {
        auto storage = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), std::nullopt, format);
        storage->allocRAM();
        return storage;
    }
    using Target = KivDabRasterizer::Target;
    static Target targetOf(KivStorage2& storage) {
        return {storage.data8(), storage.width(), storage.height(), storage.bytesPerRow(), storage.format()};
    }
    static void prepare(KivOperation2& op) {
        op.setPixelLoopsOnTheCPU(true);
        op.setParameter(0.8, KivParameterKey::inputAlpha);
        op.setInputRect(CGRectMake(0, 0, kSide, kSide));
        op.setOutputRect(CGRectMake(0, 0, kSide, kSide));
    }
    // The operation merges the top over the bottom into the output, its storages from then on.
    static void merged(KivOperation2& op, const std::shared_ptr<KivStorage2>& bottom,
                       const std::shared_ptr<KivStorage2>& top, const std::shared_ptr<KivStorage2>& output) {
        op.setInputStorage1(bottom);
        op.setInputStorage2(top);
        op.setOutputStorage(output);
        op.process();
    }
};

// A stroke merged in a mode on the CPU over a whole tile, band by band across
// the pool, is exactly the Normal merge of the top the mode's loops work out
// over the whole tile first: into another tile or over its bottom in place,
// and at once while a merge batch is open for it (its top's loops last only
// as long as the call).
TEST_F(KivBrushBlendOperationTest, AModesMergeIsTheNormalMergeOfTheTopItsLoopsWorkOut) {
    struct Case {
        int mode;
        int64_t topFormat;
        bool inPlace, batched;
    };
    for (const Case c : {Case{KivBlendingMultiply, KivPixelFormat::RGBA8, false, false},
                         Case{KivBlendingHue, KivPixelFormat::RGBAHalf, false, false},
                         Case{KivBlendingOverlay, KivPixelFormat::RGBA8, true, false},
                         Case{KivBlendingScreen, KivPixelFormat::RGBAHalf, false, true},
                         Case{KivBlendingSaturation, KivPixelFormat::RGBA8, true, true}}) {
        const std::string name = "mode " + std::to_string(c.mode) + (c.inPlace ? " in place" : "") +
                                 (c.batched ? " batched" : "");
        const auto bottom = patterned(1);
        const auto top = patterned(2, c.topFormat);
        const auto worked = cleared(KivPixelFormat::RGBAHalf);
        KivBrushBlendLoops::blend(c.mode, targetOf(*bottom), targetOf(*top), targetOf(*worked), 0, kSide, 0, kSide);
        worked->updatePlainColor();
        const auto normal = KivBlendNormalOperation::createOperation();
        prepare(*normal);
        const auto expected = cleared(KivPixelFormat::RGBA8);
        merged(*normal, bottom, worked, expected);

        const auto op = KivBrushBlendOperation::classForBlending(c.mode).createOperation();
        prepare(*op);
        const auto output = c.inPlace ? bottom : cleared(KivPixelFormat::RGBA8);
        {
            std::optional<KivMergeBatch> batch;
            if (c.batched) batch.emplace(KivProcessingManager::sharedInstance().graphProcessor(), op.get());
            const auto drawsBefore = KivGPUContext::sharedContext()->draws();
            merged(*op, bottom, top, output);
            EXPECT_EQ(KivGPUContext::sharedContext()->draws(), drawsBefore) << name;
            EXPECT_EQ(pixelsOf(*output), pixelsOf(*expected)) << name;
        }
        EXPECT_EQ(pixelsOf(*output), pixelsOf(*expected)) << name;
    }
}

// A clip merged in a mode over a bottom held in a texture (whose rows under the
// clip are read back) gives, bit for bit, what it gives over the same bottom
// in RAM: inside the clip the mode's merge, outside it the output's own pixels.
TEST_F(KivBrushBlendOperationTest, AClipOverABottomInATextureMergesAsOverOneInRAM) {
    const CGRect clip = CGRectMake(37, 300, 45, 41);
    for (const int mode : {KivBlendingMultiply, KivBlendingHue}) {
        for (const int64_t format : {KivPixelFormat::RGBA8, KivPixelFormat::RGBAHalf}) {
            const std::string name = "mode " + std::to_string(mode) + " format " + std::to_string(format);
            const auto inRAM = patterned(1, format);
            const auto inTexture = storageWithPixels(kSide, kSide, format, pixelsOf(*inRAM), true);
            ASSERT_EQ(inTexture->data8(), nullptr) << name;
            const auto top = patterned(2);
            std::vector<std::shared_ptr<KivStorage2>> outputs;
            for (const auto& bottom : {inRAM, inTexture}) {
                const auto op = KivBrushBlendOperation::classForBlending(mode).createOperation();
                prepare(*op);
                op->setDrawClip(clip);
                outputs.push_back(patterned(3));
                merged(*op, bottom, top, outputs.back());
            }
            EXPECT_EQ(pixelsOf(*outputs[1]), pixelsOf(*outputs[0])) << name;
            EXPECT_NE(pixelsOf(*outputs[0]), pixelsOf(*patterned(3))) << name;
        }
    }
}

}  // namespace
