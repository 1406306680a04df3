/*
 * Walks the document's layer tree, makes a builder for each layer the file can hold, turns the
 * builders into records and writes them together with the merged image. Each storage that supplies
 * pixels is registered through `keep`, since the writer reads it long after the method that made
 * it has returned. `cleanupStorages` releases them all once the document and the writer are gone.
 * Identifiers are drawn while the builders are made and are distinct within one export.
 */
#include "formats/psd/OVPhotoshopDocumentExport.h"

#include "engine/document/KivImage3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivLoadContentMerger.h"
#include "engine/document/KivRootLayers.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "formats/psd/OVBlendingModeEnumMap.h"
#include "formats/psd/OVPSDOutputStream.h"
#include "formats/psd/OVPhotoshopDocumentBuilder.h"
#include "formats/psd/OVPhotoshopDocumentWriter.h"
#include "platform/Color.h"

#include <cmath>
#include <cstdlib>

namespace {

// PSD files hold at most 30000 pixels a side.
constexpr double kMaximumSide = 30000;

struct Rect32 {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
};

// A null or empty rectangle becomes all zeros before any cast is made. Other edges lose their
// fraction toward zero: 10.7 becomes 10 and -0.5 becomes 0.
Rect32 rect32(CGRect rect) {
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return {};
    return {int32_t(CGRectGetMinY(rect)), int32_t(CGRectGetMinX(rect)), int32_t(CGRectGetMaxY(rect)),
            int32_t(CGRectGetMaxX(rect))};
}

}  // namespace

uint32_t OVPhotoshopDocumentExport::defaultRandom() { return uint32_t(::random()); }

OVPhotoshopDocumentExport::OVPhotoshopDocumentExport(KivImage3& image, RandomSource random)
    : image_(image), random_(std::move(random)) {}

// The builder methods are public and may keep storages without an export following, so the
// destructor releases what is left.
OVPhotoshopDocumentExport::~OVPhotoshopDocumentExport() { cleanupStorages(); }

bool OVPhotoshopDocumentExport::exportToPSDWithURL(const QUrl& url, Error* error) {
    const CGSize size = image_.size();
    // Checked before any storage is made, so this early return has nothing to release.
    if (size.width < 1 || size.height < 1 || size.width > kMaximumSide || size.height > kMaximumSide) {
        return Error::fill(error, Error::errorWithDomain(OVPSDOutputStream::ErrorDomain, OVPSDOutputStream::WriteFailed,
                                                         QStringLiteral("A PSD file holds at most 30000 × 30000 pixels.")));
    }
    OVPhotoshopDocumentBuilder builder;
    builder.height = uint32_t(size.height);
    builder.width = uint32_t(size.width);
    builder.numberOfChannelsInImage = 4;
    builder.colorMode = 3;
    builder.containsAlpha = true;
    builder.depth = 8;
    builder.resolution = int32_t(image_.properties()->integerForKey(QStringLiteral("resolution")));
    // Distinctness is needed only within one file, so each export starts with an empty set.
    identifiers_.clear();
    builder.layerBuilders = psdCreateLayerBuilderHierarchyWithGroup(image_.rootLayers());
    bool written = false;
    {
        const OVRLEOptimizedDocument document = builder.createDocument();
        // The records exist by now, so the builders and their references are dropped before the
        // writing starts.
        builder.layerBuilders.clear();
        OVPhotoshopDocumentWriter writer(document);
        const std::shared_ptr<KivStorage2> merged = image_.mergedRAMStorage(true);
        // Without a merged storage the writer gets no pixel source and the write is still
        // attempted.
        if (merged) {
            keep(merged);
            writer.layerGenerator = merged;
        }
        written = writer.writeDocumentToFileAtPath(url.toLocalFile(), error);
        writer.layerGenerator.reset();
    }
    // Runs after the block above has destroyed the document and the writer, which read from these
    // storages, and on failure as well as success.
    cleanupStorages();
    return written;
}

