#include "bench/BenchReference.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/UndoManager.h"

#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kSelectionWidth = 4096;
constexpr int kSelectionHeight = 3072;

struct SelectionSetup {
    SelectionSetup() {
        KivStorageManager::resetSharedInstance();
        KivStorageManager::sharedInstance().setTemporaryDirectory(directory.path());
        // As many cores as the program takes on this machine.
        KivStorageManager::sharedInstance().setCpuCores(
            KivStorageManager::cpuCoresForProcessorCount(QThread::idealThreadCount()));
        KivGPUContext::sharedContext()->useAsCurrentContext();
        image = KivImage3::initWithSize(CGSizeMake(kSelectionWidth, kSelectionHeight));
        image->undoManager()->setGroupsByEvent(false);
        image->undoManager()->setLevelsOfUndo(1);
        image->selectable()->selectEllipse(CGRectMake(500, 400, 3000, 2200), false);
    }
    ~SelectionSetup() {
        image->cleanup();
        KivStorageManager::resetSharedInstance();
    }
    QTemporaryDir directory;
    std::shared_ptr<KivImage3> image;
};

// The least a command over the whole mask does: its bytes copied out of the
// tiles into one buffer and back.
void copyMaskTwice(std::vector<uint8_t>& from, std::vector<uint8_t>& to) {
    std::memcpy(to.data(), from.data(), from.size());
    std::memcpy(from.data(), to.data(), to.size());
    benchmark::DoNotOptimize(from.data());
}

// Invert of a 4096 × 3072 selection with its undo copy: the write cycle (the
// mask locked into RAM, written and put back) against copying its bytes twice.
void BM_SelectionInvert(benchmark::State& state) {
    SelectionSetup setup;
    std::vector<uint8_t> a(size_t(kSelectionWidth) * kSelectionHeight, 1), b(a.size());
    measureAgainstReference(state, [&] { setup.image->selectable()->invert(); }, [&] { copyMaskTwice(a, b); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_SelectionInvert)->UseManualTime()->Unit(benchmark::kMillisecond);

// Expand by the radius: the exact distance transform over the whole mask.
void BM_SelectionExpand(benchmark::State& state) {
    SelectionSetup setup;
    std::vector<uint8_t> a(size_t(kSelectionWidth) * kSelectionHeight, 1), b(a.size());
    const auto radius = static_cast<int32_t>(state.range(0));
    measureAgainstReference(state, [&] { setup.image->selectable()->expandWithRadius(radius); },
                            [&] { copyMaskTwice(a, b); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_SelectionExpand)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Feathering: the Gaussian of the radius over the whole mask, rows then columns.
void BM_SelectionFeather(benchmark::State& state) {
    SelectionSetup setup;
    std::vector<uint8_t> a(size_t(kSelectionWidth) * kSelectionHeight, 1), b(a.size());
    const auto radius = static_cast<int32_t>(state.range(0));
    measureAgainstReference(state, [&] { setup.image->selectable()->blurWithRadius(radius); },
                            [&] { copyMaskTwice(a, b); });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size()));
}
BENCHMARK(BM_SelectionFeather)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
