/*
 * Makes pattern items and prepares their picture for tiling. A request for a scale takes a reduced
 * level of the picture, draws it nine times into a storage with a one-pixel border, converts that
 * to the wanted components and caches it with its arguments. The cache holds a single result, so a
 * request with other arguments releases the storage handed out before. Cleanup drops this cache as
 * well as the picture held by the base class.
 */
#include "engine/presets/KivPatternPresetItem.h"

#include "engine/graph/KivCopyAndPremultiplyOperation.h"
#include "engine/graph/KivCopyOperation.h"
#include "engine/graph/KivParameterKey.h"
#include "engine/graph/KivStorage2Conversion.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/presets/KivBundleImages.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"

#include <cmath>

const KivPresetItemClass& KivPatternPresetItem::itemClass() {
    static const KivPresetItemClass c(QStringLiteral("KivPatternPresetItem"),
                                      [] { return make<KivPatternPresetItem>(); }, &KivImagePresetItem::itemClass());
    return c;
}

// The base destructor can no longer reach this class's cleanup, so the cached storage is released
// here.
KivPatternPresetItem::~KivPatternPresetItem() { cleanupScaledStorage(); }

void KivPatternPresetItem::registerClass() {
    KivClassRegistry::shared().registerClass(itemClass());
    // Two separate interfaces each keep a maker, so the default pattern is installed in both.
    KivPatternItem::setDefaultPatternMaker([]() -> std::shared_ptr<KivPatternItem> { return defaultPattern(); });
    KivPatternPresetItemInterface::setDefaultPatternMaker(
        []() -> std::shared_ptr<KivPatternPresetItemInterface> { return defaultPattern(); });
}

std::shared_ptr<KivPatternPresetItem> KivPatternPresetItem::patternWithOSImage(const QImage& image) {
    return itemWithStorage<KivPatternPresetItem>(KivStorage2::initWithOSImage(image));
}

std::shared_ptr<KivPatternPresetItem> KivPatternPresetItem::patternWithStorage(KivStorage2& storage) {
    return itemWithStorage<KivPatternPresetItem>(KivStorage2::initWithStorage(storage));
}

std::shared_ptr<KivPatternPresetItem> KivPatternPresetItem::patternWithDictPAT(const QVariantMap& record) {
    return itemWithDictPAT<KivPatternPresetItem>(record);
}

std::shared_ptr<KivPatternPresetItem> KivPatternPresetItem::defaultPattern() {
    auto pattern = patternWithOSImage(KivBundleImages::imageNamed(QStringLiteral("PatternDefault")));
    if (pattern) pattern->setNameQuiet(QStringLiteral("Item"));
    return pattern;
}

std::shared_ptr<KivStorage2> KivPatternPresetItem::storageForScale(double scale, bool mono, bool invert,
                                                                   bool premultiply) {
    // The scale is compared exactly: asking for 0.4 after 0.3 rebuilds the storage, though both
    // use the 0.25 halving.
    if (scaledStorage_ && scale == currentScale_ && mono == currentMono_ && invert == currentInvert_ &&
        premultiply == currentPremultiply_)
        return scaledStorage_;
    cleanupScaledStorage();
    if (!storage()) return nullptr;

    const std::shared_ptr<KivStorage2> level = mipmapStorageForScale(float(scale));
    if (!level) return nullptr;
    const double w = level->size().width, h = level->size().height;
    auto out = KivStorage2::initWithSize(CGSizeMake(w + 2, h + 2), std::nullopt, level->format());
    out->setName(QStringLiteral("Pattern storage margin"));

    const bool ownIsMono = storage()->format() == KivPixelFormat::OneComponent8;
    std::shared_ptr<KivOperation2> op;
    // Premultiplying applies only to a colour picture staying in colour; a mono result is made
    // from alpha further down, and a one-component picture is converted there.
    if (premultiply && !mono && !ownIsMono) op = KivCopyAndPremultiplyOperation::createOperation();
    else op = KivCopyOperation::createOperation();
    op->setName(QStringLiteral("Pattern Processor Copy"));
    op->setParameter(1.0, KivParameterKey::inputAlpha);
    op->setInputStorage1(level);
    op->setOutputStorage(out);
    op->setOutputRect(CGRectMake(0, 0, w + 2, h + 2));
    // The tile at (1, 1) and its eight neighbours, whose edges fill the border.
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            // With w = 4 the output is 6 wide. The left neighbour covers x from −3 to 1, so its
            // last column lands in column 0; the right one starts at 5, so its first column fills
            // column 5.
            op->setInputRect(CGRectMake(1 + j * w, 1 + i * h, w, h));
            op->process();
        }
    // The operation lets go of both storages before the level may be cleaned up.
    op->setInputStorage1(nullptr);
    op->setOutputStorage(nullptr);
    // Read now, since the level may be released on the next line and the result needs its scale.
    const float levelScale = level->mipmapScale();
    // From scale 1 up the level is the item's own storage, which must survive; a smaller level
    // belongs to this call.
    if (level != storage()) level->cleanup();

    if (mono) {
        if (!ownIsMono) convertRGBAToMonoUsingAlphaOnly(*out, false, true, Color::whiteColor());
        // Inversion follows the conversion, so it acts on the single component. A colour result
        // ignores the flag, though it still counts as a cache argument.
        if (invert) ::invert(*out);
    } else if (storage()->format() != KivPixelFormat::RGBA8) {
        convertMonoToRGBAWithColor(*out, Color::whiteColor(), true, true);
    }
    out->setMipmapScale(levelScale);
    scaledStorage_ = out;
    currentScale_ = scale;
    currentMono_ = mono;
    currentInvert_ = invert;
    currentPremultiply_ = premultiply;
    return scaledStorage_;
}

CGSize KivPatternPresetItem::sizeForScale(double scale) const {
    if (!storage()) return CGSizeZero;
    // Rounds up, so a part of a pixel counts as a whole one: a width of 5 at scale 0.5 gives 3.
    return CGSizeMake(std::ceil(storage()->size().width * scale), std::ceil(storage()->size().height * scale));
}

std::shared_ptr<KivPatternItem> KivPatternPresetItem::copyPatternItem() const {
    // copy() returns a general pointer; the cast gives null if the copy is not a pattern item.
    return std::dynamic_pointer_cast<KivPatternPresetItem>(copy());
}

std::shared_ptr<KivPatternPresetItemInterface> KivPatternPresetItem::copyItem() const {
    return std::dynamic_pointer_cast<KivPatternPresetItem>(copy());
}

quint64 KivPatternPresetItem::estimatedMemoryConsumption() const {
    // The cached storage counts only while it exists, so the figure grows after a request for a
    // scale and falls after cleanup.
    return KivImagePresetItem::estimatedMemoryConsumption() + (scaledStorage_ ? scaledStorage_->sizeInBytes() : 0);
}

QString KivPatternPresetItem::description() const {
    return QStringLiteral("Pattern %1").arg(KivImagePresetItem::description());
}

void KivPatternPresetItem::cleanupScaledStorage() {
    // The storage is cleaned up explicitly, not merely unreferenced, so pointers handed out
    // earlier must not be used afterwards.
    if (scaledStorage_) scaledStorage_->cleanup();
    scaledStorage_.reset();
}

void KivPatternPresetItem::cleanup() {
    cleanupScaledStorage();
    KivImagePresetItem::cleanup();
}
