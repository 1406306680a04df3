/*
 * Times layer effects on a 4000 × 3000 document against plain CPU work of the same size. Each
 * benchmark resets the storage manager, makes the GPU context current, has effectDocument() build
 * a one-layer document with one effect enabled, and draws it once before measuring. The measured
 * part then invalidates the effect or the display node and draws the display tiles again. The
 * painted picture stays beside the document, so that the distance search and the Gaussian work
 * from the same alpha as the layer.
 */
#include "bench/BenchReference.h"
#include "bench/document/DisplayTiles.h"

#include "engine/graph/KivGaussianBlurOperation.h"
#include "engine/document/KivEffect.h"
#include "engine/document/KivEffectOperations.h"
#include "engine/document/KivEffectSet.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/Color.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <thread>
#include <vector>

namespace {

constexpr int kEffectsWidth = 4000;
constexpr int kEffectsHeight = 3000;
constexpr int kEffectsTile = 512;
constexpr int kEffectsThreads = 8;

// A layer holding a painted shape: an ellipse and a rectangle, anti-aliased.
QImage paintedShape() {
    // A new QImage holds undefined pixels, so it is filled before painting. RGBA8888 keeps the
    // byte order R, G, B, A on any machine, which lets the benchmarks read alpha at x * 4 + 3.
    QImage picture(kEffectsWidth, kEffectsHeight, QImage::Format_RGBA8888);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 60, 30));
    // Both shapes stay at least 500 pixels from the border, so even at radius 200 the samples
    // clamped at an edge are transparent.
    painter.drawEllipse(QRectF(600, 500, 1800, 1400));
    painter.drawRect(QRectF(2200, 1200, 1200, 1100));
    return picture;
}

// Every display tile drawn from what the graph holds.
void drawAll(KivImage3& image) { drawDisplayTiles(image, kEffectsWidth, kEffectsHeight, kEffectsTile); }

// The reference: the same alpha blurred by a plain separable Gaussian of the
// same reach (σ² = (r + 1)² / (2 ln 255)), rows then columns, on 8 threads.
void separableGaussian(const std::vector<float>& alpha, std::vector<float>& across, std::vector<float>& out, int radius) {
    // b is 2σ², so a weight is exp(-i² / b). At radius 15, b = 256 / ln 255 ≈ 46.2 and count =
    // √256 = 16: offsets run from 0 to 15, and the first one left out would weigh 1/255 of the
    // centre.
    const double b = 2 * double(radius + 1) * (radius + 1) / (2 * std::log(255.0));
    const int count = int(std::ceil(std::sqrt(b * std::log(255.0))));
    std::vector<float> weights;
    float sum = 0;
    for (int i = 0; i < count; ++i) {
        weights.push_back(float(std::exp(-double(i) * i / b)));
        // Only half of the symmetric kernel is stored. Offset 0 is used once and the others on
        // both sides, so they count twice; dividing by this sum keeps a flat area at its value.
        sum += (i ? 2 : 1) * weights.back();
    }
    for (float& w : weights) w /= sum;
    // Thread t takes rows t, t + 8, t + 16 and so on, so no two threads write the same row.
    // Joining before the return keeps the captured references valid and lets the column pass read
    // finished rows.
    const auto parallel = [](const auto& rows, int total) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kEffectsThreads; ++t)
            threads.emplace_back([&, t] {
                for (int row = t; row < total; row += kEffectsThreads) rows(row);
            });
        for (auto& thread : threads) thread.join();
    };
    parallel(
        [&](int y) {
            const float* in = alpha.data() + size_t(y) * kEffectsWidth;
            float* o = across.data() + size_t(y) * kEffectsWidth;
            for (int x = 0; x < kEffectsWidth; ++x) {
                // Offsets past either end read the end pixel: at x = 2, offset 5 reads pixels 0
                // and 7.
                float acc = weights[0] * in[x];
                for (int i = 1; i < count; ++i)
                    acc += weights[size_t(i)] * (in[std::max(0, x - i)] + in[std::min(kEffectsWidth - 1, x + i)]);
                o[x] = acc;
            }
        },
        kEffectsHeight);
    parallel(
        [&](int y) {
            // Sums down the columns of the first pass's result. Each pass takes 2 * count - 1
            // samples a pixel, 31 at radius 15, so the reference slows down in step with the
            // radius.
            float* o = out.data() + size_t(y) * kEffectsWidth;
            for (int x = 0; x < kEffectsWidth; ++x) {
                float acc = weights[0] * across[size_t(y) * kEffectsWidth + size_t(x)];
                for (int i = 1; i < count; ++i)
                    acc += weights[size_t(i)] *
                           (across[size_t(std::max(0, y - i)) * kEffectsWidth + size_t(x)] +
                            across[size_t(std::min(kEffectsHeight - 1, y + i)) * kEffectsWidth + size_t(x)]);
                o[x] = acc;
            }
        },
        kEffectsHeight);
    benchmark::DoNotOptimize(out.data());
}

