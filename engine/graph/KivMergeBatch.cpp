/*
 * Collects merges as band counts with callbacks, then numbers all their bands consecutively and
 * hands them to the band runner as one pass. Queueing first flushes the waiting merges if the new
 * one conflicts with them, so merges sharing a pass are independent. Open batches form a chain
 * through the processor, so they must be destroyed in reverse order of opening.
 */
#include "engine/graph/KivMergeBatch.h"

#include "engine/graph/KivBandRunner.h"
#include "engine/graph/KivGraphProcessor.h"
#include "engine/graph/KivProcessingManager.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <utility>

KivMergeBatch::KivMergeBatch(KivGraphProcessor& processor, const KivOperation2* operation)
    : KivMergeBatch(processor, operation, nullptr) {}

KivMergeBatch::KivMergeBatch(KivGraphProcessor& processor, const KivNode3& maker)
    : KivMergeBatch(processor, nullptr, &maker) {}

KivMergeBatch::KivMergeBatch(KivGraphProcessor& processor, const KivOperation2* operation, const KivNode3* maker)
    : processor_(processor), operation_(operation), maker_(maker) {
    previous_ = processor_.openMergeBatch();
    processor_.setOpenMergeBatch(this);
}

KivMergeBatch::~KivMergeBatch() {
    run();
    processor_.setOpenMergeBatch(previous_);
}

KivMergeBatch* KivMergeBatch::openOnThisThread() {
    if (!isMainThread()) return nullptr;
    return KivProcessingManager::sharedInstance().graphProcessor().openMergeBatch();
}

bool KivMergeBatch::letsWait(const KivOperation2& operation, const KivStorage2& output) const {
    // A maker, when set, decides alone; otherwise the operation must be the very same object, not
    // an equal one.
    if (maker_) return processor_.makesTileOf(*maker_, output);
    return &operation == operation_;
}

bool KivMergeBatch::dependsOnQueue(const KivStorage2* output, const std::vector<const KivStorage2*>& inputs) const {
    const auto among = [](const KivStorage2* storage, const std::vector<const KivStorage2*>& storages) {
        return std::find(storages.begin(), storages.end(), storage) != storages.end();
    };
    return std::any_of(merges_.begin(), merges_.end(), [&](const Queued& queued) {
        // Sharing only inputs is no conflict, so merges reading the same storage can wait
        // together.
        return queued.output == output || among(output, queued.inputs) || among(queued.output, inputs);
    });
}

void KivMergeBatch::runBefore(const KivStorage2* output, const std::vector<const KivStorage2*>& inputs) {
    if (dependsOnQueue(output, inputs)) run();
}

void KivMergeBatch::queue(const KivStorage2* output, std::vector<const KivStorage2*> inputs, std::size_t bands,
                          double pixels, std::function<void(std::size_t)> band, std::shared_ptr<void> held) {
    runBefore(output, inputs);
    merges_.push_back(Queued{output, std::move(inputs), bands, std::move(band), std::move(held)});
    pixels_ += pixels;
}

void KivMergeBatch::run() {
    if (merges_.empty()) return;
    // Every band of every merge is one item of a single pass.
    std::vector<std::size_t> starts;
    starts.reserve(merges_.size());
    std::size_t total = 0;
    for (const auto& queued : merges_) {
        starts.push_back(total);
        total += queued.bands;
    }
    // The queue is emptied before the bands run, while this local vector keeps what the merges
    // hold until the function returns.
    std::vector<Queued> merges = std::exchange(merges_, {});
    // As many helpers as the work of all the merges pays for: a pass of a few
    // small tiles is laid by the caller alone, as each would have been.
    const std::size_t helpers = KivBandRunner::helpersFor(std::exchange(pixels_, 0.0), total);
    KivBandRunner::run(total, helpers, [&](std::size_t item) {
        // The last start not above the item names its merge. With 3, 2 and 4 bands the starts are
        // 0, 3 and 5, so item 4 is band 1 of merge 1. A merge with no bands is never picked.
        const auto at = std::size_t(std::upper_bound(starts.begin(), starts.end(), item) - starts.begin()) - 1;
        merges[at].band(item - starts[at]);
    });
}
