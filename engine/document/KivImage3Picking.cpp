// The document's answers about what lies under a touch: the layers hit at a
// point, the layer a touch activates, and the colours the eyedropper reads
// from the composite or from one layer.

#include "engine/document/KivImage3.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGroupMerger.h"
#include "engine/graph/KivNode3.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

using MergerList = KivImage3::MergerList;

// The pointer returned does not own the layer, so it is good only while the caller's shared
// pointer keeps the layer alive. A null merger gives null, which lets callers pass activeLayer_
// unchecked.
KivContentMerger* contentOf(const std::shared_ptr<KivMerger>& merger) {
    return merger && merger->isContentType() ? dynamic_cast<KivContentMerger*>(merger.get()) : nullptr;
}

// The colour of the content's own full-size buffer at the point; clear where
// it has no tile, none when the layer has no content buffer.
std::optional<Color> contentColorAtLocation(KivContentMerger& content, CGPoint location) {
    const auto node = content.contentNode();
    if (!node || !node->mipmapBuffer()) return std::nullopt;
    const auto level = node->mipmapBuffer()->bufferInLevel(1);
    if (!level) return std::nullopt;
    return level->colorAtLocation(location);
}

// Any alpha above zero counts as a hit, however faint. The pixel comes from the layer's own
// content buffer, so what other layers cover or show at the point plays no part, and a layer
// without that buffer is never hit.
bool isHitAtLocation(const std::shared_ptr<KivMerger>& merger, CGPoint location) {
    KivContentMerger* content = contentOf(merger);
    if (!content) return false;
    const auto color = contentColorAtLocation(*content, location);
    return color && color->alpha() > 0;
}

// Text is hit by the text layer's own test instead of by pixel alpha.
bool isTouchingText(const std::shared_ptr<KivMerger>& merger, CGPoint location) {
    const KivContentMerger* content = contentOf(merger);
    return content && merger->isTextType() && content->isTouchingTextAtLocation(location);
}

// The merger is dereferenced unchecked, so it must not be null.
bool isMovableContent(const std::shared_ptr<KivMerger>& merger) {
    return merger->isContentType() && merger->movable();
}

}  // namespace

bool KivImage3::containsPixelAtPoint(CGPoint point) const {
    const double x = std::floor(point.x), y = std::floor(point.y);
    return std::isfinite(x) && std::isfinite(y) && x >= 0 && y >= 0 && x < std::trunc(size_.width) &&
           y < std::trunc(size_.height);
}

void KivImage3::activateVisibleMovableLayerAtLocation(CGPoint location) {
    const MergerList visible = reallyVisibleMergers();
    // The list runs from bottom to top, so the reverse walk meets the topmost layer first and the
    // first one that qualifies wins.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        const auto& merger = *it;
        if (!isMovableContent(merger)) continue;
        const bool qualifies =
            merger->isTextType() ? isTouchingText(merger, location) : isHitAtLocation(merger, location);
        if (!qualifies) continue;
        // A layer that is already selected is left alone, so touching one of several selected
        // layers does not go through activation again.
        if (!merger->isSelected()) activateMerger(merger);
        return;
    }
    deselectLayers();
}

void KivImage3::activateRootGroupWithVisibleMovableLayerAtLocation(CGPoint location) {
    const MergerList visible = reallyVisibleMergers();
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        const auto& merger = *it;
        // Text layers are tested by pixel here too, unlike in
        // activateVisibleMovableLayerAtLocation.
        if (!isMovableContent(merger) || !isHitAtLocation(merger, location)) continue;
        const auto parent = merger->groupMerger();
        // A layer outside any real group stands for itself; the root container does not count as a
        // group.
        if (!parent || parent->isRootLayersType()) {
            activateMerger(merger);
            return;
        }
        const auto top = merger->topGroupMerger();
        // One position-locked layer inside the outermost group is enough to refuse it. The touch
        // then clears the active layer, and the search does not go on to layers beneath.
        if (!top || groupContainsPositionLockedLayers(*top))
            activateMerger(nullptr);
        else
            activateMerger(top);
        return;
    }
    activateMerger(nullptr);
}

