/*
 * Builds, loads, saves, copies and draws a brush, and keeps its tips and parameters in step.
 * Creation and loading put the objects in place and then settle the derived values inside quiet
 * scopes, so that this does not count as a change. Later changes arrive by two paths: a tip's own
 * change comes as a notification to presetItemChanged, a change of a brush parameter comes to
 * propertyChanged. Both lead to the same few update methods. The brushes share one weakly held
 * library, which caches big thumbnails, draws preview strokes and receives pattern settings.
 */
#include "engine/presets/KivBrushPresetItem.h"

#include "engine/presets/KivImagePresetItem.h"

#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivPaintStroke.h"
#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushParameters.h"
#include "engine/presets/KivBrushesContainerInterface.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivPropertiesQuietScope.h"

#include "foundation/KivObserver.h"
#include "foundation/UIImageAdditions.h"
#include "platform/MainScreen.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace {

// These strings are both the keys of the stored form and the names used to report a changed
// object. Changing one would make the matching part of brushes already stored go unread.
const QString kStamp = QStringLiteral("stamp");
const QString kSecondStamp = QStringLiteral("secondStamp");
const QString kPattern = QStringLiteral("pattern");
const QString kDynamicColor = QStringLiteral("dynamicColor");
// The pattern class is looked up by this name in the class registry when a brush is read, so
// loading has to cope with it not being registered.
const QString kPatternClassName = QStringLiteral("KivPatternPresetItem");

// The height in points of the label strip under a big thumbnail's stroke.
constexpr double kLabelHeight = 12.0;

// One slot for the whole process, created on first use. It is weak, so the brushes do not keep the
// library alive.
std::weak_ptr<KivBrushesContainerInterface>& installedContainer() {
    static std::weak_ptr<KivBrushesContainerInterface> container;
    return container;
}

// A missing item gives null properties; readDictionary uses this for the second tip and the
// pattern, which may both be absent.
std::shared_ptr<KivProperties> propertiesOf(const std::shared_ptr<KivPresetItem>& item) {
    return item ? item->properties() : nullptr;
}

// copy() returns the general Copying type, so the result is cast back. A missing object stays
// missing.
template <class T>
std::shared_ptr<T> copyOf(const std::shared_ptr<T>& object) {
    return object ? std::dynamic_pointer_cast<T>(object->copy()) : nullptr;
}

bool bothEqual(const std::shared_ptr<KivPresetItem>& mine, const std::shared_ptr<KivPresetItem>& theirs) {
    return mine && theirs && mine->isEqual(*theirs);
}

}  // namespace

const KivPresetItemClass& KivBrushPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivBrushPresetItem"),
                                      [] { return make<KivBrushPresetItem>(); }, &KivPresetItem::itemClass());
    return c;
}

void KivBrushPresetItem::setBrushesContainer(std::weak_ptr<KivBrushesContainerInterface> container) {
    installedContainer() = std::move(container);
}

std::shared_ptr<KivBrushesContainerInterface> KivBrushPresetItem::brushesContainer() {
    // Null when no library was installed or when it has since been destroyed, so callers test the
    // result at each use.
    return installedContainer().lock();
}