// The bytes the effect's cached blur holds over all its levels.
double effectBufferMegabytes(KivEffect& effect) {
    // Counts each stored tile at its level's full side and 4 bytes a pixel: a tile of side 512
    // adds 1 MB. Without a buffer the result is 0.
    const auto buffer = effect.contentNode()->mipmapBuffer();
    if (!buffer) return 0;
    double bytes = 0;
    for (const auto& [level, tiles] : buffer->allBuffers())
        bytes += double(tiles->storageCount()) * buffer->tileSizeForLevel(level) * buffer->tileSizeForLevel(level) * 4;
    return bytes / (1024 * 1024);
}

// A document of one 4000 × 3000 layer with its drop shadow on.
struct ShadowDocument {
    std::shared_ptr<KivImage3> image;
    // Null if the layer's effects are not a KivEffectSet or the set gives nothing for the key, so
    // callers check it before use. It holds whichever effect the key named, not just a drop
    // shadow.
    std::shared_ptr<KivEffect> shadow;
    QImage picture;
};

ShadowDocument effectDocument(const QString& key) {
    ShadowDocument made;
    made.picture = paintedShape();
    made.image = KivImage3::initWithSize(CGSizeMake(kEffectsWidth, kEffectsHeight));
    auto layer = KivLayer3::initWithImage(made.image, made.picture, CGPointMake(0, 0));
    made.image->rootLayers()->attachMerger(layer, 0);
    const auto set = std::dynamic_pointer_cast<KivEffectSet>(layer->effects());
    made.shadow = set ? set->effectForKey(key) : nullptr;
    if (made.shadow) made.shadow->setEffectEnabled(true);
    return made;
}

ShadowDocument shadowDocument(int radius) {
    ShadowDocument made = effectDocument(QStringLiteral("dropShadow"));
    if (made.shadow) made.shadow->properties()->setFloat(float(radius), QStringLiteral("radius"));
    return made;
}

// The reference of the edge effects: for every pixel the nearest covered pixel
// within `reach`, found by trying the whole square around it, on 8 threads.
void boundedDistanceSearch(const std::vector<uint8_t>& covered, std::vector<float>& distances, int reach) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kEffectsThreads; ++t)
        threads.emplace_back([&, t] {
            for (int y = t; y < kEffectsHeight; y += kEffectsThreads)
                for (int x = 0; x < kEffectsWidth; ++x) {
                    // Starts one above reach², so a pixel with nothing in reach ends at √(reach² +
                    // 1), and the square's far corners cannot win. With reach 11 the start is 122:
                    // offset (11, 11) gives 242 and loses, (11, 0) gives 121 and is taken.
                    int best = reach * reach + 1;
                    // There is no early exit: away from the border, reach 11 tries 23 × 23 = 529
                    // places for each pixel, whatever the picture holds.
                    for (int dy = -reach; dy <= reach; ++dy) {
                        const int yy = y + dy;
                        if (yy < 0 || yy >= kEffectsHeight) continue;
                        const uint8_t* row = covered.data() + size_t(yy) * kEffectsWidth;
                        for (int dx = -reach; dx <= reach; ++dx) {
                            const int xx = x + dx;
                            if (xx >= 0 && xx < kEffectsWidth && row[xx]) best = std::min(best, dx * dx + dy * dy);
                        }
                    }
                    distances[size_t(y) * kEffectsWidth + size_t(x)] = std::sqrt(float(best));
                }
        });
    for (auto& thread : threads) thread.join();
    benchmark::DoNotOptimize(distances.data());
}

