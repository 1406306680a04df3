/*
 * Implements the shared behaviour of preset items: set-up, reading and writing as a dictionary,
 * copying, cached thumbnails and change reports. Set-up runs in commonInit once a shared pointer
 * owns the item, because the property set receives a weak reference to it as delegate. Later
 * changes to a property or the name set a flag, drop the cached thumbnails and, while the property
 * set has notifications enabled, post one notification. Reading and copying assign the name
 * directly and so bypass that path for it.
 */
#include "engine/properties/KivPresetItem.h"

#include "engine/properties/KivPresetManager.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivStringObject.h"

#include "platform/NotificationCenter.h"

#include <QUuid>

#include <atomic>
#include <cmath>
#include <stdexcept>

const QString KivPresetItem::DidChangeNotification = QStringLiteral("KivPresetItemDidChange");

namespace {

constexpr qint32 FirstIdentifier = 1000;
// Atomic, so items created on different threads still get different numbers: 1000, 1001 and so on.
std::atomic<qint32> nextIdentifier{FirstIdentifier};

}  // namespace

std::shared_ptr<KivPresetItem> KivPresetItem::init() {
    return make<KivPresetItem>();
}

std::shared_ptr<KivPresetItem> KivPresetItem::initWithDictionary(const QVariantMap& dictionary) {
    return itemClass().instantiateWithDictionary(dictionary);
}

const KivPresetItemClass& KivPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivPresetItem"), [] { return make<KivPresetItem>(); }, nullptr);
    return c;
}

void KivPresetItem::resetIdentifierCounter() {
    // Items still alive keep their numbers, so later items can repeat them.
    nextIdentifier = FirstIdentifier;
}

void KivPresetItem::commonInit() {
    setThumbnailSize(CGSizeMake(50, 50));
    setBigThumbnailSize(CGSizeMake(250, 50));
    // A name set before this point is kept. The quiet setter avoids a change report during set-up.
    if (name_.isEmpty()) setNameQuiet(QStringLiteral("Item"));
    identifier_ = nextIdentifier++;
    if (storeIdentifierInFile()) setStoredIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());

    // Registered before buildProperties, which adds "name" to the property set as a named object.
    // Capturing this is possible because the accessors are a member of the item. The setter goes
    // through setName, so a change made by way of the property set is reported too; an object that
    // is not a string clears the name.
    accessors_.addObject(
        QStringLiteral("name"),
        [this]() -> std::shared_ptr<Copying> { return std::make_shared<KivStringObject>(name_); },
        [this](const std::shared_ptr<Copying>& object) {
            const auto string = std::dynamic_pointer_cast<KivStringObject>(object);
            setName(string ? string->string : QString());
        });
    properties_ = KivProperties::properties();
    // Declaring properties and their defaults must not count as changes, so reports stay off until
    // the set is built.
    properties_->disableDelegateAndNotifications();
    buildProperties();
    properties_->enableDelegateAndNotifications();
    // The item owns the property set, so the way back is a weak reference; a strong one would form
    // a cycle and neither would be freed.
    properties_->setDelegate(weak_from_this());

    objectChanged_ = false;
    enabled_ = true;
}

void KivPresetItem::buildProperties() {
    properties_->addObjectNamed(QStringLiteral("name"), false);

    properties_->addProperty(keyboardUnitProperty(), QStringLiteral("iosKeyboardUnit"));
}

std::shared_ptr<KivProperty> KivPresetItem::keyboardUnitProperty() {
    // A new property on each call, so items do not share a unit value; the units container,
    // however, comes from the shared manager.
    const auto unit = KivProperty::property();
    unit->setTitle(QStringLiteral("ios Keyboard Unit"));
    unit->setMinimumValue(0);
    unit->setMaximumValueQuiet(7);
    unit->setConversionFactor(1);
    unit->setSave(false);
    unit->setDefaultValue(0);
    unit->setDataObj(KivPresetManager::sharedInstance()->unitsContainer());
    return unit;
}

void KivPresetItem::readDictionary(const QVariantMap& dictionary) {
    // Assigned directly so that loading does not report a rename. A missing key leaves the name
    // empty, and dictionaryValue then writes "Untitled".
    name_ = dictionary.value(QStringLiteral("name")).toString();
    enabled_ = true;
    // The returned count is added to the read losses, which a subclass can raise further for its
    // own keys.
    noteReadLoss(properties_->updateValuesFromDictionary(dictionary.value(QStringLiteral("properties")).toMap(), false,
                                                         QString(), true));
}

QVariantMap KivPresetItem::dictionaryValue() {
    // Writing can therefore rename the item itself, which is why this method is not const.
    if (name_.isEmpty()) setNameQuiet(QStringLiteral("Untitled"));
    QVariantMap dictionary{{QStringLiteral("properties"), properties_->dictionaryValue()},
                           {QStringLiteral("name"), name_}};
    if (const auto kind = typeName()) dictionary.insert(QStringLiteral("type"), *kind);
    if (storeIdentifierInFile() && !storedIdentifier_.isEmpty())
        dictionary.insert(QStringLiteral("identifier"), storedIdentifier_);
    return dictionary;
}

