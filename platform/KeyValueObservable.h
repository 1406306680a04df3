#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// Key-value observation made explicit: an observable object announces each
// change of an observed key with didChangeValueForKey(), and observers
// registered for that key receive a change dictionary at once, on the thread
// that announced it. The dictionary holds "kind" (1, a setting) and, when the
// observer asked for them, "new" and "old".
//
// Registrations removed during a delivery are not called afterwards.
class KeyValueObservable {
public:
    static const QString ChangeKindKey;  // "kind"
    static const QString ChangeNewKey;   // "new"
    static const QString ChangeOldKey;   // "old"
    static constexpr int ChangeKindSetting = 1;
    enum Options { OptionNew = 0x01, OptionOld = 0x02 };

    using Action = std::function<void(const QVariantMap& change)>;

    // Registers `action` for changes of `keyPath` under the identity `observer`.
    void addObserver(const void* observer, const QString& keyPath, int options, Action action);
    // Removes the registrations of `observer` for `keyPath`.
    void removeObserver(const void* observer, const QString& keyPath);
    std::size_t observerCount() const { return registrations_.size(); }

    // Announces that the value of `keyPath` changed from `oldValue` to `newValue`.
    void didChangeValueForKey(const QString& keyPath, const QVariant& oldValue, const QVariant& newValue);

protected:
    KeyValueObservable() = default;
    KeyValueObservable(const KeyValueObservable&) {}  // copies have no observers
    KeyValueObservable& operator=(const KeyValueObservable&) { return *this; }
    ~KeyValueObservable() = default;

private:
    struct Registration {
        const void* observer;
        QString keyPath;
        int options;
        Action action;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Registration>> registrations_;
};
