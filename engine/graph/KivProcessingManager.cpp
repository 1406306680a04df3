#include "engine/graph/KivProcessingManager.h"

#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivGraphImage.h"
#include "engine/graph/KivGraphProcessor.h"
#include "platform/Dispatch.h"

#include <mutex>

namespace {

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<KivProcessingManager>& instanceSlot() {
    static std::unique_ptr<KivProcessingManager> instance;
    return instance;
}

}  // namespace

KivProcessingManager& KivProcessingManager::sharedInstance() {
    std::lock_guard lock(instanceMutex());
    auto& slot = instanceSlot();
    if (!slot) {
        slot.reset(new KivProcessingManager());
        slot->init2();
    }
    return *slot;
}

void KivProcessingManager::resetSharedInstance() {
    std::unique_ptr<KivProcessingManager> old;
    {
        std::lock_guard lock(instanceMutex());
        old = std::move(instanceSlot());
    }
}

KivProcessingManager::KivProcessingManager() : self_(std::make_shared<KivProcessingManager*>(this)) {}

KivProcessingManager::~KivProcessingManager() { *self_ = nullptr; }

void KivProcessingManager::init2() { setGraphProcessor(KivGraphProcessor::init()); }

void KivProcessingManager::setGraphProcessor(std::unique_ptr<KivGraphProcessor> processor) {
    if (processor) graphProcessor_ = std::move(processor);
}

bool KivProcessingManager::canStartNewGesture() const {
    if (disabled_ || toolGesture_ || controlGesture_ || displaying_ || canvasMoving_) return false;
    return !processing_;
}

bool KivProcessingManager::canDisplay() const { return !displaying_ && !processing_ && !blockRefreshing_; }

// --- Processing ---------------------------------------------------------------------------

namespace {

// The highest level of the layers' mipmap chains.
constexpr int32_t kHighestMipmapLevel = 4;

}  // namespace

void KivProcessingManager::syncProcessDirtyVisible() {
    if (processing_) return;
    const auto image = KivGraphActiveImage::activeImage();
    if (!image) return;
    image->updateGraphIfNecessary();
    processing_ = true;
    graphProcessor_->processDirtyVisibleTilesInNode(image->displayNode(), image->mipmapLevel());
    processing_ = false;
}

void KivProcessingManager::syncProcessDirtyInLevel(int32_t level) {
    const auto image = KivGraphActiveImage::activeImage();
    if (!image) return;
    image->updateGraphIfNecessary();
    processing_ = true;
    graphProcessor_->processDirtyTilesInNode(image->displayNode(), level);
    processing_ = false;
}

void KivProcessingManager::asyncProcessDirtyVisible() {
    if (graphProcessor_->isProcessing()) {
        graphProcessor_->cancelProcessing();
        processAfterCancel_ = true;
        return;
    }
    // Dirty marking while the graph is brought up to date must not cancel anything.
    processing_ = false;
    const auto image = KivGraphActiveImage::activeImage();
    if (!image) return;
    image->updateGraphIfNecessary();
    processing_ = true;
    graphProcessor_->processDirtyVisibleTilesInNode(image->displayNode(), image->mipmapLevel(),
                                                    [this](bool cancelled) { asyncPassEnded(cancelled); });
}

void KivProcessingManager::asyncPassEnded(bool cancelled) {
    if (processAfterCancel_) {
        processAfterCancel_ = false;
        // The new pass starts from a fresh turn; until then nothing draws or starts.
        const std::weak_ptr<KivProcessingManager*> alive = self_;
        dispatchAsyncMain([alive] {
            const auto self = alive.lock();
            if (self && *self) (*self)->asyncProcessDirtyVisible();
        });
        return;
    }
    // A pass cancelled by an edit gives the canvas and gestures back at once: the
    // refresh that follows the edit starts the next pass, and an edit without one
    // must not leave the manager closed.
    processing_ = false;
    if (cancelled) return;
    if (processHighestMipmap_) {
        doProcessHighestMipmap();
        processHighestMipmap_ = false;
    }
}

void KivProcessingManager::processHighestMipmap() {
    if (!processing_) {
        // Also satisfies a request still waiting from a pass that was cancelled.
        processHighestMipmap_ = false;
        doProcessHighestMipmap();
    } else {
        processHighestMipmap_ = true;
    }
}

void KivProcessingManager::doProcessHighestMipmap() { syncProcessDirtyInLevel(kHighestMipmapLevel); }

void KivProcessingManager::cancelProcessing() { graphProcessor_->cancelProcessing(); }
