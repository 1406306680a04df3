#pragma once

#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"
#include "engine/storage/KivStorageManager.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// What the blur benchmarks share: their picture, a storage manager with every
// core, and the least a separable blur does, on eight threads.
namespace blurbench {

constexpr int kReferenceThreads = 8;

// Colour and translucency that change from pixel to pixel.
inline std::vector<uint8_t> pictureBytes(int width, int height) {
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

// The Gaussian curve's weights over the divider, as the blur takes them.
inline std::vector<float> gaussianKernel(float radius) {
    float sum = 0;
    const auto weights = KivGaussianBlurOperation::gaussianCurveWeights(radius, &sum);
    std::vector<float> kernel;
    for (std::size_t i = 0; i < weights.size(); ++i)
        kernel.push_back((i == 0 ? 1.0f : weights[i] / 65535.0f) / (2 * sum + 1));
    return kernel;
}

// Calls rows(y) for every row, the rows dealt round eight threads.
template <class Rows>
void onThreads(int height, const Rows& rows) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kReferenceThreads; ++t)
        threads.emplace_back([&, t] {
            for (int y = t; y < height; y += kReferenceThreads) rows(y);
        });
    for (auto& thread : threads) thread.join();
}

// The picture premultiplied as floats.
inline void premultiply(const std::vector<uint8_t>& source, std::vector<float>& plane, int width, int height) {
    const std::size_t row = std::size_t(width) * 4;
    onThreads(height, [&](int y) {
        const uint8_t* from = source.data() + std::size_t(y) * row;
        float* to = plane.data() + std::size_t(y) * row;
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            const float a = from[x * 4 + 3] / 255.0f;
            for (int c = 0; c < 3; ++c) to[x * 4 + std::size_t(c)] = from[x * 4 + std::size_t(c)] / 255.0f * a;
            to[x * 4 + 3] = a;
        }
    });
}

// A premultiplied sum back to a straight byte pixel.
inline void writeStraight(const float* s, uint8_t* to) {
    const float a = s[3];
    for (int c = 0; c < 4; ++c)
        to[c] = uint8_t(std::clamp(c == 3 ? a : (a > 0 ? s[c] / a : 0.0f), 0.0f, 1.0f) * 255 + 0.5f);
}

// The least a separable blur of the picture does: premultiplied floats summed
// along x, then along y, with the kernel (centre first, each weight taken on
// both sides), on eight threads, back to bytes.
struct SeparableReference {
    SeparableReference(int width, int height, std::vector<float> kernel)
        : width(width), height(height), source(pictureBytes(width, height)),
          plane(std::size_t(width) * std::size_t(height) * 4), across(plane.size()), result(source.size()),
          kernel(std::move(kernel)) {}

    void run() {
        const int taps = int(kernel.size());
        const std::size_t row = std::size_t(width) * 4;
        premultiply(source, plane, width, height);
        onThreads(height, [&](int y) {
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
        onThreads(height, [&](int y) {
            std::vector<float> s(row);
            const float* centre = across.data() + std::size_t(y) * row;
            for (std::size_t k = 0; k < row; ++k) s[k] = kernel[0] * centre[k];
            for (int i = 1; i < taps; ++i) {
                const float* up = across.data() + std::size_t(std::max(y - i, 0)) * row;
                const float* down = across.data() + std::size_t(std::min(y + i, height - 1)) * row;
                for (std::size_t k = 0; k < row; ++k) s[k] += kernel[std::size_t(i)] * (up[k] + down[k]);
            }
            uint8_t* to = result.data() + std::size_t(y) * row;
            for (std::size_t x = 0; x < std::size_t(width); ++x) writeStraight(s.data() + x * 4, to + x * 4);
        });
        benchmark::DoNotOptimize(result.data());
    }

    int width, height;
    std::vector<uint8_t> source;
    std::vector<float> plane, across;
    std::vector<uint8_t> result;
    std::vector<float> kernel;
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

// A document of one layer holding the picture, keeping one undo step.
struct PictureDocument {
    PictureDocument(int width, int height) {
        image = KivImage3::initWithSize(CGSizeMake(width, height));
        image->undoManager()->setGroupsByEvent(false);
        image->undoManager()->setLevelsOfUndo(1);
        layer = KivLayer3::initWithImage(image);
        const auto bytes = pictureBytes(width, height);
        layer->contentBuffer()->bufferInLevel(1)->loadRawBytes(bytes.data(), 5, CGSizeMake(width, height), width * 4,
                                                                4, CGPointZero);
        image->rootLayers()->attachMerger(layer, 0);
        image->activateMerger(layer);
    }
    ~PictureDocument() { image->cleanup(); }

    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
};

}  // namespace blurbench