std::shared_ptr<Copying> KivPresetItem::copy() const {
    // Instantiating through presetClass gives the copy the subclass's type and its own set-up. The
    // position number, the cached thumbnails and the change flags are not carried over.
    std::shared_ptr<KivPresetItem> copy = presetClass().instantiate();
    if (!copy) return nullptr;
    copy->name_ = name_;
    copy->enabled_ = enabled_;
    copy->properties_->updateValuesFromProperties(*properties_, true);
    return copy;
}

std::shared_ptr<KivPresetItem> KivPresetItem::copyItem() const {
    return std::dynamic_pointer_cast<KivPresetItem>(copy());
}

qint64 KivPresetItem::type() const {
    throw std::logic_error(QStringLiteral("type: in %1").arg(className()).toStdString());
}

QString KivPresetItem::description() const {
    return QStringLiteral("%1 - %2").arg(className(), name_);
}

void KivPresetItem::setName(const QString& name) {
    // QString treats null and empty as equal, hence the null checks: a null name on either side
    // always goes through and is reported, while "" over "" does nothing.
    if (!name.isNull() && !name_.isNull() && name == name_) return;
    name_ = name;
    objectChanged(QStringLiteral("name"));
}

QString KivPresetItem::fixPhotoshopName(const QString& name) {
    QString fixed = name;
    if (fixed.contains(QStringLiteral("$$$/"))) {
        // "$$$/Brushes/Round=Soft Round" is first cut after its last slash to "Round=Soft Round",
        // then after its last equals sign to "Soft Round". Without an equals sign the last path
        // part is the result.
        fixed = fixed.mid(fixed.lastIndexOf(QLatin1Char('/')) + 1);
        fixed.remove(QChar(0));
        if (fixed.contains(QLatin1Char('='))) fixed = fixed.mid(fixed.lastIndexOf(QLatin1Char('=')) + 1);
        return fixed;
    }
    fixed.remove(QChar(0));
    return fixed;
}

// Thumbnails ------------------------------------------------------------------------------

QImage KivPresetItem::thumbnail() {
    // The optional separates "not rendered yet" from "rendered as a null image", so a kind that
    // shows nothing is not rendered again on every call.
    if (!thumbnail_) thumbnail_ = thumbnailWithSize(thumbnailSize_);
    return *thumbnail_;
}

QImage KivPresetItem::bigThumbnail() {
    if (!bigThumbnail_) bigThumbnail_ = bigThumbnailWithSize(bigThumbnailSize_);
    return *bigThumbnail_;
}

QImage KivPresetItem::thumbnailWithSize(CGSize) {
    return QImage();
}

QImage KivPresetItem::bigThumbnailWithSize(CGSize) {
    return QImage();
}

void KivPresetItem::setThumbnailSize(CGSize size) {
    // Rounded before comparing, so going from 50 to 50.4 keeps the cached image.
    const CGSize rounded = CGSizeMake(std::round(size.width), std::round(size.height));
    if (rounded == thumbnailSize_) return;
    thumbnailSize_ = rounded;
    invalidateThumbnail();
}

void KivPresetItem::setBigThumbnailSize(CGSize size) {
    const CGSize rounded = CGSizeMake(std::round(size.width), std::round(size.height));
    if (rounded == bigThumbnailSize_) return;
    bigThumbnailSize_ = rounded;
    invalidateBigThumbnail();
}

void KivPresetItem::invalidateThumbnails() {
    if (thumbnail_) invalidateThumbnail();
    if (bigThumbnail_) invalidateBigThumbnail();
}

void KivPresetItem::invalidateThumbnail() {
    thumbnail_.reset();
}

void KivPresetItem::invalidateBigThumbnail() {
    bigThumbnail_.reset();
}

// Change reports ------------------------------------------------------------------------------

void KivPresetItem::propertyChanged(const std::optional<QString>& key) {
    // Set before reportChange checks for notifications, so a change made while they are off still
    // counts as unsaved.
    propertyChanged_ = true;
    reportChange(PropertyChange, key.value_or(QString()));
}

void KivPresetItem::objectChanged(const QString& name) {
    objectChanged_ = true;
    reportChange(ObjectChange, name);
}

void KivPresetItem::reportChange(Change change, const QString& key) {
    // Dropped before posting, so an observer that asks for a thumbnail gets a newly rendered one.
    invalidateThumbnails();
    // The property set does not exist until commonInit creates it, so an earlier change is flagged
    // but not posted.
    if (!properties_ || !properties_->areNotificationsEnabled()) return;
    // The payload holds strong references, so the item and its property set outlive the delivery,
    // and live on for as long as an observer keeps the payload.
    const QVariantMap payload{{QStringLiteral("change"), int(change)},
                              {QStringLiteral("key"), key},
                              {QStringLiteral("presetItem"), QVariant::fromValue(shared_from_this())},
                              {QStringLiteral("properties"), QVariant::fromValue(properties_)}};
    NotificationCenter::defaultCenter()->postNotification(Notification(DidChangeNotification, payload));
}
