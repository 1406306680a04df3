#pragma once

#include <QString>

#include <optional>

class KivObjectAccessors;

// The owner of a property set: told before and after each change of one of its
// properties. The optional parts have empty defaults.
class KivPropertiesDelegate {
public:
    virtual ~KivPropertiesDelegate() = default;

    // The key of the property that changed, or none at the end of a multi-change.
    virtual void propertyChanged(const std::optional<QString>& key) = 0;
    // The key of the property about to change, or none at the end of a multi-change.
    virtual void propertyWillChange(const std::optional<QString>& key) { (void)key; }
    // Rebuilds the control pictures of the owner's properties (setControlImage).
    virtual void updateControlImages() {}
    // The owner's object accessors for the set's named object slots; none when it has no objects.
    virtual const KivObjectAccessors* objectAccessors() const { return nullptr; }
};
