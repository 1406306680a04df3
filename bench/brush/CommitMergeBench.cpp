#include "bench/BenchReference.h"
#include "engine/brush/KivBlurSharpenDrawable.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivWetPaintDrawable.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivHalfFloats.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/GLES.h"
#include "platform/UndoManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// The merge that commits a stroke of the brushes that rework the layer's own
// pixels (wet paint, blur) drawn through the programs: the pen goes up, the
// merge node is pulled over every tile the stroke touched and the layer takes
// the result, its undo step recorded. The layer is 1024 × 1024 (four tiles) of
// noise with partial alpha, in bytes or half floats; the stroke of radius 8
// crosses all four tiles.

namespace {

constexpr int kSide = 1024;
constexpr int kDiameter = 16;

// A storage of the format holding the bytes row after row, in RAM (and in a
// texture when asked).
std::shared_ptr<KivStorage2> storageHolding(int width, int height, int64_t format, const std::vector<uint8_t>& bytes,
                                            bool texture) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
    storage->allocRAM();
    const std::size_t row = std::size_t(width) * std::size_t(storage->bytesPerPixel());
    for (int y = 0; y < height; ++y)
        std::memcpy(storage->data8() + std::ptrdiff_t(y) * storage->bytesPerRow(), bytes.data() + std::size_t(y) * row,
                    row);
    storage->updatePlainColor();
    if (texture) storage->moveToVRAM();
    return storage;
}

// Noise in every channel, alpha included, as pixels of the format.
std::vector<uint8_t> noiseBytes(int64_t format) {
    std::mt19937 random(177);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kSide * kSide * 4; ++i) {
        if (format == KivPixelFormat::RGBAHalf) {
            const uint16_t half = KivHalfFloats::narrow(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
            bytes.push_back(uint8_t(half & 0xFF));
            bytes.push_back(uint8_t(half >> 8));
        } else {
            bytes.push_back(uint8_t(random() & 0xFF));
        }
    }
    return bytes;
}

// The coverage of a disc filling a square of the diameter, 8-bit.
std::vector<uint8_t> discCoverage() {
    std::vector<uint8_t> coverage;
    const double r = kDiameter / 2.0;
    for (int y = 0; y < kDiameter; ++y)
        for (int x = 0; x < kDiameter; ++x)
            coverage.push_back(
                uint8_t(std::lround(std::clamp(r - std::hypot(x + 0.5 - r, y + 0.5 - r) + 0.5, 0.0, 1.0) * 255)));
    return coverage;
}

enum class Brush { WetPaint, Blur };

// A document of one noise layer of the format with the brush's drawable
// attached, its dabs through the programs.
struct CommitDocument {
    CommitDocument(Brush brush, int64_t format) {
        KivGPUContext::useContext();
        image = KivImage3::initWithSize(CGSizeMake(kSide, kSide));
        image->undoManager()->setGroupsByEvent(false);
        const CGRect whole = CGRectMake(0, 0, kSide, kSide);
        layer = KivLayer3::initWithImage(image, whole, Color::clearColor(), format);
        image->rootLayers()->attachMerger(layer, 0);
        const auto noise = storageHolding(kSide, kSide, format, noiseBytes(format), false);
        layer->contentBuffer()->bufferInLevel(1)->applyRAMStorage(*noise, whole);
        noise->cleanup();
        layer->changed();
        if (brush == Brush::WetPaint) {
            layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivWetPaintDrawable>());
            const auto wet = std::dynamic_pointer_cast<KivWetPaintDrawable>(layer->drawable());
            wet->setWetness(0.5f);
            wet->setPaintLoadAmount(0.8f);
            wet->setPaintAmount(0.3f);
            drawable = wet;
        } else {
            layer->addDrawableWithMode(6, KivDrawable3::drawableClass<KivBlurSharpenDrawable>());
            drawable = std::dynamic_pointer_cast<KivStrokeDrawable>(layer->drawable());
        }
        drawable->setDabsOnTheCPU(false);
        tip = storageHolding(kDiameter, kDiameter, KivPixelFormat::OneComponent8, discCoverage(), true);
        // Tiles to copy for the reference: a pair for each of the four, in the layer's format.
        for (int i = 0; i < 2 * 4; ++i) {
            auto tile = KivStorage2::initWithSize(CGSizeMake(512, 512), Color::clearColor(), format);
            tile->loadToVRAMForWriting();
            copies.push_back(tile);
        }
    }
    ~CommitDocument() {
        layer->deleteDrawable();
        image->cleanup();
        tip->cleanup();
        for (const auto& copy : copies) copy->cleanup();
    }
    CommitDocument(const CommitDocument&) = delete;
    CommitDocument& operator=(const CommitDocument&) = delete;

    // Dabs of radius 8 every 3 pixels along the diagonal, across the four tiles.
    void drawStroke() {
        KivStrokeDrawable::Dabs dabs;
        for (int i = 0; i < 250; ++i) {
            auto dab = std::make_shared<KivPaintStroke>();
            dab->setOutputStorage(tip);
            dab->setPrepared(true);
            dab->setRect(CGRectMake(130 + 3 * i, 120 + 3 * i, kDiameter, kDiameter));
            dab->setFlow(0.9f);
            dab->setMaxFlow(1.0f);
            dab->setPixelDouble({0.2, 0.7, 0.4, 1.0});
            dabs.push_back(dab);
        }
        drawable->drawStrokeArray(dabs, false, true, false);
        glFinish();
    }

    // The least a commit of the four tiles does: the layer's tiles copied out
    // for the undo step and the merged ones copied in.
    void copyTiles() {
        for (std::size_t i = 0; i < copies.size(); i += 2) {
            (void)copyTo(*copies[i], *copies[i + 1]);
            (void)copyTo(*copies[i + 1], *copies[i]);
        }
        glFinish();
    }

    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivStrokeDrawable> drawable;
    std::shared_ptr<KivStorage2> tip;
    std::vector<std::shared_ptr<KivStorage2>> copies;
};

// Items are committed strokes. Held against the reference in the same
// iteration: eight tile copies in the layer's format, a copy out and one in
// for each of the four tiles.
void commitMerge(benchmark::State& state, Brush brush) {
    const int64_t format = state.range(0) != 0 ? KivPixelFormat::RGBAHalf : KivPixelFormat::RGBA8;
    CommitDocument document(brush, format);
    document.drawStroke();
    measureAgainstReference(
        state,
        [&] {
            document.layer->setBlitReason(QStringLiteral("Stroke"));
            document.drawable->blit();
            glFinish();
        },
        [&] { document.copyTiles(); },
        [&] {
            document.image->undoManager()->undo();
            document.drawStroke();
        });
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(format == KivPixelFormat::RGBAHalf ? "half floats" : "bytes");
}

void BM_CommitMergeWetPaintPrograms(benchmark::State& state) { commitMerge(state, Brush::WetPaint); }
BENCHMARK(BM_CommitMergeWetPaintPrograms)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CommitMergeBlurPrograms(benchmark::State& state) { commitMerge(state, Brush::Blur); }
BENCHMARK(BM_CommitMergeBlurPrograms)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
