#include "engine/adjustments/KivFilterable.h"

#include "engine/adjustments/KivFilterPreview.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivEdgeMode.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/graph/KivOperation2.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivIdentifier.h"
#include "engine/storage/KivGPUContext.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2Lock.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/properties/KivCurvature.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivTool.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "platform/Color.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace {

const QString kProgressUpdate = QStringLiteral("MVProgressUpdate");
const QString kCenterX = QStringLiteral("centerX");
const QString kCenterY = QStringLiteral("centerY");

// Calls row(y) for every y in [0, rows), in bands of rows spread over the
// worker pool and this thread: a few bands a thread, taken as threads come
// free, so that one thread the system holds back does not hold up the rest.
void forEachRowOnThePool(int rows, const std::function<void(int)>& row) {
    // The fewest rows a band takes, and the most bands a thread.
    constexpr int kRowsPerBand = 32;
    constexpr int kBandsPerThread = 4;
    const int bands =
        std::clamp(rows / kRowsPerBand, 1, (int(WorkerPool::shared().threadCount()) + 1) * kBandsPerThread);
    WorkerPool::shared().apply(std::size_t(bands), [&](std::size_t band) {
        const int last = int(std::int64_t(rows) * (int(band) + 1) / bands);
        for (int y = int(std::int64_t(rows) * int(band) / bands); y < last; ++y) row(y);
    });
}

// The tiles' operations write every pixel, so their storages are not cleared first.
std::shared_ptr<KivStorage2> scratch(CGRect rect, const QString& name, std::optional<Color> fill, bool inRAM) {
    auto storage = KivStorage2::initWithSize(rect.size, fill, KivPixelFormat::RGBA8);
    if (!storage) return nullptr;
    // Held in RAM from the start for an operation that writes it there, so its
    // write lock neither clears it nor makes a texture for it.
    if (!fill && inRAM) storage->allocRAMForOverwrite();
    storage->setName(name);
    storage->setRectInDocumentSpace(rect);
    storage->setUntrimmedRectInDocumentSpace(rect);
    return storage;
}

// RAM for the level's pixels under the rectangle (clipped to the document) that
// the caller writes every one of, so they are neither copied nor cleared first.
// For the part of an edge tile inside the document it is the whole tile, with
// `rect` set to the tile's: the caller clears what lies outside the document,
// as a tile made for the level is, and the level then takes it as it is
// instead of a new tile it would be copied into.
std::shared_ptr<KivStorage2> freshPixels(KivTiledBuffer& level, CGRect& rect) {
    const auto mip = level.mipmapBuffer();
    CGRect clipped = mip ? CGRectIntersection(rect, mip->rectInDocumentSpace()) : CGRectNull;
    if (CGRectIsNull(clipped) || CGRectIsEmpty(clipped)) return nullptr;
    bool widened = false;
    if (const auto tiles = level.storagesInRect(clipped);
        tiles.size() == 1 && CGRectEqualToRect(clipped, rect) && mip->colorForCreatedStorages().alpha() == 0.0 &&
        level.format() == KivPixelFormat::RGBA8 && CGRectEqualToRect(tiles.front()->rectInDocumentSpace(), clipped) &&
        CGSizeEqualToSize(tiles.front()->untrimmedRectInDocumentSpace().size,
                          CGSizeMake(level.tileSize(), level.tileSize()))) {
        clipped = tiles.front()->untrimmedRectInDocumentSpace();
        widened = true;
    }
    auto storage = KivStorage2::initWithSize(clipped.size, Color::clearColor(), level.format());
    if (!storage) return nullptr;
    storage->allocRAMForOverwrite();
    if (!storage->data8()) {
        storage->cleanup();
        return nullptr;
    }
    storage->setPlainColor(std::nullopt);
    if (widened) rect = clipped;
    return storage;
}

// The tiles of a level that hold their pixels in textures, read back into RAM
// once for the whole apply: each would otherwise be read back for every tile
// whose source it meets (nine for a tile inside). On a software renderer, where
// a texture is RAM too, they stay in RAM for good, as the tiles the apply
// writes do: neither a later apply nor the write-back over them goes through a
// texture again. Elsewhere they are locked in RAM while the filter reads them.
class TilesHeldInRAM {
public:
    TilesHeldInRAM(KivTiledBuffer& level, CGRect rect) {
        std::vector<std::shared_ptr<KivStorage2>> textured;
        for (const auto& tile : level.storagesInRect(rect))
            if (!tile->isSwapped() && !tile->data8() && tile->framebuffer() != KivStorage2::kNoGLName)
                textured.push_back(tile);
        const bool keep = KivGPUContext::rendersOnTheCPU();
        locks_.reserve(textured.size());
        for (const auto& tile : textured) {
            if (keep && tile->keepInRAM() && tile->data8()) continue;
            tiles_.push_back(tile);
            locks_.emplace_back(*tile, KivStorage2Lock::Access::Read);
        }
    }
private:
    std::vector<std::shared_ptr<KivStorage2>> tiles_;
    std::vector<KivStorage2Lock> locks_;  // after the tiles: given back first
};

CGRect wholeOf(const KivStorage2& storage) { return CGRectMake(0, 0, storage.size().width, storage.size().height); }

