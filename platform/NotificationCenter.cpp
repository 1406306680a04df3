/*
 * Stores registrations in order behind a mutex and calls the matching ones on the posting thread.
 * postNotification() first drops registrations whose lifetime has expired, then copies pointers to
 * the matches and calls them with the mutex released. A removal takes the registration off the
 * list and also sets its removed flag, which is how a delivery already working from its copy
 * learns of it. The default centre is a shared instance under a mutex of its own, made on first
 * use.
 */
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace {

std::mutex defaultCenterMutex;
std::shared_ptr<NotificationCenter> defaultCenterInstance;

}  // namespace

std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    std::lock_guard<std::mutex> lock(defaultCenterMutex);
    if (!defaultCenterInstance) defaultCenterInstance = std::make_shared<NotificationCenter>();
    return defaultCenterInstance;
}

void NotificationCenter::resetDefaultCenter() {
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the old centre and its actions go without the mutex held.
    std::shared_ptr<NotificationCenter> old;
    std::lock_guard<std::mutex> lock(defaultCenterMutex);
    old.swap(defaultCenterInstance);
}

void NotificationCenter::addObserver(const void* observer, const QString& name, const void* sender, Action action,
                                     std::weak_ptr<const void> lifetime) {
    if (!action) return;
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->sender = sender;
    registration->action = std::move(action);
    // An empty weak pointer and an expired one look alike; remember whether one was given.
    const std::weak_ptr<const void> none;
    registration->hasLifetime = lifetime.owner_before(none) || none.owner_before(lifetime);
    registration->lifetime = std::move(lifetime);
    std::lock_guard<std::mutex> lock(mutex_);
    registrations_.push_back(std::move(registration));
}

// `match` runs with mutex_ held, so it must not call back into the centre; the mutex is not
// recursive.
void NotificationCenter::removeMatching(const std::function<bool(const Registration&)>& match) {
    std::vector<std::shared_ptr<Registration>> dropped;  // actions are destroyed outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    // The stable form keeps the remaining registrations in the order they were added, which is the
    // order of delivery.
    auto keep = std::stable_partition(registrations_.begin(), registrations_.end(),
                                      [&](const std::shared_ptr<Registration>& r) { return !match(*r); });
    for (auto it = keep; it != registrations_.end(); ++it) {
        (*it)->removed = true;
        dropped.push_back(std::move(*it));
    }
    registrations_.erase(keep, registrations_.end());
}

void NotificationCenter::removeObserver(const void* observer) {
    removeMatching([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const QString& name, const void* sender) {
    removeMatching([&](const Registration& r) {
        // An empty name or null sender widens the removal. With a sender given, a registration
        // made for any sender (null) does not match and stays.
        return r.observer == observer && (name.isEmpty() || r.name == name) && (!sender || r.sender == sender);
    });
}

void NotificationCenter::postNotification(const Notification& notification) {
    // Shared pointers keep each registration alive through the delivery even if an action removes
    // it, and actions that add observers do not disturb this loop.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Registrations whose observer has gone are dropped here.
        std::erase_if(registrations_, [](const std::shared_ptr<Registration>& r) {
            if (!r->hasLifetime || !r->lifetime.expired()) return false;
            r->removed = true;
            return true;
        });
        for (const auto& r : registrations_) {
            if (!r->name.isEmpty() && r->name != notification.name()) continue;
            if (r->sender && r->sender != notification.sender()) continue;
            matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        bool removed;
        {
            // Checked again before each call, because an earlier action may have removed this
            // registration or released its observer. The lock ends before the action runs, so the
            // action may add, remove or post itself.
            std::lock_guard<std::mutex> lock(mutex_);
            removed = r->removed || (r->hasLifetime && r->lifetime.expired());
        }
        if (!removed) r->action(notification);
    }
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_.size();
}
