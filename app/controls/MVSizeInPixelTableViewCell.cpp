/*
 * Keeps a row's detail text in step with a property set. Configuring stores the set and fills the
 * text; after that each value-changed notification is checked against the three properties that
 * can alter the result. Until a set is given, both paths do nothing.
 */
#include "app/controls/MVSizeInPixelTableViewCell.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"

#include <QLabel>

MVSizeInPixelTableViewCell::MVSizeInPixelTableViewCell(const QString& title, QWidget* parent)
    : MVTableViewCell(parent) {
    textLabel()->setText(title);
    detailTextLabel();
    setSelectionHighlight(false);
    // The notification is requested by name alone, so changes of unrelated properties arrive too
    // and are sorted out by sender in the handler.
    observer_ = KivObserver::observeNotification(KivProperty::ValueChangedNotification, this,
                                                 &MVSizeInPixelTableViewCell::propertyValueChanged);
}

MVSizeInPixelTableViewCell::~MVSizeInPixelTableViewCell() {
    if (observer_) observer_->cleanup();
}

void MVSizeInPixelTableViewCell::configureFromProperties(const std::shared_ptr<KivProperties>& properties) {
    properties_ = properties;
    updateSize();
}

void MVSizeInPixelTableViewCell::updateSize() {
    if (!properties_) return;
    detailTextLabel()->setText(QStringLiteral("%1 x %2")
                                   .arg(properties_->integerPixelsForKey(QStringLiteral("width")))
                                   .arg(properties_->integerPixelsForKey(QStringLiteral("height"))));
}

void MVSizeInPixelTableViewCell::propertyValueChanged(const Notification& notification) {
    if (!properties_) return;
    for (const char* key : {"width", "height", "resolution"}) {
        // Looked up afresh each time, so the comparison uses the property the set holds now.
        const auto property = properties_->propertyForKey(QLatin1String(key));
        if (property && notification.sender() == property.get()) return updateSize();
    }
}
