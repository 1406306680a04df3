/*
 * Times a Gaussian blur in three settings, each against a plain separable loop over a picture of
 * the same size: the filter applied to a layer, the filter applied to a tiled buffer, and the bare
 * operation run over whole storages. The first two build a document and go through the filter,
 * while the preview drives the operation by hand and so sets phase, storages and rects itself.
 * Pixels and reference are prepared outside the timed lambdas, so their cost stays out of the
 * result.
 */
#include "bench/BenchReference.h"
#include "bench/adjustments/BlurBenchSupport.h"

#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kGaussianBlurWidth = 4096;
constexpr int kGaussianBlurHeight = 3072;
// Sigma follows from (radius + 1) / √(2 ln 255): 33.3 / 3.329 is about 10.0.
constexpr float kRadius = 32.3f;  // sigma 10

using blurbench::pictureBytes;
using blurbench::gaussianKernel;
using blurbench::Setup;

// The tiled apply of the filter over a 4096 × 3072 layer (every tile, the mix,
// the undo copy and the write back) against the plain separable loop.
void BM_GaussianBlurApply(benchmark::State& state) {
    // Declared ahead of the document so that it is destroyed after it.
    Setup setup;
    blurbench::PictureDocument document(kGaussianBlurWidth, kGaussianBlurHeight);
    const auto filter = std::make_shared<KivGaussianBlurFilter>(document.image, document.layer);
    filter->setRadius(kRadius);
    blurbench::SeparableReference reference(kGaussianBlurWidth, kGaussianBlurHeight, gaussianKernel(kRadius));
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
}
BENCHMARK(BM_GaussianBlurApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The same blur over the layer's whole buffer outside the layer graph (as the
// layer's scaling runs its filters): every tile from a copy of the buffer.
void BM_GaussianBlurWholeBuffer(benchmark::State& state) {
    Setup setup;
    blurbench::PictureDocument document(kGaussianBlurWidth, kGaussianBlurHeight);
    const auto filter = std::make_shared<KivGaussianBlurFilter>(document.image, document.layer);
    filter->setRadius(kRadius);
    // Level 1 is the full 4096 × 3072 size, which the reference must match; the lookup happens
    // here so that it is not timed.
    const auto level = document.layer->contentBuffer()->bufferInLevel(1);
    blurbench::SeparableReference reference(kGaussianBlurWidth, kGaussianBlurHeight, gaussianKernel(kRadius));
    measureAgainstReference(
        state, [&] { benchmark::DoNotOptimize(filter->applyFilterToTiledBuffer(*level)); }, [&] { reference.run(); });
}
BENCHMARK(BM_GaussianBlurWholeBuffer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A preview of the whole layer at a coarser level (2: 2048 × 1536, radius
// halved; 3: 1024 × 768, quartered): both passes of the operation.
void BM_GaussianBlurPreview(benchmark::State& state) {
    Setup setup;
    const int level = int(state.range(0));
    const int width = kGaussianBlurWidth >> (level - 1), height = kGaussianBlurHeight >> (level - 1);
    const auto bytes = pictureBytes(width, height);
    auto input = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, 5);
    input->allocRAM();
    // Copied row by row because the storage has its own bytesPerRow(), while the source rows are
    // packed at width * 4; one large memcpy would shear the picture wherever the two differ.
    for (int y = 0; y < height; ++y)
        std::memcpy(input->data8() + std::ptrdiff_t(y) * input->bytesPerRow(), bytes.data() + std::size_t(y) * width * 4,
                    std::size_t(width) * 4);
    input->updatePlainColor();
    input->setLevel(level);
    auto middle = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, 5);
    auto output = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, 5);
    middle->setLevel(level);
    output->setLevel(level);
    auto blur = KivGaussianBlurOperation::createOperation();
    // The radius is given in full-size pixels at every level; the level set on the storages is
    // what tells the operation how coarse the pixels are.
    blur->setParameter(double(kRadius), QStringLiteral("radius"));
    const CGRect whole = CGRectMake(0, 0, width, height);
    const auto pass = [&](const std::shared_ptr<KivStorage2>& from, const std::shared_ptr<KivStorage2>& to, int phase) {
        // One operation object serves both passes, so phase, storages and rects are all set again
        // before each process().
        blur->setParameter(phase, QStringLiteral("phase"));
        blur->setInputStorage1(from);
        blur->setOutputStorage(to);
        blur->setInputRect(whole);
        blur->setOutputRect(whole);
        blur->process();
    };
    // The reference knows nothing of levels, so its radius is scaled here: 32.3 / 2 = 16.15 at
    // level 2 and 32.3 / 4 = 8.075 at level 3.
    blurbench::SeparableReference reference(width, height, gaussianKernel(kRadius / float(1 << (level - 1))));
    measureAgainstReference(
        state,
        [&] {
            // Phase 2 reads what phase 1 left in middle, so the order matters.
            pass(input, middle, 1);
            pass(middle, output, 2);
        },
        [&] { reference.run(); });
    // The operation outlives the cleanup below, so it lets go of the storages first.
    blur->setInputStorage1(nullptr);
    blur->setOutputStorage(nullptr);
    for (const auto& s : {input, middle, output}) s->cleanup();
}
BENCHMARK(BM_GaussianBlurPreview)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
