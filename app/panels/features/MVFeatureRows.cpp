/*
 * Ties number, choice and switch controls to the entries of a property set, in both directions.
 * Each add method makes a control, connects its change to a write into the set and records a row.
 * When a property of the same set reports a new value, the rows are refreshed, so a field shows
 * what the property kept, not what was typed. The set should be given before rows are added, as a
 * row's title is looked up only when it is made.
 */
#include "app/panels/features/MVFeatureRows.h"

#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QWidget>

namespace {

// A spin box allows only 0 to 99.99 by default and would cut larger numbers off before the
// property could judge them.
constexpr double kTypedLimit = 1e9;

}  // namespace

MVFeatureRows::MVFeatureRows(QFormLayout* layout) : layout_(layout) {
    NotificationCenter::defaultCenter()->addObserver(
        this, KivProperty::ValueChangedNotification, nullptr,
        [this](const Notification& notification) { propertyValueChanged(notification); },
        std::weak_ptr<const void>(alive_));
}

// The observer's callback captures this object, so it has to be taken out before the object goes.
MVFeatureRows::~MVFeatureRows() { NotificationCenter::defaultCenter()->removeObserver(this); }

void MVFeatureRows::setProperties(std::shared_ptr<KivProperties> properties) {
    properties_ = std::move(properties);
    refresh();
}

QString MVFeatureRows::titleForKey(const QString& key) const {
    const auto property = properties_ ? properties_->propertyForKey(key) : nullptr;
    // Without a set, or without a property for the key, the key itself becomes the label.
    return property ? property->title() : key;
}

QDoubleSpinBox* MVFeatureRows::addNumberRow(const QString& key) {
    auto* field = new QDoubleSpinBox(layout_->parentWidget());
    field->setObjectName(key + QStringLiteral("Field"));
    // With tracking off, the value is reported once typing is finished. Otherwise typing 120 would
    // store 1, then 12, then 120, and each refresh would rewrite the field under the user's hands.
    field->setKeyboardTracking(false);
    layout_->addRow(titleForKey(key), field);
    connect(field, &QDoubleSpinBox::valueChanged, this, [this, key](double shown) {
        const auto property = properties_ ? properties_->propertyForKey(key) : nullptr;
        // The field shows the number after conversion, so it is converted back before storing;
        // refreshRow goes the opposite way.
        if (property) properties_->setFloat(property->valueBeforeConversionFactor(static_cast<float>(shown)), key);
    });
    rows_.push_back({key, field, nullptr, nullptr});
    refreshRow(rows_.back());
    return field;
}

QComboBox* MVFeatureRows::addChoiceRow(const QString& key, const KivOptionList& list, int lastNumber) {
    auto* box = new QComboBox(layout_->parentWidget());
    box->setObjectName(key + QStringLiteral("Field"));
    for (const KivOptionRow& row : list.rows) {
        if (row.isSeparator()) box->insertSeparator(box->count());
        else if (lastNumber < 0 || row.number <= lastNumber) box->addItem(row.name, row.number);
    }
    layout_->addRow(titleForKey(key), box);
    // Connected only after the box is filled, because adding the first item to an empty box makes
    // it current, and that would overwrite the stored choice.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, key](int index) {
        // Index -1 means that nothing is selected, so there is no number to store.
        if (properties_ && index >= 0) properties_->setInteger(box->itemData(index).toInt(), key);
    });
    rows_.push_back({key, nullptr, box, nullptr});
    refreshRow(rows_.back());
    return box;
}

QCheckBox* MVFeatureRows::addSwitchRow(const QString& key) {
    auto* check = new QCheckBox(layout_->parentWidget());
    check->setObjectName(key + QStringLiteral("Field"));
    layout_->addRow(titleForKey(key), check);
    connect(check, &QCheckBox::toggled, this, [this, key](bool on) {
        if (properties_) properties_->setBool(on, key);
    });
    rows_.push_back({key, nullptr, nullptr, check});
    refreshRow(rows_.back());
    return check;
}

void MVFeatureRows::changeUnit(const QString& key, KivUnit unit) {
    const auto property = properties_ ? properties_->propertyForKey(key) : nullptr;
    if (!property || property->displayUnit() == unit) return;
    // The value is read in the unit it was kept in and stored again in the new one.
    const float value = property->value();
    properties_->setDisplayUnit(unit, key);
    properties_->setFloat(value, key);
    properties_->setDefaultUnit(unit, key);
    refresh();
}

void MVFeatureRows::refresh() {
    for (const Row& row : rows_) refreshRow(row);
}

void MVFeatureRows::refreshRow(const Row& row) {
    const auto property = properties_ ? properties_->propertyForKey(row.key) : nullptr;
    if (!property) return;
    if (row.number) {
        // Setting decimals and range can already round or clamp the number still shown. Unblocked,
        // the field would send that number to the set before the property's own value is read
        // below.
        const QSignalBlocker blocker(row.number);
        const KivUnit unit = property->displayUnit();
        row.number->setDecimals(property->decimalPlacesForUnit(unit));
        // Any number may be typed: the property keeps it within its limits and the field shows what was kept.
        row.number->setRange(-kTypedLimit, kTypedLimit);
        const bool length = property->unitType() != KivUnitTypeNoConversion;
        row.number->setSuffix(length ? QLatin1Char(' ') + property->abbreviationForUnit(unit) : QString());
        row.number->setValue(property->valueAfterConversionFactor(property->value()));
    } else if (row.choice) {
        const QSignalBlocker blocker(row.choice);
        // Looked up by option number, since separators and left-out options make index and number
        // differ. A number that is not in the box gives -1, which clears the selection without
        // storing anything.
        row.choice->setCurrentIndex(row.choice->findData(static_cast<int>(property->value())));
    } else if (row.check) {
        const QSignalBlocker blocker(row.check);
        row.check->setChecked(property->value() != 0.0f);
    }
}

// Takes over text that is still being edited: with keyboard tracking off, a field would otherwise
// report it only on Return or on losing the focus, and the feature would run with the old value.
void MVFeatureRows::commitTypedText() {
    for (const Row& row : rows_)
        if (row.number) row.number->interpretText();
}

void MVFeatureRows::propertyValueChanged(const Notification& notification) {
    const KivProperty* property = notification.senderAs<KivProperty>();
    // Changes in other property sets are ignored; a change in this one refreshes all rows, not
    // just the row of the property that sent it.
    if (property && properties_ && property->properties() == properties_) refresh();
}