void runPhase(KivOperation2& op, const std::shared_ptr<KivStorage2>& input, const std::shared_ptr<KivStorage2>& output,
              int phase, const std::shared_ptr<KivStorage2>& original = nullptr) {
    op.setParameter(phase, QStringLiteral("phase"));
    op.setInputStorage1(input);
    op.setInputStorage2(original);
    op.setOutputStorage(output);
    op.setInputRect(wholeOf(*input));
    op.setOutputRect(wholeOf(*output));
    op.process();
    op.setInputStorage1(nullptr);
    op.setInputStorage2(nullptr);
    op.setOutputStorage(nullptr);
}

}  // namespace

QVariantList KivFilterable::getAllDicts() {
    static const char* const table[][2] = {
        {"Blur", "KivBlurSimpleFilter"},
        {"Gaussian Blur...", "KivGaussianBlurFilter"},
        {"Box Blur...", "KivBoxBlurFilter"},
        {"Zoom Blur...", "KivZoomBlurFilter"},
        {"Radial Blur...", "KivRadialBlurFilter"},
        {"Motion Blur...", "KivMotionBlurFilter"},
        {"Pixelize...", "KivPixelizeFilter"},
        {"Surface Blur...", "KivSurfaceBlurFilter"},
        {"Sharpen...", "KivSharpenFilter"},
        {"Unsharp Mask...", "KivUnsharpMaskFilter"},
        {"Sharpen", "KivSharpenSimpleFilter"},
        {"High Pass...", "KivHighPassFilter"},
        {"Edge Detect", "KivEdgeDetectSimpleFilter"},
        {"Edge Detect...", "KivEdgeDetectFilter"},
        {"Twirl...", "KivTwirlFilter"},
        {"Pinch...", "KivPinchFilter"},
        {"Circle Waves...", "KivCircleWavesFilter"},
        {"Polar Coordinates...", "KivPolarCoordinatesFilter"},
        {"Offset...", "KivOffsetFilter"},
        {"Add Noise...", "KivAddNoiseFilter"},
        {"Diffuse...", "KivDiffuseFilter"},
        {"Emboss...", "KivEmbossFilter"},
        {"Bumpmap...", "KivBumpmapFilter"},
        {"Stripes...", "KivStripesFilter"},
        {"Checkerboard...", "KivCheckerboardFilter"},
        {"Vignette...", "KivVignetteFilter"},
        {"Pattern...", "KivPatternizeFilter"},
    };
    QVariantList all;
    for (const auto& [title, uniqId] : table)
        all.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(title)},
                               {QStringLiteral("uniqId"), QString::fromUtf8(uniqId)}});
    return all;
}

