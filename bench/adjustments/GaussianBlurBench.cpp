#include "bench/BenchReference.h"

#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/adjustments/KivGaussianBlurOperation.h"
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

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr float kRadius = 32.3f;  // sigma 10
constexpr int kReferenceThreads = 8;

std::vector<uint8_t> pictureBytes(int width, int height) {
    std::vector<uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bytes.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(x ^ y);
            p[2] = uint8_t(y * 3);
            p[3] = uint8_t(128 + (x + y) % 128);
        }
    return bytes;
}

// The least a blur of the picture does: premultiplied floats summed along x,
// then along y, with the same kernel, on eight threads, back to bytes.
struct SeparableReference {
    SeparableReference(int width, int height, float radius)
        : width(width), height(height), source(pictureBytes(width, height)),
          plane(std::size_t(width) * std::size_t(height) * 4), across(plane.size()), result(source.size()) {
        float sum = 0;
        const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(radius, &sum);
        for (std::size_t i = 0; i < weights.size(); ++i)
            kernel.push_back((i == 0 ? 1.0f : weights[i] / 65535.0f) / (2 * sum + 1));
    }

    template <class Rows>
    void onThreads(const Rows& rows) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kReferenceThreads; ++t)
            threads.emplace_back([&, t] {
                for (int y = t; y < height; y += kReferenceThreads) rows(y);
            });
        for (auto& thread : threads) thread.join();
    }

    void run() {
        const int taps = int(kernel.size());
        const std::size_t row = std::size_t(width) * 4;
        onThreads([&](int y) {
            const uint8_t* from = source.data() + std::size_t(y) * row;
            float* to = plane.data() + std::size_t(y) * row;
            for (std::size_t x = 0; x < std::size_t(width); ++x) {
                const float a = from[x * 4 + 3] / 255.0f;
                for (int c = 0; c < 3; ++c) to[x * 4 + std::size_t(c)] = from[x * 4 + std::size_t(c)] / 255.0f * a;
                to[x * 4 + 3] = a;
            }
        });
        onThreads([&](int y) {
            // The row padded with its edge pixels, then each tap added along the whole row.
            const std::size_t margin = std::size_t(taps - 1) * 4;
            std::vector<float> padded(row + 2 * margin);
            const float* from = plane.data() + std::size_t(y) * row;
            for (std::size_t k = 0; k < margin; k += 4) {
                std::copy(from, from + 4, padded.begin() + std::ptrdiff_t(k));
                std::copy(from + row - 4, from + row, padded.begin() + std::ptrdiff_t(margin + row + k));
            }
            std::copy(from, from + row, padded.begin() + std::ptrdiff_t(margin));
            const float* centre = padded.data() + margin;
            float* to = across.data() + std::size_t(y) * row;
            for (std::size_t k = 0; k < row; ++k) to[k] = kernel[0] * centre[k];
            for (int i = 1; i < taps; ++i)
                for (std::size_t k = 0; k < row; ++k)
                    to[k] += kernel[std::size_t(i)] * (centre[std::ptrdiff_t(k) - i * 4] + centre[std::ptrdiff_t(k) + i * 4]);
        });
        onThreads([&](int y) {
            std::vector<float> s(row);
            const float* centre = across.data() + std::size_t(y) * row;
            for (std::size_t k = 0; k < row; ++k) s[k] = kernel[0] * centre[k];
            for (int i = 1; i < taps; ++i) {
                const float* up = across.data() + std::size_t(std::max(y - i, 0)) * row;
                const float* down = across.data() + std::size_t(std::min(y + i, height - 1)) * row;
                for (std::size_t k = 0; k < row; ++k) s[k] += kernel[std::size_t(i)] * (up[k] + down[k]);
            }
            uint8_t* to = result.data() + std::size_t(y) * row;
            for (std::size_t x = 0; x < std::size_t(width); ++x) {
                const float a = s[x * 4 + 3];
                for (int c = 0; c < 4; ++c)
                    to[x * 4 + std::size_t(c)] = uint8_t(std::clamp(c == 3 ? a : (a > 0 ? s[x * 4 + std::size_t(c)] / a : 0.0f), 0.0f, 1.0f) * 255 + 0.5f);
            }
        });
        benchmark::DoNotOptimize(result.data());
    }

    int width, height;
    std::vector<uint8_t> source;
    std::vector<float> kernel, plane, across;
    std::vector<uint8_t> result;
};

struct Setup {
    Setup() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        KivStorageManager::sharedInstance().setCpuCores(
            KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
        KivGPUContext::sharedContext()->useAsCurrentContext();
    }
    ~Setup() { KivStorageManager::resetSharedInstance(); }
    QTemporaryDir directory;
};

// The tiled apply of the filter over a 4000 × 3000 layer (every tile, the mix,
// the undo copy and the write back) against the plain separable loop.
void BM_GaussianBlurApply(benchmark::State& state) {
    Setup setup;
    const auto image = KivImage3::initWithSize(CGSizeMake(kWidth, kHeight));
    image->undoManager()->setGroupsByEvent(false);
    image->undoManager()->setLevelsOfUndo(1);
    const auto layer = KivLayer3::initWithImage(image);
    const auto bytes = pictureBytes(kWidth, kHeight);
    layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), 5, CGSizeMake(kWidth, kHeight), kWidth * 4, 4,
                                                            CGPointZero);
    image->rootLayers()->attachMerger(layer, 0);
    image->activateMerger(layer);
    const auto filter = std::make_shared<KivGaussianBlurFilter>(image, layer);
    filter->setRadius(kRadius);
    SeparableReference reference(kWidth, kHeight, kRadius);
    measureAgainstReference(state, [&] { benchmark::DoNotOptimize(filter->applyFilter()); }, [&] { reference.run(); });
    image->cleanup();
}
BENCHMARK(BM_GaussianBlurApply)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// A preview of the whole layer at a coarser level (2: 2000 × 1500, radius
// halved; 3: 1000 × 750, quartered): both passes of the operation.
void BM_GaussianBlurPreview(benchmark::State& state) {
    Setup setup;
    const int level = int(state.range(0));
    const int width = kWidth >> (level - 1), height = kHeight >> (level - 1);
    const auto bytes = pictureBytes(width, height);
    auto input = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, 5);
    input->allocRAM();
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
    blur->setParameter(double(kRadius), QStringLiteral("radius"));
    const CGRect whole = CGRectMake(0, 0, width, height);
    const auto pass = [&](const std::shared_ptr<KivStorage2>& from, const std::shared_ptr<KivStorage2>& to, int phase) {
        blur->setParameter(phase, QStringLiteral("phase"));
        blur->setInputStorage1(from);
        blur->setOutputStorage(to);
        blur->setInputRect(whole);
        blur->setOutputRect(whole);
        blur->process();
    };
    SeparableReference reference(width, height, kRadius / float(1 << (level - 1)));
    measureAgainstReference(
        state,
        [&] {
            pass(input, middle, 1);
            pass(middle, output, 2);
        },
        [&] { reference.run(); });
    blur->setInputStorage1(nullptr);
    blur->setOutputStorage(nullptr);
    for (const auto& s : {input, middle, output}) s->cleanup();
}
BENCHMARK(BM_GaussianBlurPreview)->Arg(2)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