// Builds one level of the tree and recurses for each layer group. The children are walked from the
// back because the result is top first. A group's children do not join this list; they are handed
// to the group's own builder, together with its collapsed state.
std::vector<std::shared_ptr<OVLayerBuilder>> OVPhotoshopDocumentExport::psdCreateLayerBuilderHierarchyWithGroup(
    const std::shared_ptr<KivGroupMerger>& group) {
    std::vector<std::shared_ptr<OVLayerBuilder>> builders;
    if (!group) return builders;
    const auto& children = group->mergersArray();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const std::shared_ptr<KivMerger>& child = *it;
        const std::shared_ptr<OVLayerBuilder> builder = psdLayerBuilderForMerger(child);
        // Skips null children too, before `child` is dereferenced below, and avoids rendering
        // masks for layers that get no record.
        if (!builder) continue;
        const auto layersGroup = std::dynamic_pointer_cast<KivLayersGroup>(child);
        if (child->hasMask()) builder->maskBuilder = psdMaskBuilderForMerger(child);
        builders.push_back(builder);
        if (layersGroup)
            builder->setLayerBuilders(psdCreateLayerBuilderHierarchyWithGroup(layersGroup), !layersGroup->isExpanded());
    }
    // Added last so that it lies below all the children once the order is reversed for the file. A
    // group of another kind, for which the cast gives null, gets no end record.
    if (const auto layersGroup = std::dynamic_pointer_cast<KivLayersGroup>(group))
        builders.push_back(psdSectionDividerBuilderForLayersGroup(layersGroup));
    return builders;
}

// The order of the tests decides the record: masks and adjustment layers give none, groups and
// raster layers have their own methods, and whatever remains is rendered. Null is stopped here
// because the rendering method dereferences its argument unchecked.
std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::psdLayerBuilderForMerger(
    const std::shared_ptr<KivMerger>& merger) {
    if (!merger || merger->isMask()) return nullptr;
    if (merger->isLayersGroupType()) return psdLayerBuilderForLayersGroup(std::dynamic_pointer_cast<KivLayersGroup>(merger));
    if (merger->isAdjustmentType()) return nullptr;
    if (merger->isLoadContentType()) return psdLayerBuilderForLayer(std::dynamic_pointer_cast<KivLoadContentMerger>(merger));
    return psdLayerBuilderForRenderedMerger(merger);
}

std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::commonBuilder(const KivMerger& merger) {
    auto builder = std::make_shared<OVLayerBuilder>(OVBlendingModeEnumMap::layerBlendingModeEnumMap());
    builder->colorMode = 3;
    builder->blendingMode = merger.blending();
    const float opacity = merger.properties()->floatForKey(QStringLiteral("opacity"));
    // Clamping first keeps an out-of-range value from wrapping in the 8-bit cast; 0.5 gives 127.5,
    // which rounds to 128.
    builder->opacity = uint8_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    builder->name = merger.name();
    builder->identifier = nextIdentifier();
    builder->selected = merger.isSelected();
    builder->isVisible = merger.isEnabled();
    builder->containsAlpha = true;
    builder->numberOfColorChannels = 3;
    return builder;
}

std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::psdLayerBuilderForLayer(
    const std::shared_ptr<KivLoadContentMerger>& layer) {
    if (!layer) return nullptr;
    auto builder = commonBuilder(*layer);
    builder->clipping = layer->isClippingMask() ? 1 : 0;
    builder->isTransparencyLocked = layer->isTransparencyLocked();
    builder->isPositionLocked = layer->isPositionLocked();
    const CGRect bounds = layer->contentBoundsInDocumentSpace();
    const Rect32 r = rect32(bounds);
    builder->top = r.top;
    builder->left = r.left;
    builder->bottom = r.bottom;
    builder->right = r.right;
    // An empty layer keeps its record, name and settings, with a zero rectangle and no pixel
    // source.
    if (r.right > r.left && r.bottom > r.top) {
        const std::shared_ptr<KivStorage2> storage = layer->getContentRAMStorageInRect(bounds);
        if (storage) {
            if (storage->format() != KivPixelFormat::RGBA8)
                storage->convertPixelsToFormat(KivPixelFormat::RGBA8, Color::clearColor(), false);
            // Comes after the conversion, because `keep` moves the final pixels to RAM.
            keep(storage);
            builder->layerGenerator = storage;
        }
    }
    return builder;
}