// The first render of an outer glow ("Distance", radius 10), a stroke (radius
// 10) and a bevel (its defaults) over a 4000 × 3000 layer, against the plain
// bounded distance search of the same reach.
void BM_EdgeEffectFirstRender(benchmark::State& state) {
    const int kind = int(state.range(0));
    const QString key = kind == 0 ? QStringLiteral("outerGlow") : kind == 1 ? QStringLiteral("stroke") : QStringLiteral("bevelEmboss");
    QTemporaryDir directory;
    // The reset comes first, since the temporary directory has to be set on the instance the
    // document will use.
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    const ShadowDocument document = effectDocument(key);
    if (!document.shadow) {
        state.SkipWithError("no effect");
        return;
    }
    const auto& effect = document.shadow;
    if (kind == 0) effect->properties()->setInteger(1, QStringLiteral("type"));
    if (kind != 2) effect->properties()->setFloat(10, QStringLiteral("radius"));
    // Read back from the effect because the bevel keeps its default radius; for the other two this
    // is 10 + 1 = 11.
    const int reach = effect->properties()->integerForKey(QStringLiteral("radius")) + 1;
    std::vector<uint8_t> covered(size_t(kEffectsWidth) * kEffectsHeight);
    for (int y = 0; y < kEffectsHeight; ++y) {
        const uchar* row = document.picture.constScanLine(y);
        // Any alpha above 0 counts, so faint anti-aliased edge pixels belong to the shape.
        for (int x = 0; x < kEffectsWidth; ++x) covered[size_t(y) * kEffectsWidth + size_t(x)] = row[x * 4 + 3] > 0;
    }
    std::vector<float> distances(covered.size());
    drawAll(*document.image);
    measureAgainstReference(
        state,
        [&] {
            // Fresh parameters draw the effect again from the layer.
            effect->invalidateParameters();
            effect->updateParametersIfNecessary();
            drawAll(*document.image);
        },
        [&] { boundedDistanceSearch(covered, distances, reach); });
    document.image->cleanup();
    KivStorageManager::resetSharedInstance();
}
// Manual time reports the time set for each iteration instead of the library's own clock, and the
// fixed count stops the library from adding iterations to reach its minimum time.
BENCHMARK(BM_EdgeEffectFirstRender)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The first render of a drop shadow over a 4000 × 3000 layer (its blur cache
// dropped before each), against a plain separable CPU Gaussian of its alpha.
void BM_DropShadowFirstRender(benchmark::State& state) {
    const int radius = int(state.range(0));
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    // The maker is shared by the whole program, so it is set before the document is built and
    // cleared at the end, or later benchmarks would inherit it.
    KivEffectOperations::setGaussianBlurMaker([] { return KivGaussianBlurOperation::createOperation(); });
    const ShadowDocument document = shadowDocument(radius);
    const auto& image = document.image;
    const auto& shadow = document.shadow;
    const QImage& picture = document.picture;
    if (!shadow) {
        state.SkipWithError("no drop shadow");
        return;
    }
    std::vector<float> alpha(size_t(kEffectsWidth) * kEffectsHeight), across(alpha.size()), blurred(alpha.size());
    for (int y = 0; y < kEffectsHeight; ++y) {
        const uchar* row = picture.constScanLine(y);
        for (int x = 0; x < kEffectsWidth; ++x) alpha[size_t(y) * kEffectsWidth + size_t(x)] = row[x * 4 + 3] / 255.0f;
    }
    drawAll(*image);
    // The hardness flips between 0 and 0.01, so each run writes a value other than the one held.
    measureAgainstReference(
        state,
        [&] {
            // A changed value drops the shadow's cached blur.
            shadow->properties()->setFloat(shadow->properties()->floatForKey(QStringLiteral("hardness")) > 0 ? 0 : 0.01f,
                                           QStringLiteral("hardness"));
            drawAll(*image);
        },
        [&] { separableGaussian(alpha, across, blurred, radius); });
    state.counters["effect_buffer_MB"] = effectBufferMegabytes(*shadow);
    image->cleanup();
    KivEffectOperations::setGaussianBlurMaker(nullptr);
    KivStorageManager::resetSharedInstance();
}
// Panning over a document whose shadow is drawn: the display tiles composited
// again from the cached blur, against a memcpy of the shown tiles' bytes.
void BM_DropShadowPanRedraw(benchmark::State& state) {
    QTemporaryDir directory;
    KivStorageManager::resetSharedInstance();
    KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
    KivGPUContext::sharedContext()->useAsCurrentContext();
    KivEffectOperations::setGaussianBlurMaker([] { return KivGaussianBlurOperation::createOperation(); });
    const ShadowDocument document = shadowDocument(15);
    if (!document.shadow) {
        state.SkipWithError("no drop shadow");
        return;
    }
    // Fills the blur cache, or the first measured run would pay for the blur too.
    drawAll(*document.image);
    std::vector<uint8_t> shown(size_t(kEffectsWidth) * kEffectsHeight * 4, 1), copy(shown.size());
    measureAgainstReference(
        state,
        [&] {
            // Only the display node is dirtied, not the effect, so the tiles are composited anew
            // while the blur is reused.
            document.image->displayNode()->dirtyAll();
            drawAll(*document.image);
        },
        [&] {
            std::memcpy(copy.data(), shown.data(), shown.size());
            benchmark::DoNotOptimize(copy.data());
        });
    document.image->cleanup();
    KivEffectOperations::setGaussianBlurMaker(nullptr);
    KivStorageManager::resetSharedInstance();
}
BENCHMARK(BM_DropShadowPanRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK(BM_DropShadowFirstRender)->Arg(15)->Arg(200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
