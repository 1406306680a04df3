#include "engine/graph/KivProcessingManager.h"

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

void KivProcessingManager::init2() {}

bool KivProcessingManager::canStartNewGesture() const {
    if (disabled_ || toolGesture_ || controlGesture_ || displaying_ || canvasMoving_) return false;
    return !processing_;
}

bool KivProcessingManager::canDisplay() const { return !displaying_ && !processing_ && !blockRefreshing_; }
