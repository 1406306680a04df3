#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KivObserver;
class KivProperties;
class KivProperty;
class Notification;

// What every property-bound control keeps and does by the binding contract:
// the key it binds (from the panel's layout), the bound property (held
// strongly), and its observation of the property notifications on the default
// centre, from any sender but acted on only for the bound property itself,
// compared by identity. Binding again replaces the observations, so a control
// bound any number of times is registered once.
//
// Writes never assign the property: they go through its owning property set
// and key, so the owner is told (and records undo), the value is converted,
// rounded and clamped, and the change is announced. The controls that change a
// value by a gesture (slider, stepper, segmented control) write inside the
// processing manager's control-gesture mark. An unbound control, or one whose
// property's set has gone, writes nothing. Main thread only.
class MVPropertyBinding {
public:
    using Handler = std::function<void()>;
    using Write = std::function<void(KivProperties& properties, const QString& key)>;

    // `valueChanged` runs when the bound property's value changed elsewhere;
    // `rangeChanged`, when given, when its maximum changed (only then is that
    // notification observed); `anyValueChanged`, when given, on every
    // property's value change, before `valueChanged`.
    explicit MVPropertyBinding(Handler valueChanged, Handler rangeChanged = {}, Handler anyValueChanged = {});
    ~MVPropertyBinding();
    MVPropertyBinding(const MVPropertyBinding&) = delete;
    MVPropertyBinding& operator=(const MVPropertyBinding&) = delete;

    const std::optional<QString>& propertyName() const { return propertyName_; }
    void setPropertyName(const std::optional<QString>& name) { propertyName_ = name; }

    const std::shared_ptr<KivProperty>& property() const { return property_; }
    bool isBound() const { return property_ != nullptr; }
    bool isBoundTo(const std::shared_ptr<KivProperty>& property) const { return property && property == property_; }
    // The bound property's key in its set; empty when unbound.
    QString propertyKey() const;
    // The set that owns the bound property; null when unbound or when the set has gone.
    std::shared_ptr<KivProperties> container() const;

    // Stores `property` (null is ignored) and observes its notifications afresh.
    void bind(const std::shared_ptr<KivProperty>& property);
    // Drops the property and the observations.
    void unbind();

    // Calls `write` with the owning set and the key; false (and nothing called)
    // when there is nothing to write to.
    bool write(const Write& write) const;
    // The same between controlGestureStartedOrContinued and controlGestureEnded
    // of the shared processing manager.
    bool writeInControlGesture(const Write& write) const;

    // Whether the notification is about the bound property.
    bool isAboutBoundProperty(const Notification& notification) const;

private:
    void propertyValueChanged(const Notification& notification);
    void propertyMaximumValueChanged(const Notification& notification);
    void stopObserving();

    std::optional<QString> propertyName_;
    std::shared_ptr<KivProperty> property_;
    Handler valueChanged_;
    Handler rangeChanged_;
    Handler anyValueChanged_;
    std::shared_ptr<KivObserver> valueObserver_;
    std::shared_ptr<KivObserver> maximumObserver_;
};
