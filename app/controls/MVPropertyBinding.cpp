/*
 * Links a control to one property in both directions. bind() stores the property and registers for
 * change notifications from any sender; the two private handlers filter them by sender and run the
 * owner's callbacks. Writes go the other way, handing the caller's function the set that owns the
 * property and the property's key. The registrations and the property are held until the binding
 * is replaced, dropped or destroyed.
 */
#include "app/controls/MVPropertyBinding.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"

MVPropertyBinding::MVPropertyBinding(Handler valueChanged, Handler rangeChanged, Handler anyValueChanged)
    : valueChanged_(std::move(valueChanged)), rangeChanged_(std::move(rangeChanged)),
      anyValueChanged_(std::move(anyValueChanged)) {}

// The observers are registered with this object as their target, so they must be cleaned up before
// its members go.
MVPropertyBinding::~MVPropertyBinding() { stopObserving(); }

QString MVPropertyBinding::propertyKey() const { return property_ ? property_->propertiesKey() : QString(); }

std::shared_ptr<KivProperties> MVPropertyBinding::container() const {
    return property_ ? property_->properties() : nullptr;
}

void MVPropertyBinding::bind(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    property_ = property;
    // An observer's cleanup removes every registration of this target under its
    // name, so the old ones go before the new ones are made.
    stopObserving();
    valueObserver_ = KivObserver::observeNotification(KivProperty::ValueChangedNotification, this,
                                                      &MVPropertyBinding::propertyValueChanged);
    if (rangeChanged_)
        maximumObserver_ = KivObserver::observeNotification(KivProperty::MaximumValueChangedNotification, this,
                                                            &MVPropertyBinding::propertyMaximumValueChanged);
}

void MVPropertyBinding::unbind() {
    stopObserving();
    property_.reset();
}

void MVPropertyBinding::stopObserving() {
    if (valueObserver_) valueObserver_->cleanup();
    if (maximumObserver_) maximumObserver_->cleanup();
    valueObserver_.reset();
    maximumObserver_.reset();
}

bool MVPropertyBinding::write(const Write& write) const {
    // The local pointer keeps the set alive through the call, even if the write unbinds this
    // object.
    const auto properties = container();
    if (!properties || !write) return false;
    // The key is copied: what the write sets off may bind the control anew.
    const QString key = property_->propertiesKey();
    write(*properties, key);
    return true;
}

bool MVPropertyBinding::writeInControlGesture(const Write& write) const {
    const auto properties = container();
    if (!properties || !write) return false;
    // The owner's reaction and the notification's observers run inside the mark.
    KivProcessingManager& manager = KivProcessingManager::sharedInstance();
    const QString key = property_->propertiesKey();
    manager.controlGestureStartedOrContinued();
    write(*properties, key);
    manager.controlGestureEnded();
    return true;
}

bool MVPropertyBinding::isAboutBoundProperty(const Notification& notification) const {
    // The strong hold on the property keeps its address from being reused, so comparing pointers
    // is enough to identify it.
    return property_ && notification.sender() == property_.get();
}

void MVPropertyBinding::propertyValueChanged(const Notification& notification) {
    // This runs ahead of the sender test, so if it binds another property, the test below already
    // compares with the new one.
    if (anyValueChanged_) anyValueChanged_();
    if (isAboutBoundProperty(notification) && valueChanged_) valueChanged_();
}

void MVPropertyBinding::propertyMaximumValueChanged(const Notification& notification) {
    if (isAboutBoundProperty(notification) && rangeChanged_) rangeChanged_();
}
