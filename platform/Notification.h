#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <typeinfo>

// One posted notification: a name, the object that posted it (its sender, or
// none), an optional object value (notifications whose object is a dictionary
// carry it here) and a user-info dictionary.
class Notification {
public:
    explicit Notification(QString name, QVariant object = {}, QVariantMap userInfo = {})
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

    // A notification about `sender`; observers registered for that sender receive it.
    template <class T>
    Notification(QString name, T* sender, QVariantMap userInfo = {})
        : name_(std::move(name)), userInfo_(std::move(userInfo)), sender_(sender),
          senderType_(sender ? &typeid(T) : nullptr) {}

    const QString& name() const { return name_; }
    const QVariant& object() const { return object_; }
    const QVariantMap& userInfo() const { return userInfo_; }

    // The sender's identity, for comparisons and sender filters; null when none.
    const void* sender() const { return sender_; }

    // The sender as the type it was posted as; null when there is no sender or it
    // was posted as another type.
    template <class T>
    T* senderAs() const {
        if (!sender_ || *senderType_ != typeid(T)) return nullptr;
        return static_cast<T*>(const_cast<void*>(sender_));
    }

private:
    QString name_;
    QVariant object_;
    QVariantMap userInfo_;
    const void* sender_ = nullptr;
    const std::type_info* senderType_ = nullptr;
};
