/*
 * Draws a document's composite into a fresh storage and builds preset items from it. The get
 * functions stop at the finished item; the add functions build on them, put the item in the
 * current group of its library and, for patterns and brushes, then hand it to the active tool. A
 * null from one step is passed on by the next, so nothing is added or handed over after a failure.
 */
#include "engine/presets/KivImage3Presets.h"

#include "engine/brush/KivImageStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/presets/KivPatternsPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/storage/KivStorage2.h"

namespace KivImage3Presets {
namespace {

// The largest side a preset takes from the picture.
constexpr double MaxSide = 4000;
// The one-component format of the grey pictures.
constexpr int64_t OneComponentFormat = 1;

// The composite in a storage of its own; none for a picture that cannot be taken.
std::shared_ptr<KivStorage2> compositeStorage(KivImage3& image, bool mono) {
    const QImage picture = image.getOSImageWithMaxSize(CGSizeMake(MaxSide, MaxSide), 1);
    if (picture.isNull()) return nullptr;
    const auto storage = KivStorage2::initWithOSImage(picture);
    // The conversion works in place on the storage just made, so the document's pixels stay as
    // they are.
    if (storage && mono) storage->convertPixelsToFormat(OneComponentFormat, Color::whiteColor(), false);
    return storage;
}

// Appends the item to the library's current group; false without either.
bool addToCurrentGroup(const std::shared_ptr<KivPresetContainer>& library, const std::shared_ptr<KivPresetItem>& item) {
    // A null item is refused here, so callers need not test what the get functions gave them.
    const auto group = library && item ? library->currentGroup() : nullptr;
    return group && group->addItem(item);
}

// The container is looked up before the composite is drawn, so a missing library or one of another
// type costs no rendering. The tool gets the pattern only once the group has accepted it.
std::shared_ptr<KivPatternPresetItem> addPatternPreset(KivImage3& image, bool mono) {
    const auto patterns = std::dynamic_pointer_cast<KivPatternsPresetContainer>(
        KivPresetManager::sharedInstance()->patternsContainer());
    if (!patterns) return nullptr;
    const auto pattern = getPatternPresetItemWithMono(image, mono);
    if (!addToCurrentGroup(patterns, pattern)) return nullptr;
    (void)patterns->setPatternInCurrentTool(pattern);
    return pattern;
}

}  // namespace

std::shared_ptr<KivImagePresetItem> getImagePresetItemWithMono(KivImage3& image, bool mono) {
    const auto storage = compositeStorage(image, mono);
    return storage ? KivImagePresetItem::initWithStorage(*storage) : nullptr;
}

std::shared_ptr<KivPatternPresetItem> getPatternPresetItemWithMono(KivImage3& image, bool mono) {
    const auto storage = compositeStorage(image, mono);
    return storage ? KivPatternPresetItem::patternWithStorage(*storage) : nullptr;
}

std::shared_ptr<KivBrushPresetItem> getBrushPresetItem(KivImage3& image) {
    // Three makers are chained, grey image, stamp, then brush, and a null from one skips the rest.
    const auto tip = getImagePresetItemWithMono(image, true);
    const auto stamp = tip ? KivImageStamp::initWithImageItem(tip) : nullptr;
    return stamp ? KivBrushPresetItem::initWithStamp(stamp) : nullptr;
}

std::shared_ptr<KivPatternPresetItem> addRGBAPatternPreset(KivImage3& image) { return addPatternPreset(image, false); }

std::shared_ptr<KivPatternPresetItem> addBWPatternPreset(KivImage3& image) { return addPatternPreset(image, true); }

std::shared_ptr<KivImagePresetItem> addBWImagePreset(KivImage3& image) {
    const auto tip = getImagePresetItemWithMono(image, true);
    return addToCurrentGroup(KivPresetManager::sharedInstance()->imagesContainer(), tip) ? tip : nullptr;
}

// Keeps the order of addPatternPreset: library, item, group, then tool, so a refused brush never
// reaches the tool.
std::shared_ptr<KivBrushPresetItem> addBrushPreset(KivImage3& image) {
    const auto brushes = std::dynamic_pointer_cast<KivBrushesPresetContainer>(
        KivPresetManager::sharedInstance()->brushesContainer());
    if (!brushes) return nullptr;
    const auto brush = getBrushPresetItem(image);
    if (!addToCurrentGroup(brushes, brush)) return nullptr;
    (void)brushes->setBrushInCurrentTool(brush);
    return brush;
}

}  // namespace KivImage3Presets
