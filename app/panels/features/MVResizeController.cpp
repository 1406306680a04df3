/*
 * Builds the shared size rows and then reacts to changes of the bound property set. configure()
 * adds the rows, lets the subclass add its own and registers for value notifications. From then on
 * a unit change goes to the rows and another key to the subclass's lengthChanged(), after which
 * the pixel label is rewritten. Subclasses write corrected lengths back through
 * setLengthInPixels(), which converts to the unit the field shows.
 */
#include "app/panels/features/MVResizeController.h"

#include "app/panels/features/MVFeatureRows.h"
#include "engine/document/KivFeaturable.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivStorageManager.h"
#include "platform/NotificationCenter.h"

#include <QFormLayout>
#include <QLabel>

#include <cmath>

namespace {

const QString kWidth = QStringLiteral("width");
const QString kHeight = QStringLiteral("height");
const QString kUnits = QStringLiteral("units");
const QString kKeyboardUnit = QStringLiteral("iosKeyboardUnit");

}  // namespace

MVResizeController::MVResizeController(QWidget* parent) : MVFeatureController(parent) {}

MVResizeController::~MVResizeController() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVResizeController::configure() {
    MVFeatureController::configure();
    if (!boundProperties()) return;
    rows().addNumberRow(kWidth);
    rows().addNumberRow(kHeight);
    // The list stops at KivUnitPoint, the highest unit changeUnit() accepts.
    rows().addChoiceRow(kUnits, KivOptionLists::units(), KivUnitPoint);
    sizeInPixelLabel_ = new QLabel(this);
    sizeInPixelLabel_->setObjectName(QStringLiteral("sizeInPixelLabel"));
    rowsLayout()->addRow(QStringLiteral("Size"), sizeInPixelLabel_);
    addRows();
    // No sender is named, so changes in other property sets can arrive too; propertyValueChanged()
    // drops them by comparing the set.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivProperty::ValueChangedNotification, nullptr,
        [this](const Notification& notification) { propertyValueChanged(notification); },
        std::weak_ptr<const void>(alive_));
    // The label is still empty here and would stay so until the first change.
    refreshSizeInPixel();
}

double MVResizeController::maxImagePixels() {
    return static_cast<double>(KivStorageManager::sharedInstance().maxImagePixels());
}

void MVResizeController::propertyValueChanged(const Notification& notification) {
    const KivProperty* property = notification.senderAs<KivProperty>();
    const auto properties = boundProperties();
    if (!property || !properties || property->properties() != properties) return;
    const QString& key = property->propertiesKey();
    if (key == kKeyboardUnit || key == kUnits) changeUnit(properties->integerForKey(key));
    else lengthChanged(key);
    refreshSizeInPixel();
}

void MVResizeController::changeUnit(int unit) {
    // The number is cast to KivUnit below, so one outside the range is dropped and the rows keep
    // their unit.
    if (unit < KivUnitPixel || unit > KivUnitPoint) return;
    rows().changeUnit(kWidth, static_cast<KivUnit>(unit));
    rows().changeUnit(kHeight, static_cast<KivUnit>(unit));
}

void MVResizeController::setLengthInPixels(const QString& key, double pixels, bool roundDown) {
    const auto properties = boundProperties();
    const auto property = properties ? properties->propertyForKey(key) : nullptr;
    if (!property) return;
    const KivUnit unit = property->displayUnit();
    double shown = property->convertValue(pixels, KivUnitPixel, unit);
    if (roundDown) {
        // Down to what the field shows, so the stored size is no larger than asked.
        const double scale = std::pow(10.0, property->decimalPlacesForUnit(unit));
        // With two decimals 12.347 becomes 1234.7, then 1234, then 12.34. The 1e-6 keeps a product
        // that lands a hair under a whole number, such as 1233.9999999, from losing a full step.
        shown = std::floor(shown * scale + 1e-6) / scale;
    }
    properties->setFloat(static_cast<float>(shown), key);
}

void MVResizeController::refreshSizeInPixel() {
    const auto properties = boundProperties();
    if (!properties || !sizeInPixelLabel_) return;
    sizeInPixelLabel_->setText(QStringLiteral("%1 x %2 px")
                                   .arg(properties->integerPixelsForKey(kWidth))
                                   .arg(properties->integerPixelsForKey(kHeight)));
}
