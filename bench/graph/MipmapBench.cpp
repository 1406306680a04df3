/*
 * Times one KivMipmapOperation that builds a level 2 tile from four level 1 tiles, and sets it
 * against a scalar loop over the same pixels. Each child's bytes are generated once, kept in a
 * vector for the reference and copied into a storage for the operation, so both sides start from
 * equal input. The storage manager and the GPU context are shared state: they are reset before the
 * storages are made and again after the storages are cleaned up.
 */
#include "bench/BenchReference.h"
#include "engine/graph/KivMipmapOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/MainQueue.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Has to be even: the reference halves it to 256 and reads source rows and columns up to 2 * 255 +
// 1 = 511.
constexpr int kSide = 512;

// A display tile of RGBA bytes with strokes of varied alpha over transparency.
std::vector<uint8_t> tilePixels(int seed) {
    std::vector<uint8_t> pixels(std::size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = pixels.data() + (std::size_t(y) * kSide + std::size_t(x)) * 4;
            const int band = (x + 2 * y + seed * 37) % 97;
            p[0] = uint8_t(x * 7 + seed);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t(x ^ y);
            // Of the 97 band values, 40 give alpha 0 and the rest run from 141 (band 40) to 253
            // (band 96), so the byte never wraps.
            p[3] = band < 40 ? 0 : uint8_t(band * 2 + 61);
        }
    return pixels;
}

// The level above four display tiles: each child halved into a quarter of the
// output ("ram": 1 with the children in RAM, as a software renderer keeps them,
// 0 in textures), against a plain loop computing the same filter into memory.
void BM_MipmapLevelFromFourDisplayTiles(benchmark::State& state) {
    const bool ram = state.range(0) != 0;
    // Declared before the storages, so it is destroyed after them and the directory outlasts their
    // use.
    QTemporaryDir directory;
    MainQueue::shared().setMainThread();
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::resetSharedContext();
    KivGPUContext::useContext();
    std::array<std::vector<uint8_t>, 4> pixels;
    std::array<std::shared_ptr<KivStorage2>, 4> children;
    for (int i = 0; i < 4; ++i) {
        pixels[std::size_t(i)] = tilePixels(i);
        auto child = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), std::nullopt, KivPixelFormat::RGBA8);
        child->allocRAM();
        // One block copy, which relies on the storage's rows being packed at kSide * 4 = 2048
        // bytes like those of the vector.
        std::memcpy(child->data8(), pixels[std::size_t(i)].data(), pixels[std::size_t(i)].size());
        child->updatePlainColor();
        if (!ram) child->moveToVRAM();
        child->setLevel(1);
        children[std::size_t(i)] = child;
    }
    auto output = KivStorage2::initWithSize(CGSizeMake(kSide, kSide), std::nullopt, KivPixelFormat::RGBA8);
    output->setLevel(2);
    auto operation = KivMipmapOperation::createOperation();
    operation->setParameter(2, KivParameterKey::level);
    operation->setInputStorage1(children[0]);
    operation->setInputStorage2(children[1]);
    operation->setInputStorage3(children[2]);
    operation->setInputStorage4(children[3]);
    operation->setOutputStorage(output);
    std::vector<uint8_t> referenceOut(std::size_t(kSide) * kSide * 4);
    const int half = kSide / 2;
    measureAgainstReference(
        state,
        [&] {
            // Children in RAM are display tiles the next dab writes in RAM: one
            // given a texture by the level's draw is read back for it.
            for (auto& child : children) {
                if (ram) (void)child->keepInRAM();
                child->setMipmapDirty(true);
            }
            operation->process();
            // Asking for the output's bytes belongs to the measured work, so whatever it costs to
            // provide them is counted too.
            benchmark::DoNotOptimize(output->data8());
        },
        [&] {
            for (int q = 0; q < 4; ++q) {
                const uint8_t* in = pixels[std::size_t(q)].data();
                // Children fill the output row by row: q = 0, 1, 2, 3 start at (left, top) = (0,
                // 0), (256, 0), (0, 256), (256, 256).
                const int left = (q % 2) * half, top = (q / 2) * half;
                for (int y = 0; y < half; ++y)
                    for (int x = 0; x < half; ++x) {
                        const uint8_t* p[4] = {in + (std::size_t(2 * y) * kSide + std::size_t(2 * x)) * 4,
                                               in + (std::size_t(2 * y) * kSide + std::size_t(2 * x + 1)) * 4,
                                               in + (std::size_t(2 * y + 1) * kSide + std::size_t(2 * x)) * 4,
                                               in + (std::size_t(2 * y + 1) * kSide + std::size_t(2 * x + 1)) * 4};
                        uint8_t* out = referenceOut.data() + (std::size_t(top + y) * kSide + std::size_t(left + x)) * 4;
                        const int alphas = p[0][3] + p[1][3] + p[2][3] + p[3][3];
                        for (int c = 0; c < 3; ++c) {
                            // Colours are weighted by alpha so that clear pixels do not tint the
                            // result. If all four alphas are 0 the plain sum is taken instead,
                            // which also keeps the division below from dividing by zero.
                            const int sum = alphas > 0 ? p[0][c] * p[0][3] + p[1][c] * p[1][3] + p[2][c] * p[2][3] +
                                                             p[3][c] * p[3][3]
                                                       : p[0][c] + p[1][c] + p[2][c] + p[3][c];
                            // Adding half the divisor rounds to nearest. Colours 10 and 40 at
                            // alphas 200 and 150, beside two clear pixels, give sum 8000 and
                            // alphas 350, so (16000 + 350) / 700 = 23; the alpha becomes 352 / 4 =
                            // 88.
                            out[c] = uint8_t(alphas > 0 ? (2 * sum + alphas) / (2 * alphas) : (sum + 2) / 4);
                        }
                        out[3] = uint8_t((alphas + 2) / 4);
                    }
            }
            benchmark::DoNotOptimize(referenceOut.data());
        });
    // The operation is still alive here, so it lets go of the storages before they are cleaned up.
    operation->setInputStorage1(nullptr);
    operation->setInputStorage2(nullptr);
    operation->setInputStorage3(nullptr);
    operation->setInputStorage4(nullptr);
    operation->setOutputStorage(nullptr);
    for (auto& child : children) child->cleanup();
    output->cleanup();
    KivStorageManager::resetSharedInstance();
    KivGPUContext::resetSharedContext();
}
BENCHMARK(BM_MipmapLevelFromFourDisplayTiles)->ArgName("ram")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
