/*
 * Renders a brush tip when it is first asked for and keeps what was made: the full tip, a preview
 * and a chain of reduced copies. Subclasses produce the raw pixels; storage and previewStorage
 * then finish them with a border, hard edges or trimming. storageWithScale picks the copy that
 * suits a dab's scale and builds the chain when it is not ready. Changes to properties, size
 * limit, edges or magnification pass through invalidate, which cleans these storages up, so a
 * storage fetched earlier must not be used after such a change.
 */
#include "engine/brush/KivStamp.h"

#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/graph/Kiv1pxBlurOperation.h"
#include "engine/graph/KivHardEdgeMonoOperation.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivPixelTools.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivUnimplementedMethodError.h"
#include "foundation/UIImageAdditions.h"
#include "platform/MainScreen.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString kAngle = QStringLiteral("angle");
const QString kSqueeze = QStringLiteral("squeeze");

constexpr float kPreviewMinAlpha = 0.0082353f;
// An upper bound on the halvings: a 4000 pixel tip already reaches the 2.5 pixel stop after eleven
// of them.
constexpr int kMaxReducedLevels = 16;

QString sizedName(const char* format, double width, double height) {
    return QString::asprintf(format, width, height);
}

std::shared_ptr<KivStorage2> clearStorageLike(double width, double height, int64_t format, const QString& name) {
    auto storage = KivStorage2::initWithSize(CGSizeMake(width, height), std::nullopt, format);
    storage->setName(name);
    return storage;
}

// Runs a one-input operation over the whole of `input` into `output`.
void runWholeStorage(const std::shared_ptr<KivOperation2>& operation, const std::shared_ptr<KivStorage2>& input,
                     const std::shared_ptr<KivStorage2>& output) {
    // The same rectangle serves input and output, so both storages must have equal size; the
    // callers create the output from the input's size.
    const CGRect full = CGRectMake(0, 0, output->width(), output->height());
    operation->setInputStorage1(input);
    operation->setOutputStorage(output);
    operation->setInputRect(full);
    operation->setOutputRect(full);
    operation->process();
    // Lets go of both storages so the operation does not keep them alive after the run.
    operation->setInputStorage1(nullptr);
    operation->setOutputStorage(nullptr);
}

}  // namespace

// Class objects ----------------------------------------------------------------------

const KivStampClass& KivStamp::itemClass() {
    static const KivStampClass c(QStringLiteral("KivStamp"), nullptr, &KivPresetItem::itemClass());
    return c;
}

const KivPresetItemClass* KivStampClass::classFromType(qint64 type) const {
    switch (type) {
    case KivStampTypeCircle: return &KivCircleStamp::itemClass();
    case KivStampTypeSquare: return &KivSquareStamp::itemClass();
    case KivStampTypeImage: return &KivImageStamp::itemClass();
    default: return nullptr;
    }
}

qint64 KivStampClass::typeFromName(const QString& name) const {
    if (name == QStringLiteral("circle")) return KivStampTypeCircle;
    if (name == QStringLiteral("square")) return KivStampTypeSquare;
    if (name == QStringLiteral("image")) return KivStampTypeImage;
    return 0;
}

const KivPresetItemClass* KivStamp::classFromType(qint64 type) {
    return itemClass().classFromType(type);
}

qint64 KivStamp::typeFromName(const QString& name) {
    return itemClass().typeFromName(name);
}

std::shared_ptr<KivStamp> KivStamp::stampWithDictionary(const QVariantMap& dictionary) {
    const KivPresetItemClass* c = classFromType(typeFromName(dictionary.value(QStringLiteral("type")).toString()));
    // A type without a class yields null instead of a bare base stamp, and the cast below yields
    // null for an instance that is not a stamp.
    if (!c) return nullptr;
    return std::dynamic_pointer_cast<KivStamp>(c->instantiateWithDictionary(dictionary));
}

std::optional<QString> KivStamp::typeName() const {
    switch (type()) {
    case KivStampTypeCircle: return QStringLiteral("circle");
    case KivStampTypeSquare: return QStringLiteral("square");
    case KivStampTypeImage: return QStringLiteral("image");
    default: return std::nullopt;
    }
}

// Life ------------------------------------------------------------------------------------

KivStamp::~KivStamp() {
    dropStorages();
}

