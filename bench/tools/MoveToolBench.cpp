#include "bench/BenchReference.h"
#include "bench/tools/ToolDragDocument.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivMoveTool.h"
#include "platform/UndoManager.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kMoveToolSide = 4096;
constexpr int kMoveToolEvents = 60;

// One drag of the move tool across a 4096 × 4096 layer shown in a 1024 × 768
// canvas at zoom 1: 60 move events, each followed by the synchronous refresh the
// canvas makes during a drag, and the lift; undone outside the measurement. The
// reference copies the visible display tiles' bytes once per event.
void BM_MoveToolDrag(benchmark::State& state) {
    ToolDragDocument shown(kMoveToolSide);
    const auto& image = shown.image;
    const auto& controller = shown.controller;
    image->undoManager()->setGroupsByEvent(false);
    const auto tool = std::dynamic_pointer_cast<KivMoveTool>(KivMoveTool::itemClass().instantiate());
    tool->activate();

    const std::size_t tiles = shown.visibleTiles();
    std::vector<unsigned char> from(ToolDragDocument::TileBytes * tiles, 1), to(from.size());
    measureAgainstReference(
        state,
        [&] {
            const auto begin = KivEvent::testEventWithLocation(CGPointMake(500, 400), KivEventPhase::Began);
            tool->setInitialEvent(begin);
            tool->beginWithEvent(begin);
            for (int i = 1; i <= kMoveToolEvents; ++i) {
                tool->moveWithEvent(KivEvent::testEventWithLocation(CGPointMake(500 + i, 400 + i / 2),
                                                                    KivEventPhase::Moved));
                controller->syncFullRefresh();
            }
            tool->endWithEvent(KivEvent::testEventWithLocation(
                CGPointMake(500 + kMoveToolEvents, 400 + kMoveToolEvents / 2), KivEventPhase::Ended));
            controller->syncFullRefresh();
        },
        [&] {
            for (int i = 0; i < kMoveToolEvents; ++i) {
                std::memcpy(to.data(), from.data(), from.size());
                benchmark::DoNotOptimize(to.data());
            }
        },
        [&] {
            image->undoManager()->undo();
            MainQueue::shared().drain();
        });
    state.counters["tiles"] = double(tiles);

    tool->deactivate();
}
BENCHMARK(BM_MoveToolDrag)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
