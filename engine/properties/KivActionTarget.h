#pragma once

#include <QString>

// An object whose actions buttons can trigger by name, standing in for a
// target and a selector looked up by name.
class KivActionTarget {
public:
    virtual ~KivActionTarget() = default;
    virtual void performAction(const QString& actionName) = 0;
};