void KivStamp::commonInit() {
    KivPresetItem::commonInit();
    // angle_ mirrors the angle property. It is refreshed here, after reading a dictionary, on a
    // copy and in propertyChanged; a new way of writing the property must refresh it too.
    if (properties()->hasPropertyForKey(kAngle)) angle_ = properties()->floatForKey(kAngle);
}

void KivStamp::readDictionary(const QVariantMap& dictionary) {
    KivPresetItem::readDictionary(dictionary);
    angle_ = properties()->floatForKey(kAngle);
    // Pixels rendered from the previous values no longer match the properties just read.
    invalidate();
}

std::shared_ptr<Copying> KivStamp::copy() const {
    auto copied = KivPresetItem::copy();
    // angle_ lies outside the property set, so it is carried over by hand.
    if (auto stamp = std::dynamic_pointer_cast<KivStamp>(copied)) stamp->angle_ = properties()->floatForKey(kAngle);
    return copied;
}

bool KivStamp::isEqual(const KivPresetItem& other) const {
    if (this == &other) return true;
    // The other item must be of this class or derived from it; a square and a circle differ before
    // their properties are compared. The size limit, hard edges and magnification do not take
    // part.
    if (!other.presetClass().isSubclassOfClass(presetClass())) return false;
    return properties()->isEqual(*other.properties());
}

QString KivStamp::description() const {
    return className();
}

void KivStamp::cleanup() {
    dropStorages();
}

void KivStamp::dropStorages() {
    cleanupMipmapStorages();
    if (storage_) storage_->cleanup();
    storage_.reset();
    if (previewStorage_) previewStorage_->cleanup();
    previewStorage_.reset();
}

void KivStamp::invalidate() {
    dropStorages();
    invalidateThumbnails();
}

void KivStamp::cleanupPeviewImage() {
    if (previewStorage_) previewStorage_->cleanup();
    previewStorage_.reset();
}

quint64 KivStamp::estimatedMemoryConsumption() const {
    // sizeInBytes covers the full tip; the preview and the reduced copies are not added here.
    return KivPresetItem::estimatedMemoryConsumption() + sizeInBytes();
}

// Parameters ----------------------------------------------------------------------------

void KivStamp::setMaxSize(int maxSize) {
    // An unchanged limit returns early, as a needless invalidate would throw away the tip, its
    // preview and its reduced copies. The next two setters follow the same rule.
    if (maxSize == maxSize_) return;
    maxSize_ = maxSize;
    invalidate();
}

void KivStamp::setHardEdges(bool hardEdges) {
    if (hardEdges == hardEdges_) return;
    hardEdges_ = hardEdges;
    invalidate();
}

void KivStamp::setMagnificationMipmapScale(float scale) {
    if (scale == magnificationMipmapScale_) return;
    magnificationMipmapScale_ = scale;
    invalidate();
}

void KivStamp::propertyChanged(const std::optional<QString>& key) {
    // The angle is updated and the old pixels are dropped before the base class handles the
    // change, so whoever it informs finds neither a stale angle nor a stale tip.
    if (key && *key == kAngle) angle_ = properties()->floatForKey(kAngle);
    invalidate();
    KivPresetItem::propertyChanged(key);
}

void KivStamp::updateSizePropertyMaximumValue(float maximum) {
    const auto property = properties()->propertyForKey(sizePropertyName());
    if (!property) return;
    property->setMaximumValue(maximum);
    // The curve is built from the range, so it follows the new maximum. The value is lowered last
    // when it no longer fits: with a maximum of 500, a size of 800 becomes 500 and a size of 300
    // stays.
    property->setCurvature(
        KivCurvature::initWithType(KivCurvature::BrushSize, property->minimumValue(), property->maximumValue()));
    if (property->value() > maximum) properties()->setFloat(maximum, sizePropertyName());
}

void KivStamp::addSizeProperty(const QString& key, const QString& title, float defaultValue) {
    const auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(1);
    property->setMaximumValueQuiet(kMaxTipSize);
    property->setDefaultValue(defaultValue);
    property->setDefaultUnit(KivUnitPixel);
    property->setDisplayUnit(KivUnitPixel);
    property->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    property->setIncrementStep(1);
    property->setConversionFactor(1);
    property->setCurvature(KivCurvature::initWithType(KivCurvature::BrushSize, 1, kMaxTipSize));
    properties()->addProperty(property, key);
}