KivFilterable::KivFilterable(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : image_(image), layer_(std::move(layer)) {}

KivFilterable::~KivFilterable() {
    dropResults();
    endPreview();
}

std::shared_ptr<KivProperties> KivFilterable::properties() const {
    if (properties_ || buildingProperties_) return properties_;
    auto* self = const_cast<KivFilterable*>(this);
    buildingProperties_ = true;
    properties_ = KivProperties::properties();
    // The owner first, so that each value added puts back the one remembered for
    // its class. A filter that no shared pointer owns has its values without an
    // owner: nothing is remembered for it.
    if (const auto owner = self->weak_from_this().lock())
        properties_->setDelegate(std::weak_ptr<KivPropertiesDelegate>(owner));
    properties_->disableDelegateAndNotifications();
    self->buildProperties();
    self->propertiesBuilt();
    properties_->enableDelegateAndNotifications();
    buildingProperties_ = false;
    return properties_;
}

const std::vector<QString>& KivFilterable::propertyKeys() const {
    (void)properties();
    return propertyKeys_;
}

void KivFilterable::rememberValues() {
    if (const auto values = properties()) values->rememberAllValues();
}

void KivFilterable::propertyChanged(const std::optional<QString>& key) {
    if (key == kCenterX || key == kCenterY) placeCenterHelper(centerValue());
    refresh();
}

void KivFilterable::addCenterProperties(CGRect range, CGPoint start) {
    addLengthProperty(kCenterX, QStringLiteral("Center X"), float(CGRectGetMinX(range)), float(CGRectGetMaxX(range)),
                      float(start.x), 1);
    addLengthProperty(kCenterY, QStringLiteral("Center Y"), float(CGRectGetMinY(range)), float(CGRectGetMaxY(range)),
                      float(start.y), 1);
}

CGPoint KivFilterable::centerValue() const {
    // On the tenths the panel shows, not the nearest single-precision value.
    const auto tenths = [](float v) { return std::round(double(v) * 10) / 10; };
    return CGPointMake(tenths(floatValue(kCenterX)), tenths(floatValue(kCenterY)));
}

void KivFilterable::moveCenterValueTo(CGPoint location) {
    setPropertyValue(location.x, kCenterX);
    setPropertyValue(location.y, kCenterY);
    placeCenterHelper(centerValue());
}

void KivFilterable::startCenterAt(CGPoint location) {
    setPropertyValueQuietly(location.x, kCenterX);
    setPropertyValueQuietly(location.y, kCenterY);
}

void KivFilterable::buildProperties() {
    const auto keyboardUnit = KivProperty::property();
    keyboardUnit->setTitle(QStringLiteral("ios Keyboard Unit"));
    keyboardUnit->setMinimumValue(0);
    keyboardUnit->setMaximumValueQuiet(7);
    keyboardUnit->setConversionFactor(1);
    keyboardUnit->setSave(false);
    keyboardUnit->setDefaultValue(0);
    keyboardUnit->setDataObj(KivPresetManager::sharedInstance()->unitsContainer());
    properties_->addProperty(keyboardUnit, QStringLiteral("iosKeyboardUnit"));
}

void KivFilterable::addProperty(const std::shared_ptr<KivProperty>& property, const QString& key) {
    if (!properties_ || !property) return;
    properties_->addProperty(property, key);
    if (std::find(propertyKeys_.begin(), propertyKeys_.end(), key) == propertyKeys_.end()) propertyKeys_.push_back(key);
}

std::shared_ptr<KivProperty> KivFilterable::addNumberProperty(const QString& key, const QString& title, float minimum,
                                                              float maximum, float defaultValue, float step,
                                                              KivUnit unit, float conversionFactor, int decimals) {
    const auto property = KivProperty::property();
    property->setTitle(title);
    property->setMinimumValue(minimum);
    property->setMaximumValueQuiet(maximum);
    property->setConversionFactor(conversionFactor);
    property->setIncrementStep(step);
    property->setDefaultUnit(unit);
    property->setDisplayUnit(unit);
    property->setCurrentUnit(unit);
    property->setPxUnitDecimalPlaces(decimals);
    property->setDefaultValue(defaultValue);
    addProperty(property, key);
    return property;
}

std::shared_ptr<KivProperty> KivFilterable::addLengthProperty(const QString& key, const QString& title, float minimum,
                                                              float maximum, float defaultValue, int decimals,
                                                              float step) {
    const auto property =
        addNumberProperty(key, title, minimum, maximum, defaultValue, step, KivUnitPixel, 1, decimals);
    // Shown in the panel's length unit, converted with the document's resolution.
    property->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    return property;
}

std::shared_ptr<KivProperty> KivFilterable::addRadiusProperty(const QString& key, const QString& title, float minimum,
                                                              float maximum, float defaultValue, int decimals) {
    const auto property = addLengthProperty(key, title, minimum, maximum, defaultValue, decimals);
    property->setCurvature(KivCurvature::initWithType(KivCurvature::BlurRadius, minimum, maximum));
    return property;
}

std::shared_ptr<KivProperty> KivFilterable::addPercentProperty(const QString& key, const QString& title, float minimum,
                                                               float maximum, float defaultValue, int decimals) {
    return addNumberProperty(key, title, minimum, maximum, defaultValue, 0.01f, KivUnitPercent, 100, decimals);
}

std::shared_ptr<KivProperty> KivFilterable::addAngleProperty(const QString& key, const QString& title, float minimum,
                                                             float maximum, float defaultValue, float step,
                                                             int decimals) {
    return addNumberProperty(key, title, minimum, maximum, defaultValue, step, KivUnitDegree, 57.29578f, decimals);
}

std::shared_ptr<KivProperty> KivFilterable::addEdgeModeProperty(int defaultValue, bool withOptions) {
    const auto property = KivProperty::property();
    property->setTitle(QStringLiteral("Edge Mode"));
    property->setMinimumValue(KivEdgeModeTransparent);
    property->setMaximumValueQuiet(KivEdgeModeBlack);
    property->setConversionFactor(1);
    property->setDefaultValue(float(defaultValue));
    if (withOptions) property->setDataObj(KivPresetManager::sharedInstance()->edgeModesContainer());
    addProperty(property, QStringLiteral("edgeMode"));
    return property;
}

std::shared_ptr<KivProperty> KivFilterable::addSwitchProperty(const QString& key, const QString& title, bool defaultOn) {
    return addNumberProperty(key, title, 0, 1, defaultOn ? 1 : 0, 1);
}

float KivFilterable::floatValue(const QString& key) const {
    const auto values = properties();
    return values ? values->floatForKey(key) : 0.0f;
}

int KivFilterable::intValue(const QString& key) const {
    const auto values = properties();
    return values ? values->integerForKey(key) : 0;
}

bool KivFilterable::boolValue(const QString& key) const {
    const auto values = properties();
    return values && values->boolForKey(key);
}

void KivFilterable::setPropertyValue(double value, const QString& key) {
    const auto values = properties();
    if (!values || !std::isfinite(value)) return;
    values->setFloat(float(value), key);
    // Without an owner the set tells no one of the change.
    if (!values->delegate()) refresh();
}

void KivFilterable::setPropertyValueQuietly(double value, const QString& key) {
    const auto values = properties();
    const auto property = values ? values->propertyForKey(key) : nullptr;
    if (!property || !std::isfinite(value)) return;
    property->setValueQuiet(property->clampValue(float(value)));
}

void KivFilterable::startPreview() {
    const auto image = image_.lock();
    const auto op = filterOperation();
    if (!image || !layer_ || !op || preview_) return;
    updateOperationsParameters();
    preview_ = KivFilterPreview::initWithImage(
        image, layer_, op, {invertSelection_, layer_->isTransparencyLocked() && !ignoreLockedAlpha()});
    if (preview_) layer_->startFilteringWithFilter(preview_);
}

void KivFilterable::endPreview() {
    if (!preview_) return;
    if (layer_ && layer_->filterable() == preview_) layer_->endFiltering();
    else preview_->cleanup();
    preview_.reset();
}

void KivFilterable::refresh() {
    updateOperationsParameters();
    if (!preview_) return;
    preview_->refresh();
    if (const auto image = image_.lock()) image->refreshCanvas();
}

void KivFilterable::hideFilterPreview() {
    if (preview_) preview_->hideFilterPreview();
    refresh();
}

void KivFilterable::showFilterPreview() {
    if (preview_) preview_->showFilterPreview();
    refresh();
}

void KivFilterable::dropResults() {
    for (const TileResult& result : results_)
        if (result.pixels) result.pixels->cleanup();
    results_.clear();
    pending_.clear();
}

bool KivFilterable::prepareToApply() {
    dropResults();
    failed_ = false;
    const auto buffer = layer_ ? layer_->contentBuffer() : nullptr;
    const auto level = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!level || buffer->format() != KivPixelFormat::RGBA8 || !filterOperation()) return false;
    // Within a selection the tiles beyond its bounds keep their pixels: they
    // are neither filtered nor recorded for undo (all are when it is inverted).
    const auto image = image_.lock();
    const auto mask = image && image->hasSelection() && !invertSelection_
                          ? std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable())
                          : nullptr;
    const CGRect bounds = mask && mask.get() != layer_.get() ? mask->contentBoundsInDocumentSpace() : CGRectNull;
    for (const auto& tile : level->allStorages())
        if (CGRectIsNull(bounds) || CGRectIntersectsRect(tile->rectInDocumentSpace(), bounds))
            pending_.push_back(tile->rectInDocumentSpace());
    // With the tiles pending the filter knows it is applying, not previewing.
    updateOperationsParameters();
    tileCount_ = pending_.size();
    return true;
}