MergerList KivImage3::visibleMergersAtLocation(CGPoint location) const {
    MergerList found;
    for (const auto& merger : reallyVisibleMergers()) {
        // Adjustment layers are listed for every point, since no pixel test is made for them.
        if (merger->isAdjustmentType()) {
            found.push_back(merger);
        } else if (merger->isContentType()) {
            if (isHitAtLocation(merger, location)) found.push_back(merger);
        } else if (merger->isGroupMergerType() && !found.empty()) {
            // A group follows its descendants, so each group directly holding
            // the last find joins the list, and with it the chain upwards.
            if (found.back()->groupMerger() == merger) found.push_back(merger);
        }
    }
    // Collected from bottom to top because the group test needs children before their group; the
    // reversal hands the list out with the topmost first.
    std::reverse(found.begin(), found.end());
    return found;
}

// The order stays bottom to top, unlike visibleMergersAtLocation;
// activeOrTopmostVisibleTextLayerAtLocation relies on the last entry being the topmost.
MergerList KivImage3::visibleTextLayersAtLocation(CGPoint location) const {
    MergerList found;
    for (const auto& merger : reallyVisibleMergers())
        if (isTouchingText(merger, location)) found.push_back(merger);
    return found;
}

std::shared_ptr<KivMerger> KivImage3::activeOrTopmostVisibleTextLayerAtLocation(CGPoint location) const {
    const MergerList found = visibleTextLayersAtLocation(location);
    if (found.empty()) return nullptr;
    const auto active = textTypeActiveLayer();
    // The active text layer wins even when another text lies above it at the point.
    if (active && std::find(found.begin(), found.end(), active) != found.end()) return active;
    return found.back();
}

std::optional<Color> KivImage3::sampleColorAtPoint(CGPoint point) {
    if (!containsPixelAtPoint(point)) return std::nullopt;
    const auto composite = getGLBufferForLevel(1);
    if (!composite) return std::nullopt;
    const auto tile = composite->storageAtPoint(point);
    if (!tile) return std::nullopt;
    // Only the tile under the point is brought up to date, and this has to come before the read,
    // or the colour could be that of an outdated composite.
    cleanDisplayBufferAtLocation(tile->location());
    return composite->colorAtLocation(point);
}

std::vector<Color> KivImage3::sampleAreaAtPoint(CGPoint point, int size) {
    if (size <= 0 || !containsPixelAtPoint(point)) return {};
    const auto composite = getGLBufferForLevel(1);
    if (!composite) return {};
    // The half size is an integer division. At x = 10.7, size 5 covers pixels 8 to 12 with 10 in
    // the middle, while size 4 covers 8 to 11. Only the centre point was checked, so the square
    // may reach past the document's edges.
    const CGRect square = CGRectMake(std::floor(point.x) - size / 2, std::floor(point.y) - size / 2, size, size);
    cleanDisplayBufferInArea(square);
    return colorsInArea(*composite, square);
}

std::optional<Color> KivImage3::sampleColorInActiveLayerAtPoint(CGPoint point) {
    // The composite is used only when the active layer is missing or holds no content, as with a
    // group. A content layer that yields no colour gives none and does not fall back to the
    // composite.
    if (contentOf(activeLayer_)) return sampleColorInMerger(activeLayer_, point);
    return sampleColorAtPoint(point);
}

std::optional<Color> KivImage3::sampleColorInMerger(const std::shared_ptr<KivMerger>& merger, CGPoint atPoint) const {
    KivContentMerger* content = contentOf(merger);
    if (!content || !containsPixelAtPoint(atPoint)) return std::nullopt;
    return contentColorAtLocation(*content, atPoint);
}
