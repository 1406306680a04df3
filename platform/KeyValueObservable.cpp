/*
 * Keeps a list of registrations and calls the matching ones in the order they were added,
 * synchronously inside didChangeValueForKey(). The list has no lock, so callers must not register,
 * remove or announce on different threads at once.
 */
#include "platform/KeyValueObservable.h"

#include <algorithm>

const QString KeyValueObservable::ChangeKindKey = QStringLiteral("kind");
const QString KeyValueObservable::ChangeNewKey = QStringLiteral("new");
const QString KeyValueObservable::ChangeOldKey = QStringLiteral("old");

void KeyValueObservable::addObserver(const void* observer, const QString& keyPath, int options, Action action) {
    if (!action) return;
    registrations_.push_back(std::make_shared<Registration>(Registration{observer, keyPath, options, std::move(action)}));
}

void KeyValueObservable::removeObserver(const void* observer, const QString& keyPath) {
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer || r->keyPath != keyPath) return false;
        // A delivery under way holds its own pointer to this record, so erasing it from the list
        // would not stop the call.
        r->removed = true;
        return true;
    });
}

void KeyValueObservable::didChangeValueForKey(const QString& keyPath, const QVariant& oldValue,
                                              const QVariant& newValue) {
    // Actions may add or remove observers, which would invalidate iterators into the list; a copy
    // is walked instead, and an observer added meanwhile first hears the next change.
    std::vector<std::shared_ptr<Registration>> matching;
    std::copy_if(registrations_.begin(), registrations_.end(), std::back_inserter(matching),
                 [&](const std::shared_ptr<Registration>& r) { return r->keyPath == keyPath; });
    for (const auto& r : matching) {
        if (r->removed) continue;
        QVariantMap change{{ChangeKindKey, ChangeKindSetting}};
        if (r->options & OptionNew) change.insert(ChangeNewKey, newValue);
        if (r->options & OptionOld) change.insert(ChangeOldKey, oldValue);
        r->action(change);
    }
}