std::shared_ptr<KivStorage2> KivFilterable::runOperation(KivOperation2& op, std::shared_ptr<KivStorage2> input,
                                                         CGRect rect, const QString& name, std::optional<Color> fill,
                                                         bool writesInRAM, std::optional<CGRect> lastClip) {
    // An operation that sets its result against the unfiltered pixels gets them again as input 2.
    const auto original = op.processingPhases() > 1 && op.needsOriginalStorageInAllPhases() ? input : nullptr;
    // The last phase need only draw its clip, and each phase before it what the next one reads.
    std::vector<std::optional<CGRect>> clips(std::size_t(std::max(op.processingPhases(), 1)));
    clips.back() = lastClip;
    for (std::size_t phase = clips.size() - 1; phase > 0; --phase)
        if (clips[phase]) clips[phase - 1] = op.phaseInputClip(int(phase) + 1, *clips[phase], input->level());
    for (int phase = 1; phase <= op.processingPhases(); ++phase) {
        auto next = scratch(rect, name, fill, writesInRAM);
        if (!next) {
            input->cleanup();
            if (original && original != input) original->cleanup();
            return nullptr;
        }
        op.setDrawClip(clips[std::size_t(phase) - 1]);
        runPhase(op, input, next, phase, phase > 1 ? original : nullptr);
        if (input != original) input->cleanup();
        input = next;
    }
    if (original) original->cleanup();
    return input;
}

void KivFilterable::addCenterHelper(CGPoint location) {
    const auto container = KivPresetManager::sharedInstance()->existingToolsContainer();
    const auto tool = container ? std::dynamic_pointer_cast<KivTool>(container->activeTool()) : nullptr;
    if (!tool) return;
    const auto helper = tool->addMovablePivotHelper();
    if (!helper) return;
    helper->setDelegate(shared_from_this());
    helper->setReceiveAllEvents(true);
    helper->setLocationInDocumentSpace(location);
    helperTool_ = tool;
    centerHelper_ = helper;
}

void KivFilterable::placeCenterHelper(CGPoint location) {
    if (const auto helper = centerHelper_.lock()) helper->setLocationInDocumentSpace(location);
}

void KivFilterable::removeHelpers() {
    const auto tool = helperTool_.lock();
    if (const auto helper = centerHelper_.lock(); tool && helper) tool->removeHelper(helper);
    centerHelper_.reset();
    helperTool_.reset();
}

void KivFilterable::beginHelper(KivImageHelper& helper) { moveHelper(helper); }

void KivFilterable::moveHelper(KivImageHelper& helper) {
    if (&helper != centerHelper_.lock().get()) return;
    centerHelperMoved(helper.locationInDocumentSpace());
    if (helperMoved_) helperMoved_();
}

std::shared_ptr<KivStorage2> KivFilterable::plainCopyOfRect(std::shared_ptr<KivStorage2>& held, CGRect rect) const {
    const auto buffer = layer_ ? layer_->contentBuffer() : nullptr;
    const auto level = buffer ? buffer->bufferInLevel(1) : nullptr;
    if (!level || CGRectIsNull(rect) || CGRectIsEmpty(rect)) return nullptr;
    if (!held || !CGRectEqualToRect(held->rectInDocumentSpace(), rect)) {
        if (held) held->cleanup();
        held = level->getRAMStorageWithRect(rect);
        if (held) held->setRectInDocumentSpace(rect);
    }
    return held;
}