// Values are fractions, such as 0.9 for the hardness of a shape tip. The range is not set here, so
// KivProperty's own defaults apply.
void KivStamp::addPercentProperty(const QString& key, const QString& title, float defaultValue) {
    const auto property = KivProperty::property();
    property->setTitle(title);
    property->setDefaultValue(defaultValue);
    property->setDefaultUnit(KivUnitPercent);
    property->setDisplayUnit(KivUnitPercent);
    properties()->addProperty(property, key);
}

void KivStamp::addSqueezeProperty() {
    addPercentProperty(kSqueeze, QStringLiteral("Squeeze"), 1);
}

float KivStamp::clampedSizeForValue(float size) const {
    // Rounding comes before the limit: 12.6 becomes 13, or 10 with maxSize_ at 10. A limit below 1
    // means no limit.
    size = std::round(size);
    if (maxSize_ >= 1) size = std::min(size, float(maxSize_));
    return size;
}

void KivStamp::addAngleProperty() {
    const auto property = KivProperty::property();
    property->setTitle(QStringLiteral("Angle"));
    // The value is held in radians and shown in degrees through the conversion factor, so the
    // increment step of 0.0872665 comes to 5 degrees.
    property->setMinimumValue(-std::numbers::pi_v<float>);
    property->setMaximumValueQuiet(std::numbers::pi_v<float>);
    property->setDefaultValue(0);
    property->setDefaultUnit(KivUnitDegree);
    property->setDisplayUnit(KivUnitDegree);
    property->setConversionFactor(57.29578f);
    property->setIncrementStep(0.0872665f);
    property->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeNoConversion));
    property->setPxUnitDecimalPlaces(2);
    properties()->addProperty(property, kAngle);
}

// Sizes ----------------------------------------------------------------------------------

QString KivStamp::sizePropertyName() const {
    throw KivUnimplementedMethodError(QStringLiteral("sizePropertyName: in %1").arg(className()));
}

int KivStamp::infoSize() {
    // Asking for the size can trigger a full rendering. If that fails the size is 0, and the
    // spacing and scatter getters below likewise answer zero, which their callers must cope with.
    const auto tip = storage();
    return tip ? int(std::max(tip->size().width, tip->size().height)) : 0;
}

float KivStamp::spacingSize() {
    const auto tip = storage();
    return tip ? float(std::max(tip->size().width, tip->size().height)) : 0.0f;
}

CGPoint KivStamp::scatterSize() {
    const auto tip = storage();
    return tip ? CGPointMake(tip->size().width, tip->size().height) : CGPointMake(0, 0);
}

quint64 KivStamp::sizeInBytes() const {
    // Reads the member rather than calling storage, so a memory estimate does not render the tip.
    return storage_ ? storage_->sizeInBytes() : 0;
}

float KivStamp::maxPreviewSize() {
    // 140 points in device pixels, so 280 on a screen with scale 2.
    return float(140.0 * MainScreen::scale());
}

bool KivStamp::isMono() {
    const auto tip = storage();
    return tip && KivPixelTools::componentsPerPixel(tip->format()) == 1;
}

bool KivStamp::checkTipSize(double width, double height) {
    const uint64_t limit = KivStorageManager::sharedInstance().maxImageSize();
    const double textureLimit = KivGPUContext::maxTextureSize();
    // Sides are tested one by one, not by area: 5000 × 40 fails under a texture limit of 4096. A
    // limit of zero counts as no limit.
    const bool fits = width >= 1 && height >= 1 && (limit == 0 || (width <= double(limit) && height <= double(limit))) &&
                      (textureLimit <= 0 || (width <= textureLimit && height <= textureLimit));
    if (fits) return true;
    // The error stays until storage or previewStorage clears it ahead of the next rendering.
    renderError_ = Error::errorWithDomain(
        QStringLiteral("KivStampErrorDomain"), 1,
        QStringLiteral("The brush tip of %1 × %2 pixels is larger than the largest image this device can hold.")
            .arg(width)
            .arg(height));
    return false;
}

// Rendering --------------------------------------------------------------------------------

void KivStamp::renderWithPreview(bool) {
    throw KivUnimplementedMethodError(QStringLiteral("renderWithPreview: in %1").arg(className()));
}

void KivStamp::setStorage(std::shared_ptr<KivStorage2> storage) {
    // The old storage is cleaned up unless it is the one being set again, which would otherwise be
    // emptied while still in use.
    if (storage_ && storage_ != storage) storage_->cleanup();
    storage_ = std::move(storage);
}

void KivStamp::setPreviewStorage(std::shared_ptr<KivStorage2> storage) {
    if (previewStorage_ && previewStorage_ != storage) previewStorage_->cleanup();
    previewStorage_ = std::move(storage);
}

