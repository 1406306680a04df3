#pragma once

#include "platform/Notification.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Named notifications delivered to registered observers. There is one default
// centre for the process and any number of further centres (each open document
// has its own).
//
// Delivery is synchronous on the posting thread, in registration order. A
// registration names an observer (an identity used for removal), a
// notification name (empty: every name) and a sender (null: any sender).
// Observers are held weakly: a registration made with a shared observer ends
// when the observer goes away, and a registration made under a plain identity
// ends when its optional lifetime token expires or when it is removed.
// Registrations removed during a delivery are not called afterwards, also in the
// delivery that is running; registrations added during a delivery receive only
// later notifications.
class NotificationCenter {
public:
    using Action = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process's default centre.
    static std::shared_ptr<NotificationCenter> defaultCenter();
    // Replaces the default centre by a fresh one without registrations; for tests.
    static void resetDefaultCenter();

    // Registers `action` for `observer`, held weakly.
    template <class T>
    void addObserver(const std::shared_ptr<T>& observer, const QString& name, const void* sender,
                     std::function<void(T&, const Notification&)> action) {
        std::weak_ptr<T> weak = observer;
        addObserver(
            observer.get(), name, sender,
            [weak, action = std::move(action)](const Notification& notification) {
                if (const std::shared_ptr<T> strong = weak.lock()) action(*strong, notification);
            },
            std::weak_ptr<const void>(observer));
    }

    // Registers `action` under the plain identity `observer`. When `lifetime` is
    // given, the registration ends once it has expired.
    void addObserver(const void* observer, const QString& name, const void* sender, Action action,
                     std::weak_ptr<const void> lifetime = {});

    // Removes every registration of `observer`.
    void removeObserver(const void* observer);
    // Removes the registrations of `observer` for `name` (empty: any name) and
    // `sender` (null: any sender, also registrations made for one sender).
    void removeObserver(const void* observer, const QString& name, const void* sender = nullptr);

    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name) { postNotification(Notification(name)); }
    template <class T>
    void postNotificationName(const QString& name, T* sender, QVariantMap userInfo = {}) {
        postNotification(Notification(name, sender, std::move(userInfo)));
    }

    // How many registrations are in place (expired ones included until the next post).
    std::size_t observerCount() const;

private:
    struct Registration {
        const void* observer;
        QString name;
        const void* sender;
        Action action;
        std::weak_ptr<const void> lifetime;
        bool hasLifetime;
        bool removed = false;
    };

    void removeMatching(const std::function<bool(const Registration&)>& match);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};