std::shared_ptr<KivStorage2> KivFilterable::filteredAround(KivTiledBuffer& level, CGRect rect, CGRect& source) const {
    const auto op = filterOperation();
    if (!op) return nullptr;
    // The operation's result over the tile, computed from the unfiltered pixels around it.
    source = CGRectIntegral(op->sourceRectFromRect(rect, 1));
    const int edgeMode = op->hasParameter(QStringLiteral("edgeMode")) ? op->edgeMode() : KivEdgeModeClamp;
    // An operation working on the CPU reads its source in RAM: no texture is
    // made, cleared, drawn and read back for it. The repeating edge is drawn.
    const bool inRAM = operationWritesInRAM() && edgeMode != KivEdgeModeWrap;
    auto input = inRAM ? getRAMStorageWithRect(level, source, edgeMode)
                       : getVRAMStorageWithRect(level, source, nullptr, edgeMode);
    if (input && inRAM) input->setRectInDocumentSpace(source);
    // The last pass need only draw the tile; the source around it is read, not kept.
    auto result = input ? runOperation(*op, std::move(input), source, QStringLiteral("Filterable operation output"),
                                       std::nullopt, operationWritesInRAM(),
                                       CGRectOffset(rect, -source.origin.x, -source.origin.y))
                        : nullptr;
    op->setDrawClip(std::nullopt);
    return result;
}

bool KivFilterable::computeTiles(const std::vector<CGRect>& rects) {
    const auto level = layer_->contentBuffer()->bufferInLevel(1);
    if (!level || rects.empty()) return false;
    CGRect around = CGRectNull;
    for (const CGRect& rect : rects) around = CGRectUnion(around, rect);
    CGRect source = CGRectNull;
    const auto result = filteredAround(*level, around, source);
    if (!result) return false;
    const bool mixed = mixIntoLayerPixels(rects, *result, source.origin);
    result->cleanup();
    return mixed;
}

std::size_t KivFilterable::tilesComputedTogether(std::size_t first) const {
    // Only the CPU loops of an operation that writes into RAM, whose pixels
    // do not depend on where the computed rectangle starts; a column of a
    // large layer's tiles at most.
    constexpr std::size_t kMostTiles = 8;
    if (first >= pending_.size() || !operationWritesInRAM()) return std::min<std::size_t>(1, pending_.size() - first);
    std::size_t count = 1;
    while (count < kMostTiles && first + count < pending_.size()) {
        const CGRect last = pending_[first + count - 1], next = pending_[first + count];
        const bool below = next.origin.x == last.origin.x && next.size.width == last.size.width &&
                           next.origin.y == CGRectGetMaxY(last);
        const bool beside = next.origin.y == last.origin.y && next.size.height == last.size.height &&
                            next.origin.x == CGRectGetMaxX(last);
        if (!below && !beside) break;
        ++count;
    }
    return count;
}

bool KivFilterable::applyFilterToTiledBuffer(KivTiledBuffer& buffer) {
    // Every tile reads the unfiltered pixels of its neighbours: no tile is
    // written before all the results are made.
    return applyFilterToTiledBuffer(buffer, buffer);
}

bool KivFilterable::applyFilterToTiledBuffer(KivTiledBuffer& source, KivTiledBuffer& destBuffer) {
    // Document pixels at full size only: the operations' rectangles are level 1's.
    if (!filterOperation() || source.level() != 1 || destBuffer.level() != 1 ||
        source.format() != KivPixelFormat::RGBA8 || destBuffer.format() != KivPixelFormat::RGBA8)
        return false;
    updateOperationsParameters();
    const auto tiles = destBuffer.allStorages();
    // Each tile's part of the result, written into the tiles once all are made.
    std::vector<std::pair<CGRect, std::shared_ptr<KivStorage2>>> parts;
    const auto dropParts = [&parts] {
        for (const auto& part : parts) part.second->cleanup();
    };
    {
        std::optional<TilesHeldInRAM> held;
        if (operationWritesInRAM())
            if (const auto mip = source.mipmapBuffer()) held.emplace(source, mip->rectInDocumentSpace());
        for (const auto& tile : *tiles) {
            const CGRect rect = tile->rectInDocumentSpace();
            if (CGRectIsEmpty(rect)) continue;
            CGRect around = CGRectNull;
            const auto result = filteredAround(source, rect, around);
            if (!result) {
                dropParts();
                return false;
            }
            const auto part = KivStorage2::initWithSize(rect.size, Color::clearColor(), KivPixelFormat::RGBA8);
            bool copied = false;
            if (part) {
                part->allocRAMForOverwrite();
                KivStorage2Lock writing(*part, KivStorage2Lock::Access::ReadAndWrite);
                KivStorage2Lock reading(*result, KivStorage2Lock::Access::Read);
                copied = part->data8() && result->data8();
                const int dx = int(rect.origin.x - around.origin.x), dy = int(rect.origin.y - around.origin.y);
                // On the worker pool, which first-touches the part's fresh memory.
                forEachRowOnThePool(copied ? part->height() : 0, [&](int y) {
                    std::memcpy(part->data8() + std::ptrdiff_t(y) * part->bytesPerRow(),
                                result->data8() + std::ptrdiff_t(y + dy) * result->bytesPerRow() + std::ptrdiff_t(dx) * 4,
                                std::size_t(part->width()) * 4);
                });
            }
            result->cleanup();
            if (!copied) {
                if (part) part->cleanup();
                dropParts();
                return false;
            }
            parts.emplace_back(rect, part);
        }
    }
    const CGSize tileSize = CGSizeMake(destBuffer.tileSize(), destBuffer.tileSize());
    for (const auto& [rect, part] : parts) {
        // A part that is exactly one of the buffer's 8-bit tiles becomes that
        // tile instead of being copied into it; the tile's own pixels go.
        const auto tiles = destBuffer.storagesInRect(rect);
        const auto& tile = tiles.size() == 1 ? tiles.front() : nullptr;
        if (tile && tile->format() == KivPixelFormat::RGBA8 && !tile->halfPacked() && !part->halfPacked() &&
            CGSizeEqualToSize(tile->size(), tileSize) && CGSizeEqualToSize(part->size(), tileSize) &&
            CGRectEqualToRect(tile->untrimmedRectInDocumentSpace(), rect)) {
            part->setName(tile->name());
            destBuffer.addStorage(part, tile->location());
            tile->setTiledBuffer({});
            tile->cleanup();
            continue;
        }
        destBuffer.applyRAMStorage(*part, rect);
        part->cleanup();
    }
    return true;
}

