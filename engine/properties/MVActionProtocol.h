#pragma once

#include <QString>

#include <memory>
#include <optional>

class KivActionTarget;

// Adopted by action buttons and action cells.
class MVActionProtocol {
public:
    virtual ~MVActionProtocol() = default;

    // The action's name set in the panel's layout; none when it names none.
    virtual std::optional<QString> actionName() const = 0;
    // Makes the control send `action` to `target` when used.
    virtual void configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& target) = 0;
};