std::shared_ptr<KivStorage2> KivStamp::prepareRendering(std::shared_ptr<KivStorage2> rendering) {
    if (!rendering) return rendering;
    rendering->setPlainColor(std::nullopt);
    rendering->addBorder(1);
    // This may return a different storage and clean up the one passed in, so callers must go on
    // with the returned pointer.
    if (hardEdges_) rendering = makeHardEdgesInStorage(rendering);
    return rendering;
}

std::shared_ptr<KivStorage2> KivStamp::storage() {
    if (!storage_) {
        renderError_ = Error();
        render();
        // Rendering leaves the raw tip in storage_ and this swaps in the finished one. Plain
        // assignment is enough, since the hard-edge step has already cleaned up what it replaced.
        // A failed rendering leaves null, so the next call tries again.
        storage_ = prepareRendering(storage_);
    }
    return storage_;
}

std::shared_ptr<KivStorage2> KivStamp::previewStorage() {
    if (!previewStorage_) {
        renderError_ = Error();
        renderForPreview();
        if (!previewStorage_) return nullptr;
        previewStorage_->setPlainColor(std::nullopt);
        // Trimming comes before the border, because it could otherwise remove the border again.
        // One-component tips are then tinted grey, while coloured tips keep their pixels.
        previewStorage_->trimWithMinAlpha(kPreviewMinAlpha);
        previewStorage_->addBorder(1);
        if (KivPixelTools::componentsPerPixel(previewStorage_->format()) == 1)
            convertMonoToRGBAWithColor(*previewStorage_, Color::colorWithWhite(0.8, 1.0), true, false);
    }
    return previewStorage_;
}

QImage KivStamp::previewImage() {
    const auto preview = previewStorage();
    return preview ? preview->getOSImageWithScale(MainScreen::scale()) : QImage();
}

std::shared_ptr<KivStorage2> KivStamp::makeHardEdgesInStorage(const std::shared_ptr<KivStorage2>& storage) {
    auto hard = clearStorageLike(storage->size().width, storage->size().height, storage->format(), storage->name());
    const auto operation = KivHardEdgeMonoOperation::createOperation();
    operation->setName(QStringLiteral("Hard Edge Operation"));
    runWholeStorage(operation, storage, hard);
    // Takes over the storage passed in: its pixels are released once the hard copy exists.
    storage->cleanup();
    return hard;
}

// Levels ----------------------------------------------------------------------------------

const std::vector<std::shared_ptr<KivStorage2>>& KivStamp::mipmapStorages() const {
    // A shared empty list, so a reference can be returned before the chain is built.
    static const std::vector<std::shared_ptr<KivStorage2>> none;
    return mipmapStorages_ ? *mipmapStorages_ : none;
}

void KivStamp::cleanupMipmapStorages() {
    if (!mipmapStorages_) return;
    for (const auto& level : *mipmapStorages_) level->cleanup();
    mipmapStorages_.reset();
}

std::shared_ptr<KivStorage2> KivStamp::storageWithScale(CGPoint scale, bool* isSmallest) {
    const auto firstLevel = [this]() -> std::shared_ptr<KivStorage2> {
        return mipmapStorages_ && !mipmapStorages_->empty() ? mipmapStorages_->front() : nullptr;
    };
    std::shared_ptr<KivStorage2> first = firstLevel();
    // At exact full scale the tip itself is the answer, unless an existing chain begins with a
    // level at scale 1 or above. This path does not build the chain and leaves isSmallest
    // untouched.
    if (scale.x == 1.0 && scale.y == 1.0 && (!first || first->mipmapScale() < 1.0f)) return storage();

    if (!areMipmapsReady()) addMipmapStorages();
    first = firstLevel();
    if (isSmallest) *isSmallest = true;
    // The smaller axis decides, so a dab squeezed along one axis gets the more reduced copy.
    const double m = std::min(scale.x, scale.y);
    const auto& levels = mipmapStorages();
    // Searches from the smallest copy upwards for the first that is not below the wanted scale.
    // With levels 0.5, 0.25 and 0.125, a wanted 0.3 gives 0.5 and clears isSmallest; a wanted 0.1
    // gives 0.125 and leaves it true.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if (double((*level)->mipmapScale()) >= m) return *level;
        if (isSmallest) *isSmallest = false;
    }
    // The wanted scale exceeds what the chain offers: an enlarged level is the closest if there is
    // one, otherwise the full tip serves.
    if (first && first->mipmapScale() > 1.0f) return first;
    return storage();
}