bool KivFilterable::mixIntoLayerPixels(const std::vector<CGRect>& rects, KivStorage2& result, CGPoint resultOrigin) {
    const auto level = layer_->contentBuffer()->bufferInLevel(1);
    const auto image = image_.lock();
    if (!level || !image) return false;
    // Mixed with the unfiltered pixels by the selection, the layer's alpha kept when locked.
    const auto mask = image->hasSelection() && image->selectable().get() != static_cast<void*>(layer_.get())
                          ? std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable())
                          : nullptr;
    const bool lockAlpha = layer_->isTransparencyLocked() && !ignoreLockedAlpha();
    // Filtered everywhere and nothing kept: the result as it is, over fresh memory.
    const bool whole = !mask && !lockAlpha && !invertSelection_;
    // Each rectangle's pixels written and what they are mixed by.
    struct Mix {
        CGRect rect, target;
        std::shared_ptr<KivStorage2> original, coverage;
        CGRect covered;
    };
    std::vector<Mix> mixes;
    mixes.reserve(rects.size());
    const auto dropMixes = [&mixes] {
        for (const Mix& mix : mixes) {
            mix.original->cleanup();
            if (mix.coverage) mix.coverage->cleanup();
        }
    };
    for (const CGRect& rect : rects) {
        CGRect target = rect;
        const auto original = whole ? freshPixels(*level, target) : level->getRAMStorageWithRect(rect);
        if (!original) {
            dropMixes();
            return false;
        }
        const auto coverage = mask ? mask->getContentRAMStorageInRect(rect) : nullptr;
        const CGRect covered = mask ? CGRectIntersection(rect, mask->rectInDocumentSpace()) : CGRectNull;
        mixes.push_back({rect, target, original, coverage, covered});
    }
    {
        KivStorage2Lock reading(result, KivStorage2Lock::Access::Read);
        std::vector<KivStorage2Lock> locks;
        locks.reserve(mixes.size() * 2);
        bool held = result.data8() != nullptr;
        for (const Mix& mix : mixes) {
            locks.emplace_back(*mix.original, KivStorage2Lock::Access::ReadAndWrite);
            if (mix.coverage) locks.emplace_back(*mix.coverage, KivStorage2Lock::Access::Read);
            held = held && mix.original->data8() && (!mix.coverage || mix.coverage->data8());
        }
        if (!held) {
            locks.clear();
            dropMixes();
            return false;
        }
        const auto wholeRow = [&](const Mix& mix, int y) {
            const KivStorage2& original = *mix.original;
            const CGRect rect = mix.rect;
            const int dx = int(rect.origin.x - resultOrigin.x), dy = int(rect.origin.y - resultOrigin.y);
            // Where the rectangle's rows start in the pixels written (a whole edge tile reaches beyond it).
            const int left = int(rect.origin.x - mix.target.origin.x), top = int(rect.origin.y - mix.target.origin.y);
            const bool widened = !CGRectEqualToRect(mix.target, rect);
            const int width = widened ? int(rect.size.width) : original.width();
            const int height = widened ? int(rect.size.height) : original.height();
            uint8_t* row = original.data8() + std::ptrdiff_t(y) * original.bytesPerRow();
            if (y < top || y >= top + height) {
                std::memset(row, 0, std::size_t(original.width()) * 4);
                return;
            }
            uint8_t* to = row + std::ptrdiff_t(left) * 4;
            std::memset(row, 0, std::size_t(left) * 4);
            std::memset(to + std::ptrdiff_t(width) * 4, 0, std::size_t(original.width() - left - width) * 4);
            std::memcpy(to, result.data8() + std::ptrdiff_t(y - top + dy) * result.bytesPerRow() + dx * 4,
                        std::size_t(width) * 4);
            // Transparent pixels carry no colour, as the mix below leaves them.
            for (int x = 0; x < width; ++x)
                if (to[x * 4 + 3] == 0) std::memset(to + x * 4, 0, 4);
        };
        const auto mixedRow = [&](const Mix& mix, int y) {
            const KivStorage2& original = *mix.original;
            const KivStorage2* coverage = mix.coverage.get();
            const CGRect rect = mix.rect, covered = mix.covered;
            const int maskStep = coverage ? coverage->bytesPerPixel() : 0;
            const int dx = int(rect.origin.x - resultOrigin.x), dy = int(rect.origin.y - resultOrigin.y);
            uint8_t* to = original.data8() + std::ptrdiff_t(y) * original.bytesPerRow();
            const uint8_t* from = result.data8() + std::ptrdiff_t(y + dy) * result.bytesPerRow() + dx * 4;
            const double documentY = rect.origin.y + y;
            const bool rowCovered = coverage && documentY >= CGRectGetMinY(covered) && documentY < CGRectGetMaxY(covered);
            for (int x = 0; x < original.width(); ++x) {
                const double documentX = rect.origin.x + x;
                double m = mask ? 0.0 : 1.0;
                if (rowCovered && documentX >= CGRectGetMinX(covered) && documentX < CGRectGetMaxX(covered)) {
                    const uint8_t* sample = coverage->data8() +
                                            std::ptrdiff_t(documentY - CGRectGetMinY(covered)) * coverage->bytesPerRow() +
                                            std::ptrdiff_t(documentX - CGRectGetMinX(covered)) * maskStep;
                    m = (maskStep >= 4 ? sample[3] : sample[0]) / 255.0;
                }
                if (invertSelection_) m = 1.0 - m;
                uint8_t* o = to + x * 4;
                const uint8_t* f = from + x * 4;
                const double filteredAlpha = (lockAlpha ? o[3] : f[3]) / 255.0;
                const double inside = filteredAlpha * m;
                const double outside = o[3] / 255.0 * (1.0 - m);
                const double alpha = inside + outside;
                if (alpha <= 0.0) {
                    o[0] = o[1] = o[2] = o[3] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    o[c] = uint8_t(std::lround((f[c] * inside + o[c] * outside) / alpha));
                o[3] = uint8_t(std::lround(std::min(alpha, 1.0) * 255.0));
            }
        };
        // Every rectangle's rows in one round of the worker pool: the fresh
        // memory is first touched there too, not on this thread while the
        // pool waits, and the pool is not waited for once per rectangle.
        std::vector<int> firstRows{0};
        for (const Mix& mix : mixes) firstRows.push_back(firstRows.back() + mix.original->height());
        forEachRowOnThePool(firstRows.back(), [&](int row) {
            const auto i = std::size_t(std::upper_bound(firstRows.begin(), firstRows.end(), row) - firstRows.begin()) - 1;
            const int y = row - firstRows[i];
            whole ? wholeRow(mixes[i], y) : mixedRow(mixes[i], y);
        });
    }
    for (const Mix& mix : mixes) {
        if (mix.coverage) mix.coverage->cleanup();
        results_.push_back({mix.target, mix.original});
    }
    return true;
}

