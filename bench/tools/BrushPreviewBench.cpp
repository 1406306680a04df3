#include "engine/tools/KivBrushPreviewTool.h"
#include "engine/tools/KivTool.h"

#include "engine/brush/KivPaintPath.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivRandom.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivGPUContext.h"
#include "platform/MainQueue.h"

#include "bench/BenchReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The dabs the preview stroke lays for the brush, made by the brush engine from
// the same points and seed outside the measurement.
std::vector<CGRect> previewDabRects(const std::shared_ptr<KivBrushPresetItem>& brush, CGSize size) {
    KivPaintPath path;
    KivBrushPreviewTool::addPreviewStroke(path, size);
    path.brush = brush;
    path.flow = 1;
    KivRandom randomizer(1234);
    std::vector<CGRect> rects;
    // A dab's rectangle is written only when it is drawn: here it is its size about its location.
    for (const auto& dab : path.generateStrokesWithRandomizer(randomizer, false, true)) {
        const CGPoint at = dab->location();
        const CGSize side = dab->size();
        rects.push_back(CGRectMake(at.x - side.width / 2, at.y - side.height / 2, side.width, side.height));
    }
    return rects;
}

// The 600 × 150 preview of a round brush of size 60: the stroke painted by the
// brush preview tool into the preview document and the document read back as
// an image. The reference is a plain CPU loop laying the same dabs' disc
// coverage into one float channel of the preview's size.
void BM_BrushPreview600x150(benchmark::State& state) {
    KivGPUContext::useContext();
    KivTool::registerClasses();
    const CGSize size = CGSizeMake(600, 150);
    const auto brush = KivBrushPresetItem::initWithCircleStamp();
    brush->stamp()->properties()->setFloat(60, brush->stamp()->sizePropertyName());
    const auto document = KivImage3::initForBrushPreviewWithSize(size);
    const std::vector<CGRect> rects = previewDabRects(brush, size);
    std::vector<float> plain(600 * 150, 0.0f);
    QImage picture;
    const auto work = [&] {
        if (!document->paintBrushPreviewWithBrush(*brush, false)) state.SkipWithError("no preview painter");
        picture = document->exportOSImage();
        benchmark::DoNotOptimize(picture.constBits());
    };
    const auto reference = [&] {
        for (const CGRect rect : rects) {
            const double r = rect.size.width / 2, cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
            const int x0 = std::max(0, int(rect.origin.x)), x1 = std::min(600, int(std::ceil(CGRectGetMaxX(rect))));
            const int y0 = std::max(0, int(rect.origin.y)), y1 = std::min(150, int(std::ceil(CGRectGetMaxY(rect))));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const double t = std::clamp(r - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0);
                    float& a = plain[std::size_t(y) * 600 + std::size_t(x)];
                    a = float(a + (1 - a) * t);
                }
        }
        benchmark::DoNotOptimize(plain.data());
    };
    const auto untimed = [&] {
        std::fill(plain.begin(), plain.end(), 0.0f);
        MainQueue::shared().drain();
    };
    measureAgainstReference(state, work, reference, untimed);
    state.counters["dabs"] = double(rects.size());
    document->cleanup();
    brush->stamp()->cleanup();
    MainQueue::shared().drain();
}
BENCHMARK(BM_BrushPreview600x150)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