void KivStamp::addMipmapStorages() {
    cleanupMipmapStorages();
    // The list exists from here on, so a tip that cannot be rendered ends up with an empty chain
    // rather than none.
    mipmapStorages_.emplace();
    const auto full = storage();
    if (!full) return;
    // Size and format are read now because the enlarged rendering below replaces this storage, and
    // setStorage cleans up the one it replaces.
    const double W = full->size().width;
    const double H = full->size().height;
    const int64_t format = full->format();
    const auto sizeProperty = properties()->propertyForKey(sizePropertyName());
    const float s = sizeProperty ? sizeProperty->value() : 0.0f;
    const float M = sizeProperty ? sizeProperty->maximumValue() : 0.0f;

    std::vector<std::shared_ptr<KivStorage2>>& levels = *mipmapStorages_;
    std::shared_ptr<KivStorage2> source = full;
    double w = W;
    double h = H;
    float levelScale = 1.0f;
    const float g = magnificationMipmapScale_;
    const bool magnified = g > 1.0f && sizeProperty && s > 0.0f;
    if (magnified) {
        // Notifications are off while the size is borrowed: a propertyChanged call would
        // invalidate the stamp and destroy the list that levels refers to.
        properties()->disableDelegateAndNotifications();
        // A size of 100 with a magnification of 2 renders at 200, so l is 2. A size of 3000 is
        // held at 4000 pixels and l drops to about 1.33.
        const float enlarged = std::min(s * g, float(kMaxTipSize));
        const float l = enlarged / s;
        // The maximum is raised first so that the enlarged value fits the range.
        sizeProperty->setMaximumValueQuiet(float(kMaxTipSize));
        sizeProperty->setValueQuiet(enlarged);
        render();
        if (storage_) {
            // The level needs its own pixels, because storage_ is rendered anew at the end while
            // the level stays in the chain.
            auto level = KivStorage2::initWithStorage(*storage_);
            level->setName(sizedName("stamp mag storage %.0f_%.0f", level->size().width, level->size().height));
            level->setMipmapScale(l);
            levels.push_back(level);
            source = storage_;
            w = W * l;
            h = H * l;
            levelScale = l;
        }
    }

    for (int n = 0; n < kMaxReducedLevels && source; ++n) {
        w /= 2.0;
        h /= 2.0;
        // Gives an odd size a little above the exact half, leaving a margin around the reduced
        // tip: w = 50 makes 53. w and h keep the unrounded sizes, so the extra pixels do not add
        // up from level to level.
        const double Lw = 2.0 * std::floor((w + 4.5) / 2.0) - 1.0;
        const double Lh = 2.0 * std::floor((h + 4.5) / 2.0) - 1.0;
        std::shared_ptr<KivStorage2> blurred;
        std::shared_ptr<KivStorage2> from = source;
        if (w < 3.0 || h < 3.0) {
            // Once a side is under 3 pixels the reduction starts from a slightly blurred copy. The
            // blur goes into a temporary, because source may be a level already in the chain and
            // must stay as it is.
            blurred = clearStorageLike(source->size().width, source->size().height, source->format(),
                                       sizedName("srcStorageBlurred TMP %.0f_%.0f", w, h));
            const auto blur = Kiv1pxBlurOperation::createOperation();
            blur->setParameter(1, QStringLiteral("edgeMode"));
            blur->setParameter(1.0, QStringLiteral("strength"));
            blur->setParameter(double(blurred->width()), QStringLiteral("textureWidth"));
            blur->setParameter(double(blurred->height()), QStringLiteral("textureHeight"));
            runWholeStorage(blur, source, blurred);
            from = blurred;
        }
        auto level = clearStorageLike(Lw, Lh, format, sizedName("stamp mipmap storage %.0f_%.0f", Lw, Lh));
        resizeWithScale(*from, 0.5f, *level);
        if (blurred) blurred->cleanup();
        // Without magnification the scales run 0.5, 0.25 and so on; starting from an enlarged
        // level of 2 they run 1, 0.5 and on.
        levelScale /= 2.0f;
        level->setMipmapScale(levelScale);
        levels.push_back(level);
        source = level;
        // Both sides must be tiny before the chain ends, so a long thin tip goes on: 100 × 4 takes
        // six levels although its height is down to 2 after the first.
        if (w <= 2.5 && h <= 2.5) break;
    }

    // Trimming and borders wait for this second pass, since each level was the source of the next
    // and a changed size would have spoiled the halving.
    std::vector<std::shared_ptr<KivStorage2>> kept;
    for (const auto& level : levels) {
        bool drop = false;
        if (trimsMipmapLevels()) {
            level->trim();
            drop = level->width() < 3 && level->height() < 3;
        }
        if (!drop) {
            level->addBorder(1);
            // A reduced level larger than the full tip both ways saves nothing. A 3 × 3 tip halves
            // to 1.5, which is given 5 pixels, so that level is dropped.
            drop = level->width() > W && level->height() > H && level->mipmapScale() <= 1.0f;
        }
        if (drop)
            level->cleanup();
        else
            kept.push_back(level);
    }
    levels = std::move(kept);

    if (magnified) {
        // Undoes the loan in reverse: the value goes back while the high maximum still holds, then
        // the maximum, and notifications return last.
        sizeProperty->setValueQuiet(s);
        sizeProperty->setMaximumValueQuiet(M);
        properties()->enableDelegateAndNotifications();
        // storage_ still holds the enlarged tip, so storage would return that one. The normal size
        // is rendered explicitly and finished as storage does.
        render();
        storage_ = prepareRendering(storage_);
    }
}