bool KivFilterable::applyPlainBufferFilter(CGRect bufferRect) {
    const auto op = filterOperation();
    const auto level = layer_->contentBuffer()->bufferInLevel(1);
    const auto image = image_.lock();
    const CGRect rect = CGRectIntegral(bufferRect);
    if (!op || !level || !image || CGRectIsEmpty(rect)) return false;
    auto source = level->getRAMStorageWithRect(rect);
    if (!source) return false;
    source->setRectInDocumentSpace(rect);
    op->setPlainStorage(source);
    std::shared_ptr<KivStorage2> mask;
    if (op->needsMaskBuffer()) {
        // The operation confines itself to the selection it is given.
        if (const auto selection = std::dynamic_pointer_cast<KivLoadContentMerger>(image->selectable());
            selection && image->hasSelection() && selection.get() != layer_.get())
            mask = selection->getContentRAMStorageInRect(rect);
        op->setMaskStorage(mask);
    }
    const auto result = runOperation(*op, KivStorage2::initWithStorage(*source), rect, QStringLiteral("Filter Ram Output"), Color::clearColor());
    op->setPlainStorage(nullptr);
    op->setMaskStorage(nullptr);
    if (mask) mask->cleanup();
    bool done = false;
    if (result && !refusal().isEmpty()) {
        result->cleanup();
    } else if (result && op->needsMaskBuffer()) {
        results_.push_back({rect, result});
        done = true;
    } else if (result) {
        // Written back through the same mix and lock as the tiles.
        done = mixIntoLayerPixels({rect}, *result, rect.origin);
        result->cleanup();
    }
    source->cleanup();
    return done;
}

namespace {

// Pixels to write over a level, placed at `rect`.
struct Written {
    CGRect rect;
    std::shared_ptr<KivStorage2> pixels;
};

// Writes the pixels over the level's tiles and returns the undo record of
// every tile they meet. An 8-bit tile the pixels cover wholly goes to the
// record as it is and the level takes a new tile there: the pixels themselves
// when they are exactly that tile, else a new tile they are written into.
// Any other tile is copied for the record first. The pixels are used up.
KivLoadContentMerger::IdentifierSet writeKeepingReplacedTiles(KivTiledBuffer& level, std::vector<Written> results) {
    KivLoadContentMerger::IdentifierSet kept;
    const auto mip = level.mipmapBuffer();
    const CGRect layerRect = mip ? mip->rectInDocumentSpace() : CGRectNull;
    const CGSize tileSize = CGSizeMake(level.tileSize(), level.tileSize());
    const auto plainTileBytes = [&](const KivStorage2& storage) {
        return storage.format() == KivPixelFormat::RGBA8 && !storage.halfPacked() &&
               CGSizeEqualToSize(storage.size(), tileSize);
    };
    std::set<std::pair<double, double>> recorded;
    for (Written& result : results) {
        if (!result.pixels) continue;
        const CGRect clipped = CGRectIntersection(result.rect, layerRect);
        bool taken = false;
        for (const auto& tile : CGRectIsNull(clipped) ? std::vector<std::shared_ptr<KivStorage2>>{}
                                                      : level.storagesInRect(clipped)) {
            // A tile met by an earlier result is recorded already.
            if (!recorded.insert({tile->location().x, tile->location().y}).second) continue;
            const QString tileName = tile->name();
            // Every pixel of the tile the layer shows is about to be written:
            // the step keeps the tile as it is and the layer takes a new one,
            // the result itself when it is exactly that tile.
            const bool whole = plainTileBytes(*tile) && CGRectContainsRect(clipped, tile->rectInDocumentSpace());
            const bool exact = whole && plainTileBytes(*result.pixels) &&
                               CGRectEqualToRect(result.rect, tile->untrimmedRectInDocumentSpace());
            const auto fresh = exact   ? result.pixels
                               : whole ? KivStorage2::initWithSize(tileSize, mip->colorForCreatedStorages(), level.format())
                                       : nullptr;
            std::shared_ptr<KivStorage2> record;
            if (fresh) {
                fresh->setName(tileName);
                level.addStorage(fresh, tile->location());
                tile->setTiledBuffer({});
                record = tile;
                taken = taken || exact;
            } else {
                record = KivStorage2::initWithStorage(*tile);
            }
            record->setForUndo(true);
            record->setName(QStringLiteral("Undo %1").arg(tileName));
            kept.push_back(KivIdentifier::initWithIdentifier(record->identifier(), true));
        }
        if (taken) continue;
        level.applyRAMStorage(*result.pixels, result.rect);
        result.pixels->cleanup();
    }
    return kept;
}

}  // namespace

