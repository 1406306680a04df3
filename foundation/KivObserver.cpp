/*
 * Ties a callback to one key path or one named notification and takes the registration back when
 * cleanup() or the destructor runs. The keyValue_ flag, set when the observer is made, decides
 * which of the two kinds of registration is undone. A separate, mutex-guarded provider supplies
 * the active document's centre.
 */
#include "foundation/KivObserver.h"

#include <mutex>

namespace {

std::mutex providerMutex;
std::function<std::shared_ptr<NotificationCenter>()> activeCenterProvider;

}  // namespace

std::shared_ptr<NotificationCenter> KivObserver::activeCenter() {
    std::function<std::shared_ptr<NotificationCenter>()> provider;
    {
        std::lock_guard<std::mutex> lock(providerMutex);
        // The provider is copied out and called after the lock is released, so it may itself call
        // setActiveCenterProvider() without deadlocking.
        provider = activeCenterProvider;
    }
    return provider ? provider() : nullptr;
}

void KivObserver::setActiveCenterProvider(std::function<std::shared_ptr<NotificationCenter>()> provider) {
    std::lock_guard<std::mutex> lock(providerMutex);
    activeCenterProvider = std::move(provider);
}

std::shared_ptr<KivObserver> KivObserver::initWithObject(const std::shared_ptr<KeyValueObservable>& object,
                                                         const QString& keyPath, const void* target,
                                                         std::type_index targetClass, ChangeSelector selector,
                                                         int options) {
    if (!object) return nullptr;
    std::shared_ptr<KivObserver> observer(new KivObserver(target, targetClass));
    observer->changeSelector_ = std::move(selector);
    observer->observedObject_ = object;
    observer->keyPath_ = keyPath;
    observer->keyValue_ = true;
    // The observer is its own registration identity; it removes it before it goes.
    KivObserver* raw = observer.get();
    // The callback holds a plain pointer, since a shared one could keep the observer alive through
    // its own registration. The fields are filled in before this call so that a change delivered
    // during it already finds its selector.
    object->addObserver(raw, keyPath, options, [raw](const QVariantMap& change) { raw->didChange(change); });
    return observer;
}

std::shared_ptr<KivObserver> KivObserver::initWithNotification(const QString& name, const void* target,
                                                               std::type_index targetClass, Selector selector,
                                                               const void* object,
                                                               std::shared_ptr<NotificationCenter> center) {
    std::shared_ptr<KivObserver> observer(new KivObserver(target, targetClass));
    observer->selector_ = selector;
    observer->observedSender_ = object;
    observer->notifName_ = name;
    observer->notificationCenter_ = std::move(center);
    if (observer->notificationCenter_) {
        observer->notificationCenter_->removeObserver(target, name, object);
        observer->notificationCenter_->addObserver(target, name, object, std::move(selector));
    }
    return observer;
}

KivObserver::~KivObserver() { cleanup(); }

// The flag is set first, so a nested call during the removal returns at once; target_ is cleared
// last because the notification branch still needs it as its key.
void KivObserver::cleanup() {
    if (cleanedUp_) return;
    cleanedUp_ = true;
    if (keyValue_) {
        if (const std::shared_ptr<KeyValueObservable> object = observedObject_.lock())
            object->removeObserver(this, keyPath_);
    } else if (notificationCenter_) {
        notificationCenter_->removeObserver(target_, notifName_, observedSender_);
    }
    target_ = nullptr;
}

void KivObserver::didChange(const QVariantMap& change) {
    if (!cleanedUp_ && changeSelector_) changeSelector_(change);
}