// Creation ------------------------------------------------------------------------------

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::defaultBrush() {
    return initWithCircleStamp();
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithCircleStamp() {
    return initWithStamp(KivCircleStamp::stamp());
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::brushWithWithOSImage(const QImage& image) {
    return initWithOSImage(image);
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithOSImage(const QImage& image) {
    const std::shared_ptr<KivStamp> stamp = KivImageStamp::initWithOSImage(image);
    // An image that yields no tip yields no brush either, instead of a brush without a tip.
    if (!stamp) return nullptr;
    return initWithStamp(stamp);
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithStamp(const std::shared_ptr<KivStamp>& stamp) {
    auto brush = make<KivBrushPresetItem>();
    // Lasts to the end of the function, so neither the tip nor the white colour set below counts
    // as a change of the new brush.
    KivPropertiesQuietScope quiet(brush->properties(), true, true);
    brush->setStamp(stamp);
    brush->attachNecessaryObjects();
    return brush;
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::initWithDictionary(const QVariantMap& dictionary) {
    return std::static_pointer_cast<KivBrushPresetItem>(itemClass().instantiateWithDictionary(dictionary));
}

KivBrushPresetItem::~KivBrushPresetItem() {
    // Inside a destructor a virtual call stops at this class anyway; the qualified name makes that
    // plain. A subclass that overrides cleanup() needs its own call in its own destructor.
    KivBrushPresetItem::cleanup();
}

void KivBrushPresetItem::commonInit() {
    KivPresetItem::commonInit();
    // The registration names no particular item, so presetItemChanged has to pick out the changes
    // of this brush's own tips.
    presetItemDidChangeObserver_ = KivObserver::observeNotification(KivPresetItem::DidChangeNotification, this,
                                                                    &KivBrushPresetItem::presetItemChanged);
}

void KivBrushPresetItem::cleanup() {
    // The test and the reset let cleanup() run twice, once when called directly and again from the
    // destructor. The observer goes first, so no notification reaches a brush whose base part is
    // already cleaned up.
    if (presetItemDidChangeObserver_) {
        presetItemDidChangeObserver_->cleanup();
        presetItemDidChangeObserver_.reset();
    }
    KivPresetItem::cleanup();
}

void KivBrushPresetItem::buildProperties() {
    KivPresetItem::buildProperties();
    properties()->addObjectNamed(kPattern, true);
    properties()->addObjectNamed(kDynamicColor, false);
    // The setters go through setPattern and setDynamicColor, so an object replaced by name is
    // reported like one set directly. An object of the wrong type becomes null in the cast. The
    // lambdas hold a bare `this` and must not outlive the brush.
    accessors().addObject(
        kPattern, [this]() -> std::shared_ptr<Copying> { return pattern_; },
        [this](const std::shared_ptr<Copying>& object) { setPattern(std::dynamic_pointer_cast<KivPresetItem>(object)); });
    accessors().addObject(
        kDynamicColor, [this]() -> std::shared_ptr<Copying> { return dynamicColor_; },
        [this](const std::shared_ptr<Copying>& object) {
            setDynamicColor(std::dynamic_pointer_cast<KivColorPresetItem>(object));
        });
    declareBrushParameters(*properties());
}

// Stored form ------------------------------------------------------------------------------

void KivBrushPresetItem::readDictionary(const QVariantMap& dictionary) {
    // The base part comes first because the settling at the end reads parameters such as "maxSize"
    // and the dynamics modes.
    KivPresetItem::readDictionary(dictionary);

    stamp_ = KivStamp::stampWithDictionary(dictionary.value(kStamp).toMap());
    // The engine paints every brush with a tip: one whose tip is missing or of an
    // unknown kind gets the default circle tip.
    if (!stamp_) stamp_ = KivCircleStamp::stamp();
    if (dictionary.contains(kPattern)) {
        const QVariantMap stored = dictionary.value(kPattern).toMap();
        if (const KivPresetItemClass* c = KivClassRegistry::shared().classNamed(kPatternClassName))
            pattern_ = c->instantiateWithDictionary(stored);
        // A pattern that cannot be read here (its class missing, its pixels damaged) is written back as it was.
        if (!pattern_) unreadPattern_ = stored;
    }
    if (dictionary.contains(kDynamicColor))
        dynamicColor_ = KivColorPresetItem::initWithDictionary(dictionary.value(kDynamicColor).toMap());
    // Unlike the main tip, a second tip that cannot be read has no substitute and stays null.
    if (dictionary.contains(kSecondStamp))
        secondStamp_ = KivStamp::stampWithDictionary(dictionary.value(kSecondStamp).toMap());

    // Nothing of the settling below is a change of the loaded brush.
    KivPropertiesQuietScope quietBrush(properties(), true, true);
    // The tips have property sets of their own, and the updates below also change the main tip's
    // size limit and magnification. Quieting the brush alone would not cover those.
    KivPropertiesQuietScope quietStamp(propertiesOf(stamp_), true, true);
    KivPropertiesQuietScope quietSecondStamp(propertiesOf(secondStamp_), true, true);
    KivPropertiesQuietScope quietPattern(propertiesOf(pattern_), true, true);
    // "stampType" is not a saved parameter, so it is derived from the tip just read.
    updateStampTypeProperty();
    updateStampSizePropertyMaximumValue();
    updateStampMagnificationMipmapScale();
    // Supplies the white colour when the dictionary held no dynamic colour or none could be made
    // from it.
    attachNecessaryObjects();
}

QVariantMap KivBrushPresetItem::dictionaryValue() {
    QVariantMap dictionary;
    if (stamp_) dictionary.insert(kStamp, stamp_->dictionaryValue());
    // The switch decides, not the presence of a pattern: one held while "patternEnabled" is off is
    // left out and is gone after saving and loading.
    if (properties()->boolForKey(KivBrushKey::patternEnabled)) {
        if (pattern_)
            dictionary.insert(kPattern, pattern_->dictionaryValue());
        else if (unreadPattern_)
            dictionary.insert(kPattern, *unreadPattern_);
    }
    if (secondStamp_ && properties()->boolForKey(KivBrushKey::auxStampEnabled))
        dictionary.insert(kSecondStamp, secondStamp_->dictionaryValue());
    if (dynamicColor_) dictionary.insert(kDynamicColor, dynamicColor_->dictionaryValue());
    const QVariantMap base = KivPresetItem::dictionaryValue();
    // insert() replaces an existing entry, so on a shared key the base class's value wins.
    for (auto it = base.begin(); it != base.end(); ++it) dictionary.insert(it.key(), it.value());
    return dictionary;
}

// The members are assigned directly because the setters would report changes and setPattern would
// also call the library. The tips must be copies: presetItemChanged recognises a tip by identity,
// so with a shared tip a size change in one brush would also set off the other.
std::shared_ptr<Copying> KivBrushPresetItem::copy() const {
    auto copy = std::static_pointer_cast<KivBrushPresetItem>(KivPresetItem::copy());
    copy->stamp_ = copyOf(stamp_);
    copy->secondStamp_ = copyOf(secondStamp_);
    copy->pattern_ = copyOf(pattern_);
    copy->unreadPattern_ = unreadPattern_;
    copy->dynamicColor_ = copyOf(dynamicColor_);
    return copy;
}

std::shared_ptr<KivBrushPresetItem> KivBrushPresetItem::copyBrush() const {
    return std::static_pointer_cast<KivBrushPresetItem>(copy());
}

bool KivBrushPresetItem::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    // The other item must be of this item's class or a subclass of it; the static_cast below
    // depends on this test.
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    const auto& brush = static_cast<const KivBrushPresetItem&>(other);
    if (!properties()->isEqual(*brush.properties())) return false;
    if (!bothEqual(stamp_, brush.stamp_) || !bothEqual(secondStamp_, brush.secondStamp_) ||
        !bothEqual(pattern_, brush.pattern_))
        return false;
    // A null name in the other brush matches whatever name this one has.
    return brush.name().isNull() || name() == brush.name();
}

QString KivBrushPresetItem::description() const {
    return QStringLiteral("%1: stamp: %2")
        .arg(KivPresetItem::description(), stamp_ ? stamp_->description() : QStringLiteral("(null)"));
}

quint64 KivBrushPresetItem::estimatedMemoryConsumption() const {
    quint64 bytes = KivPresetItem::estimatedMemoryConsumption();
    const KivPresetItem* objects[] = {stamp_.get(), secondStamp_.get(), pattern_.get()};
    for (const KivPresetItem* object : objects)
        if (object) bytes += object->estimatedMemoryConsumption();
    return bytes;
}

// Objects ------------------------------------------------------------------------------

void KivBrushPresetItem::setStamp(const std::shared_ptr<KivStamp>& stamp) {
    if (stamp == stamp_) return;
    stamp_ = stamp;
    // Replacing the main tip measures the ratio anew and leaves the second tip's size alone. With
    // a second tip of 50, going from a main tip of 100 to one of 200 changes the ratio from 0.5 to
    // 0.25.
    updateAuxSizeRatio();
    updateStampSizePropertyMaximumValue();
    objectChanged(kStamp);
}

void KivBrushPresetItem::setSecondStamp(const std::shared_ptr<KivStamp>& stamp) {
    if (stamp == secondStamp_) return;
    secondStamp_ = stamp;
    // Removing the second tip makes its size 0 and so the ratio 0, which stampSizeChanged takes as
    // nothing to follow.
    updateAuxSizeRatio();
    objectChanged(kSecondStamp);
}

void KivBrushPresetItem::setPattern(const std::shared_ptr<KivPresetItem>& pattern) {
    pattern_ = pattern;
    // Dropped even when the new pattern is null; otherwise dictionaryValue would write the old
    // stored pattern back after it had been removed.
    unreadPattern_.reset();
    objectChanged(kPattern);
    // Comes after the assignment because the library is handed the whole brush and should find the
    // new pattern in it.
    if (const auto container = brushesContainer()) container->storePatternDataFromBrush(*this);
}

void KivBrushPresetItem::setDynamicColor(const std::shared_ptr<KivColorPresetItem>& color) {
    dynamicColor_ = color;
    objectChanged(kDynamicColor);
}

void KivBrushPresetItem::attachNecessaryObjects() {
    if (dynamicColor_) return;
    KivPropertiesQuietScope quiet(properties(), false, true);
    setDynamicColor(KivColorPresetItem::initWithColor(Color::whiteColor()));
}

void KivBrushPresetItem::updateStampTypeProperty() {
    if (!stamp_) return;
    KivPropertiesQuietScope quiet(properties(), false, true);
    properties()->setInteger(int(stamp_->type()), KivBrushKey::stampType);
}

void KivBrushPresetItem::updateStampTypePropertyForSecondStamp() {
    if (!secondStamp_) return;
    KivPropertiesQuietScope quiet(properties(), false, true);
    // Writes the same parameter as updateStampTypeProperty, so "stampType" describes whichever tip
    // was updated last.
    properties()->setInteger(int(secondStamp_->type()), KivBrushKey::stampType);
}

// Consistency ------------------------------------------------------------------------------

float KivBrushPresetItem::stampSize(const std::shared_ptr<KivStamp>& stamp) const {
    // The size is kept under a name the tip itself supplies, so it is asked for instead of
    // assumed. A missing tip counts as size 0.
    return stamp ? stamp->properties()->floatForKey(stamp->sizePropertyName()) : 0.0f;
}

void KivBrushPresetItem::updateStampSizePropertyMaximumValue() {
    if (stamp_) stamp_->updateSizePropertyMaximumValue(properties()->floatForKey(KivBrushKey::maxSize));
}

void KivBrushPresetItem::updateStampMagnificationMipmapScale() {
    if (!stamp_) return;
    const KivProperties& set = *properties();
    // The modes are held as floats and cut to whole numbers for the comparison. Finger and stylus
    // are tested against different modes, and one match is enough. With the tilt effect at its
    // default of 1 the scale is then 2; at its maximum of 20 it is 21.
    const int finger = int(set.floatForKey(KivBrushKey::dynamicsSize));
    const int stylus = int(set.floatForKey(KivBrushKey::dynamicsSizeStylus));
    const bool magnified = finger == KivDynamicsModeTouchRadius || stylus == KivDynamicsModeTilt;
    stamp_->setMagnificationMipmapScale(magnified ? set.floatForKey(KivBrushKey::dynamicsStylusTiltEffect) + 1.0f
                                                  : 1.0f);
}

void KivBrushPresetItem::stampSizeChanged() {
    const bool keep = properties()->boolForKey(KivBrushKey::auxKeepSizeRatio);
    const float ratio = properties()->floatForKey(KivBrushKey::auxSizeRatio);
    // A ratio of 0 means none was measured, and following it would shrink the second tip to
    // nothing.
    if (!secondStamp_ || !(ratio > 0.0f && keep)) return;
    // Setting the size makes the second tip send its own change, which leads to
    // updateAuxSizeRatio. The flag stops that from replacing the kept ratio, for instance when the
    // tip limits the size it is given. It covers just this call, so it relies on the notification
    // arriving before setFloat returns. With ratio 0.5, a main tip going from 100 to 80 sets the
    // second to 40.
    changingSecondStampSizeFromRatio_ = true;
    secondStamp_->properties()->setFloat(ratio * stampSize(stamp_), secondStamp_->sizePropertyName());
    changingSecondStampSizeFromRatio_ = false;
}

void KivBrushPresetItem::updateAuxSizeRatio() {
    if (changingSecondStampSizeFromRatio_) return;
    const float main = stampSize(stamp_);
    // Without a main tip there is nothing to measure against.
    const float ratio = main > 0.0f ? stampSize(secondStamp_) / main : 0.0f;
    properties()->setFloat(ratio, KivBrushKey::auxSizeRatio);
}

void KivBrushPresetItem::presetItemChanged(const Notification& notification) {
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    // A notification without an item in its map also ends here.
    if (!item) return;
    const QString key = change.value(QStringLiteral("key")).toString();
    // Tips are compared by identity and just their size parameter matters, so changes in other
    // brushes' tips and in other tip settings pass by.
    if (stamp_ && item == stamp_ && key == stamp_->sizePropertyName())
        stampSizeChanged();
    else if (secondStamp_ && item == secondStamp_ && key == secondStamp_->sizePropertyName())
        updateAuxSizeRatio();
}

void KivBrushPresetItem::propertyChanged(const std::optional<QString>& key) {
    // While the ratio is not kept, a new main-tip size leaves "auxSizeRatio" as it was. Measuring
    // on a change of the switch makes following start from the present sizes: with main 200 and
    // second 50 it starts at 0.25, whatever was held before. A change without a key matches
    // neither branch.
    if (key == KivBrushKey::maxSize)
        updateStampSizePropertyMaximumValue();
    else if (key == KivBrushKey::auxKeepSizeRatio)
        updateAuxSizeRatio();
    // Runs for every key because the result depends on three parameters: both size modes and the
    // tilt effect.
    updateStampMagnificationMipmapScale();
    // Comes last, so whatever the base class does with the change finds the tips already settled.
    KivPresetItem::propertyChanged(key);
}

std::shared_ptr<KivStorage2> KivBrushPresetItem::patternStorage() const {
    // The pattern is held as a general preset item; one that is not an image gives no pixels.
    const auto picture = std::dynamic_pointer_cast<KivImagePresetItem>(pattern_);
    return picture ? picture->storage() : nullptr;
}

Color KivBrushPresetItem::dynamicPaintColor() const {
    return dynamicColor_ ? dynamicColor_->color() : Color::whiteColor();
}

// Pictures ------------------------------------------------------------------------------

QImage KivBrushPresetItem::thumbnail() {
    return stamp_ ? stamp_->thumbnail() : QImage();
}

void KivBrushPresetItem::setThumbnailSize(CGSize size) {
    KivPresetItem::setThumbnailSize(size);
    // Passed on because the brush's thumbnail is the main tip's.
    if (stamp_) stamp_->setThumbnailSize(size);
}

QImage KivBrushPresetItem::previewImage() const {
    return stamp_ ? stamp_->previewImage() : QImage();
}

void KivBrushPresetItem::invalidateBigThumbnail() {
    // The library's cached picture goes first; bigThumbnailWithSize would otherwise return it
    // again if asked during the base class's part.
    if (const auto container = brushesContainer()) container->cacheInvalidateThumbnailForBrush(*this);
    KivPresetItem::invalidateBigThumbnail();
}

QImage KivBrushPresetItem::bigThumbnailWithSize(CGSize size) {
    const auto container = brushesContainer();
    if (container) {
        const QImage cached = container->cachedThumbnailForBrush(*this, size);
        if (!cached.isNull()) return cached;
    }
    const float scale = float(MainScreen::scale());
    const double strokeHeight = size.height - kLabelHeight;
    const QImage stroke =
        container ? container->previewImageForBrush(
                        *this, CGSizeMake(std::ceil(size.width * scale), std::ceil(strokeHeight * scale)))
                  : QImage();
    const QString label = QStringLiteral("%1 - %2 px").arg(name()).arg(stamp_ ? stamp_->infoSize() : 0);
    const QImage image = imageWithCGBlock(
        [&](QPainter& context, CGSize s) {
            context.fillRect(QRectF(0, 0, s.width, s.height), QColor::fromRgbF(0.18f, 0.18f, 0.18f));
            if (!stroke.isNull()) {
                // Drawn at its own size in points from the top left corner, so the stroke is not
                // stretched to fit.
                const CGSize natural = sizeInPoints(stroke);
                drawInRect(stroke, CGRectMake(0, 0, natural.width, natural.height), 1.0, context, true);
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setBold(true);
            font.setPixelSize(10);
            context.setFont(font);
            context.setPen(QColor::fromRgbF(0.6f, 0.6f, 0.6f));
            context.drawText(QRectF(0, s.height - kLabelHeight, s.width, kLabelHeight), Qt::AlignCenter, label);
        },
        size);
    if (container) container->cacheSaveThumbnailForBrush(*this, image);
    return image;
}