bool KivFilterable::finishApply() {
    const auto image = image_.lock();
    const auto level = layer_->contentBuffer() ? layer_->contentBuffer()->bufferInLevel(1) : nullptr;
    if (!image || !level || failed_) {
        dropResults();
        return false;
    }
    // The step records every tile a result is written to, outside the
    // selection too when the filter acts there.
    UndoManager& undo = *image->undoManager();
    prepareToUndo(undo);
    undo.beginUndoGrouping();
    std::vector<Written> written;
    written.reserve(results_.size());
    for (TileResult& result : results_) written.push_back({result.rect, std::exchange(result.pixels, nullptr)});
    dropResults();
    const KivLoadContentMerger::IdentifierSet kept = writeKeepingReplacedTiles(*level, std::move(written));
    undo.registerUndoWithTarget<KivMerger>(layer_, [kept](KivMerger& merger) {
        static_cast<KivLoadContentMerger&>(merger).blitStorages(kept, true);
    });
    layer_->dirtyAllMipmapNodes();
    layer_->invalidateContentBounds();
    layer_->changed();
    undo.endUndoGrouping();
    finalizeUndoWithTitle(undo, name(), image, std::nullopt);
    return true;
}

bool KivFilterable::applyFilter() {
    ++generation_;
    completion_ = nullptr;
    if (!prepareToApply()) return false;
    applying_ = true;
    if (const CGRect plain = plainBufferRect(); !CGRectIsNull(plain)) {
        pending_.clear();
        if (!applyPlainBufferFilter(plain)) failed_ = true;
    }
    {
        std::optional<TilesHeldInRAM> held;
        if (!pending_.empty() && operationWritesInRAM()) {
            CGRect around = CGRectNull;
            for (const CGRect& rect : pending_) around = CGRectUnion(around, rect);
            const auto op = filterOperation();
            held.emplace(*layer_->contentBuffer()->bufferInLevel(1), op->sourceRectFromRect(around, 1));
        }
        // Neighbouring tiles in one piece: the worker pool runs each pass over
        // all of them at once, and the pixels around them are read once.
        for (std::size_t first = 0; first < pending_.size();) {
            const std::size_t count = tilesComputedTogether(first);
            const auto begin = pending_.begin() + std::ptrdiff_t(first);
            if (!computeTiles(std::vector<CGRect>(begin, begin + std::ptrdiff_t(count)))) {
                failed_ = true;
                break;
            }
            first += count;
        }
    }
    pending_.clear();
    const bool done = finishApply();
    applying_ = false;
    return done;
}

void KivFilterable::applyFilterWithCompletionHandler(CompletionHandler handler) {
    const std::size_t generation = ++generation_;
    completion_ = std::move(handler);
    if (!prepareToApply()) {
        if (auto done = std::exchange(completion_, nullptr)) done(true);
        return;
    }
    if (pending_.empty()) {
        const bool ok = finishApply();
        if (auto done = std::exchange(completion_, nullptr)) done(!ok);
        return;
    }
    applyNextTile(generation);
}

void KivFilterable::applyNextTile(std::size_t generation) {
    if (generation != generation_ || pending_.empty()) return;
    const double done = double(tileCount_ - pending_.size()) / double(tileCount_);
    NotificationCenter::defaultCenter()->postNotification(Notification(kProgressUpdate, QVariant(done)));
    const CGRect rect = pending_.front();
    pending_.erase(pending_.begin());
    if (!failed_ && !computeTiles({rect})) failed_ = true;
    const std::weak_ptr<KivFilterable> weak = weak_from_this();
    if (!pending_.empty()) {
        MainQueue::shared().async([weak, generation] {
            if (const auto self = weak.lock()) self->applyNextTile(generation);
        });
        return;
    }
    MainQueue::shared().async([weak, generation] {
        const auto self = weak.lock();
        if (!self || generation != self->generation_) return;
        const bool ok = self->finishApply();
        if (auto handler = std::exchange(self->completion_, nullptr)) handler(!ok);
    });
}

void KivFilterable::cancel() {
    ++generation_;
    completion_ = nullptr;
    dropResults();
}
