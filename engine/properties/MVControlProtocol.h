#pragma once

#include <QString>

#include <memory>
#include <optional>

class KivProperties;
class KivProperty;

// What an object control is bound to: a named object slot of a property set.
struct KivObjectBinding {
    QString objectName;
    std::shared_ptr<KivProperties> properties;
};

// Adopted by every property-bound control and cell. The controls themselves
// live in the application; the property set only finds and configures them.
class MVControlProtocol {
public:
    virtual ~MVControlProtocol() = default;

    // Binds the control to a property.
    virtual void configureFromProperty(const std::shared_ptr<KivProperty>& property) { (void)property; }
    // Binds an object control to a slot.
    virtual void configureFromProperty(const KivObjectBinding& binding) { (void)binding; }
    // Binds a control that shows two properties to its second one.
    virtual void configureFromProperty2(const std::shared_ptr<KivProperty>& property) { (void)property; }
    // The keys the control shows, from the panel's layout; none when it names none.
    virtual std::optional<QString> propertyName() const { return std::nullopt; }
    virtual std::optional<QString> property2Name() const { return std::nullopt; }
    // Drops the binding.
    virtual void unconfigure() {}
};