// Renders the layer alone, trims the result to its visible content and places that rectangle in
// the document. When nothing is rendered, the builder is still returned, so the layer survives as
// a record without pixels.
std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::psdLayerBuilderForRenderedMerger(
    const std::shared_ptr<KivMerger>& merger) {
    auto builder = commonBuilder(*merger);
    builder->clipping = merger->isClippingMask() ? 1 : 0;
    builder->isPositionLocked = merger->isPositionLocked();
    CGRect rendered = CGRectNull;
    const std::shared_ptr<KivStorage2> storage = image_.ramStorageOfMergerAlone(merger, &rendered);
    if (!storage) return builder;
    // The record holds the rendered pixels' own rectangle, not the whole area rendered.
    if (storage->format() != KivPixelFormat::RGBA8)
        storage->convertPixelsToFormat(KivPixelFormat::RGBA8, Color::clearColor(), false);
    const CGRect content = storage->contentBounds();
    if (CGRectIsNull(content) || CGRectIsEmpty(content)) {
        // This storage has not gone through `keep`, so `cleanupStorages` would not reach it.
        storage->cleanup();
        return builder;
    }
    storage->cropToRect(content);
    // The content rectangle is relative to the rendered area, so that area's origin is added:
    // content at (5, 8) of size 20 × 10 in an area at (100, 50) gives left 105, top 58, right 125,
    // bottom 68.
    const Rect32 r = rect32(CGRectOffset(content, rendered.origin.x, rendered.origin.y));
    builder->top = r.top;
    builder->left = r.left;
    builder->bottom = r.bottom;
    builder->right = r.right;
    keep(storage);
    builder->layerGenerator = storage;
    return builder;
}

// Sets no rectangle and no pixels; the children are attached by the caller that walks the
// hierarchy.
std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::psdLayerBuilderForLayersGroup(
    const std::shared_ptr<KivLayersGroup>& group) {
    if (!group) return nullptr;
    auto builder = commonBuilder(*group);
    builder->clipping = group->isClippingMask() ? 1 : 0;
    return builder;
}

// The group must not be null. Going through `commonBuilder` gives the end record an identifier of
// its own, different from the folder's.
std::shared_ptr<OVLayerBuilder> OVPhotoshopDocumentExport::psdSectionDividerBuilderForLayersGroup(
    const std::shared_ptr<KivLayersGroup>& group) {
    auto builder = commonBuilder(*group);
    builder->name = QStringLiteral("</Layer set>");
    return builder;
}

// Finds the merged bounds first and renders only when they are not empty. Each early return still
// gives a mask, with a zero rectangle and the right enabled state, so a layer with masks does not
// lose its mask record.
std::shared_ptr<OVMaskBuilder> OVPhotoshopDocumentExport::psdMaskBuilderForMerger(
    const std::shared_ptr<KivMerger>& merger) {
    bool allDisabled = false;
    CGRect bounds = image_.mergedBoundsForMasksForMerger(merger, &allDisabled);
    auto mask = std::make_shared<OVMaskBuilder>();
    mask->colorMode = 3;
    mask->enabled = !allDisabled;
    if (CGRectIsNull(bounds) || CGRectIsEmpty(bounds)) return mask;
    // The masks are rendered over the rectangle the document chooses (it may
    // be wider than their content): the record takes that one, so its size
    // matches the pixels.
    const std::shared_ptr<KivStorage2> storage = image_.mergedRamStorageForMasksForMerger(merger, &allDisabled, &bounds);
    const Rect32 r = rect32(bounds);
    if (!storage || r.right <= r.left || r.bottom <= r.top) {
        // Not kept, so it is released here.
        if (storage) storage->cleanup();
        return mask;
    }
    mask->top = r.top;
    mask->left = r.left;
    mask->bottom = r.bottom;
    mask->right = r.right;
    // A mask has one byte per pixel, unlike the layers' RGBA storages.
    if (storage->format() != KivPixelFormat::OneComponent8)
        storage->convertPixelsToFormat(KivPixelFormat::OneComponent8, Color::clearColor(), false);
    keep(storage);
    mask->layerGenerator = storage;
    return mask;
}

// Redraws a repeated value at most 64 times, then counts upward to a free one, so even a source
// that returns the same number each time ends. With 5 and 6 taken and a source stuck at 5, the
// result is 7.
uint32_t OVPhotoshopDocumentExport::nextIdentifier() {
    uint32_t identifier = random_ ? random_() : defaultRandom();
    // Identifiers name layers within the file: a repeat is drawn again.
    for (int tries = 0; identifiers_.count(identifier) && tries < 64; ++tries) identifier = random_ ? random_() : 0;
    while (identifiers_.count(identifier)) ++identifier;
    identifiers_.insert(identifier);
    return identifier;
}

// Takes over the duty to clean up the storage, which must not be null and must already have its
// final pixel format.
void OVPhotoshopDocumentExport::keep(const std::shared_ptr<KivStorage2>& storage) {
    // A conversion leaves the pixels in a texture; the writer reads them from RAM.
    storage->moveToRAM();
    storage->setSwapEvenWhenRam(true);
    psdStorages_.push_back(storage);
}

// Emptying the list makes a second call harmless, as when the destructor runs after an export.
void OVPhotoshopDocumentExport::cleanupStorages() {
    for (const auto& storage : psdStorages_) storage->cleanup();
    psdStorages_.clear();
}
