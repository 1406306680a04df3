#pragma once

#include "platform/KeyValueObservable.h"
#include "platform/NotificationCenter.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <typeindex>

// One observation held as an object: either a key-value observation of one key
// path of one object, or a registration of a target for one named notification
// on a notification centre. The owner keeps the observer in a field; the
// observation ends with cleanup() or with the observer's destruction.
//
// A notification observation registers the target itself with the centre, so
// two observers for the same target, name and sender share one registration:
// creating the second replaces the first's, and cleaning up either removes it.
class KivObserver {
public:
    using Selector = std::function<void(const Notification&)>;
    using ChangeSelector = std::function<void(const QVariantMap& change)>;

    // Key-value observation of `keyPath` of `object`, calling `selector` on
    // `target` with the change dictionary. Null when `object` is null.
    template <class T>
    static std::shared_ptr<KivObserver> observeObject(const std::shared_ptr<KeyValueObservable>& object,
                                                      const QString& keyPath, T* target,
                                                      void (T::*selector)(const QVariantMap&), int options = 0) {
        return initWithObject(object, keyPath, target, typeid(T), bindChange(target, selector), options);
    }

    // Observation of `name` from any sender on the default centre.
    template <class T>
    static std::shared_ptr<KivObserver> observeNotification(const QString& name, T* target,
                                                            void (T::*selector)(const Notification&)) {
        return observeNotification(name, target, selector, nullptr, NotificationCenter::defaultCenter());
    }
    // Observation of `name` from `object` only, on the default centre.
    template <class T>
    static std::shared_ptr<KivObserver> observeNotification(const QString& name, T* target, const void* object,
                                                            void (T::*selector)(const Notification&)) {
        return observeNotification(name, target, selector, object, NotificationCenter::defaultCenter());
    }
    // Observation of `name` from any sender on the centre of the document that
    // is active now; registers nothing when no document is active.
    template <class T>
    static std::shared_ptr<KivObserver> observeNotificationForActiveDoc(const QString& name, T* target,
                                                                        void (T::*selector)(const Notification&)) {
        return observeNotification(name, target, selector, nullptr, activeCenter());
    }
    // The general form: `object` null means any sender; a null centre registers nothing.
    template <class T>
    static std::shared_ptr<KivObserver> observeNotification(const QString& name, T* target,
                                                            void (T::*selector)(const Notification&),
                                                            const void* object,
                                                            std::shared_ptr<NotificationCenter> center) {
        return initWithNotification(name, target, typeid(T), bindNotification(target, selector), object,
                                    std::move(center));
    }

    static std::shared_ptr<KivObserver> initWithObject(const std::shared_ptr<KeyValueObservable>& object,
                                                       const QString& keyPath, const void* target,
                                                       std::type_index targetClass, ChangeSelector selector,
                                                       int options);
    static std::shared_ptr<KivObserver> initWithNotification(const QString& name, const void* target,
                                                             std::type_index targetClass, Selector selector,
                                                             const void* object,
                                                             std::shared_ptr<NotificationCenter> center);

    // The centre of the active document, as the document controller provides
    // it; null when no document is active or no provider is installed.
    static std::shared_ptr<NotificationCenter> activeCenter();
    static void setActiveCenterProvider(std::function<std::shared_ptr<NotificationCenter>()> provider);

    ~KivObserver();
    KivObserver(const KivObserver&) = delete;
    KivObserver& operator=(const KivObserver&) = delete;

    // Ends the observation; later calls do nothing.
    void cleanup();
    // Calls the target with a key-value change dictionary.
    void didChange(const QVariantMap& change);

    bool isCleanedUp() const { return cleanedUp_; }
    const void* target() const { return target_; }
    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return notificationCenter_; }
    // The observed object of a key-value observation (null once it has gone).
    std::shared_ptr<KeyValueObservable> observedObject() const { return observedObject_.lock(); }
    // The sender filter of a notification observation (null: any sender).
    const void* observedSender() const { return observedSender_; }
    std::type_index targetClass() const { return targetClass_; }
    const QString& keyPath() const { return keyPath_; }
    const QString& notifName() const { return notifName_; }

private:
    KivObserver(const void* target, std::type_index targetClass) : target_(target), targetClass_(targetClass) {}

    template <class T>
    static Selector bindNotification(T* target, void (T::*selector)(const Notification&)) {
        return [target, selector](const Notification& n) { (target->*selector)(n); };
    }
    template <class T>
    static ChangeSelector bindChange(T* target, void (T::*selector)(const QVariantMap&)) {
        return [target, selector](const QVariantMap& change) { (target->*selector)(change); };
    }

    bool cleanedUp_ = false;
    bool keyValue_ = false;
    const void* target_;
    Selector selector_;
    ChangeSelector changeSelector_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    std::weak_ptr<KeyValueObservable> observedObject_;
    const void* observedSender_ = nullptr;
    std::type_index targetClass_;
    QString keyPath_;
    QString notifName_;
};