// Thumbnail --------------------------------------------------------------------------------

QImage KivStamp::thumbnailWithSize(CGSize size) {
    const double scale = MainScreen::scale();
    const int savedMaxSize = maxSize_;
    // Limits the tip to the thumbnail less a 10 point margin: 60 points at scale 2 allow 100
    // pixels. Changing the limit drops the current storages, and restoring it later drops the
    // small tip, so the next stroke renders afresh.
    setMaxSize(int((size.width - 10.0) * scale));
    QImage image;
    if (const auto tip = storage()) {
        if (KivPixelTools::componentsPerPixel(tip->format()) == 1) {
            // Tints a copy, because the conversion rewrites the pixels and the tip must stay
            // one-component.
            auto tinted = KivStorage2::initWithStorage(*tip);
            convertMonoToRGBAWithColor(*tinted, Color::colorWithWhite(1.0, 1.0), true, false);
            tinted->setName(name());
            image = tinted->getOSImageWithScreenScale();
            tinted->cleanup();
        } else {
            image = tip->getOSImageWithScreenScale();
        }
        image = imageWithTintColor(image, Color::colorWithWhite(0.8, 1.0));
    }
    // Read before the limit is restored, so the base version can use the tip just rendered. Circle
    // and square tips take the number from their diameter property, which the limit does not
    // alter.
    const int shownSize = infoSize();
    setMaxSize(savedMaxSize);

    // Image tips are drawn upright here, and a stamp without an angle property counts as
    // unrotated.
    const float angle = properties()->hasPropertyForKey(kAngle) && type() != KivStampTypeImage
                            ? properties()->floatForKey(kAngle)
                            : 0.0f;
    const double squeeze =
        properties()->hasPropertyForKey(kSqueeze) ? double(properties()->floatForKey(kSqueeze)) : 1.0;

    return imageWithCGBlock(
        [&](QPainter& painter, CGSize view) {
            if (!image.isNull()) {
                const CGSize points = sizeInPoints(image);
                painter.save();
                // The centre sits 5 points high to leave the bottom 10 points for the size label.
                painter.translate(view.width / 2.0, view.height / 2.0 - 5.0);
                if (angle != 0.0f) {
                    // The bounding box of the unit-high rectangle of the squeeze's width, rotated.
                    const double c = std::abs(std::cos(double(angle)));
                    const double sn = std::abs(std::sin(double(angle)));
                    // Shrinks the rotated tip so it stays in its frame: a squeeze of 1 at 45
                    // degrees gives e of about 1.41, hence a scale of about 0.71.
                    const double e = std::max(squeeze * c + sn, squeeze * sn + c);
                    painter.rotate(double(angle) * 180.0 / std::numbers::pi);
                    if (e > 0.0) painter.scale(1.0 / e, 1.0 / e);
                }
                painter.drawImage(QRectF(-points.width / 2.0, -points.height / 2.0, points.width, points.height),
                                  image);
                painter.restore();
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(10);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f));
            painter.drawText(QRectF(0, view.height - 10.0, view.width, 10.0), Qt::AlignCenter,
                             QString::number(shownSize));
        },
        size);
}
