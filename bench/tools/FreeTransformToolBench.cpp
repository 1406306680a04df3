#include "bench/BenchReference.h"
#include "bench/tools/ToolDragDocument.h"
#include "engine/tools/KivFreeTransformTool.h"
#include "engine/tools/KivImageHelper.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kFreeTransformToolSide = 4096;
constexpr int kFreeTransformToolEvents = 60;

// The free transform's top-right corner dragged in Free mode over a 4096 × 4096
// layer shown in a 1024 × 768 canvas at zoom 1: 60 handle moves, each sending
// the frame's matrix and followed by the synchronous refresh the canvas makes
// during a drag. The reference copies the visible display tiles' bytes once per
// move.
void BM_FreeTransformHandleMove(benchmark::State& state) {
    KivImageHelper::installDefaultFactory();
    ToolDragDocument shown(kFreeTransformToolSide);
    const auto tool = std::dynamic_pointer_cast<KivFreeTransformTool>(KivFreeTransformTool::itemClass().instantiate());
    tool->activate();
    tool->properties()->setInteger(6, QStringLiteral("mode"));
    const auto corner = tool->topRightHelper();
    if (!corner) {
        state.SkipWithError("the free transform shows no frame");
        tool->deactivate();
        return;
    }

    const std::size_t tiles = shown.visibleTiles();
    std::vector<unsigned char> from(ToolDragDocument::TileBytes * tiles, 1), to(from.size());
    measureAgainstReference(
        state,
        [&] {
            tool->updateHelpersInitialLocations();
            tool->beginHelper(*corner);
            for (int i = 1; i <= kFreeTransformToolEvents; ++i) {
                corner->setLocationInDocumentSpace(CGPointMake(kFreeTransformToolSide - 10.0 * i, 5.0 * i));
                tool->moveHelper(*corner);
                shown.controller->syncFullRefresh();
            }
        },
        [&] {
            for (int i = 0; i < kFreeTransformToolEvents; ++i) {
                std::memcpy(to.data(), from.data(), from.size());
                benchmark::DoNotOptimize(to.data());
            }
        },
        [&] {
            tool->endHelper(*corner);
            MainQueue::shared().drain();
        });
    state.counters["tiles"] = double(tiles);
    tool->deactivate();
    KivImageHelper::setFactory(nullptr);
}
BENCHMARK(BM_FreeTransformHandleMove)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
