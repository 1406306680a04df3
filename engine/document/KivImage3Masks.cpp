// The document's mask commands: switching the selected layers between plain,
// mask and clipping mask, and adding "Mask" layers filled white or black or made
// from the selection.

#include "engine/document/KivImage3.h"

#include "engine/document/KivGroupMerger.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivTiledBufferOperations.h"
#include "engine/properties/KivProperties.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/Color.h"

#include <algorithm>

namespace {

using MergerList = KivImage3::MergerList;

const QString kMaskingKey = QStringLiteral("masking");
// The values held by the "masking" property; the commands below write them to it unchanged.
constexpr int64_t kMaskingNone = 1;
constexpr int64_t kMaskingMask = 2;
constexpr int64_t kMaskingClippingMask = 3;

bool isBottomOfItsGroup(const KivMerger& merger) { return merger.indexInGroup() == 0; }

// True for an empty list as well, which is why the queries on the selection check for emptiness
// first.
template <typename Predicate>
bool noneOf(const MergerList& mergers, Predicate predicate) {
    return std::none_of(mergers.begin(), mergers.end(), [&](const auto& merger) { return predicate(*merger); });
}

// A new raster layer "Mask" acting as a mask, its masking set without
// notifications or undo: it is recorded by the addition.
void makeMask(KivLayer3& layer) {
    layer.setNameQuiet(QStringLiteral("Mask"));
    const auto& properties = layer.properties();
    // The change must fall between these two calls: outside them it would reach the delegate like
    // an ordinary edit.
    properties->disableDelegateAndNotifications();
    properties->setInteger(kMaskingMask, kMaskingKey);
    properties->enableDelegateAndNotifications();
}

}  // namespace

// One unfit merger refuses the whole list. A clipping mask is accepted and can be switched
// straight to a mask.
bool KivImage3::canEnableMaskForMergers(const MergerList& mergers) const {
    return noneOf(mergers, [](const KivMerger& merger) {
        return merger.isMask() || merger.isGroupMergerType() || isBottomOfItsGroup(merger) ||
               merger.isAdjustmentType();
    });
}

// Differs from the mask rule in letting adjustment layers through; the bottom merger of a group is
// refused in both.
bool KivImage3::canEnableClippingMaskForMergers(const MergerList& mergers) const {
    return noneOf(mergers, [](const KivMerger& merger) {
        return merger.isClippingMask() || merger.isGroupMergerType() || isBottomOfItsGroup(merger);
    });
}

// Each merger must already be a mask or clipping mask; a single plain layer among them makes the
// answer false.
bool KivImage3::canDisableMaskOrClippingMaskForMergers(const MergerList& mergers) const {
    return noneOf(mergers,
                  [](const KivMerger& merger) { return !merger.isMaskOrClippingMask() || merger.isGroupMergerType(); });
}

bool KivImage3::canEnableMask() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canEnableMaskForMergers(selected);
}

bool KivImage3::canEnableClippingMask() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canEnableClippingMaskForMergers(selected);
}

bool KivImage3::canDisableMaskOrClippingMask() const {
    const MergerList selected = selectedLayers();
    return !selected.empty() && canDisableMaskOrClippingMaskForMergers(selected);
}

// Applies the value without asking the can... queries, so a caller has to check them beforehand.
void KivImage3::setMaskingOfSelectedLayers(int64_t masking) {
    // A change on one of several selected layers is spread over all of them as
    // one step by the layer itself.
    for (const auto& merger : selectedLayers()) merger->properties()->setInteger(masking, kMaskingKey);
}

void KivImage3::enableMask() { setMaskingOfSelectedLayers(kMaskingMask); }
void KivImage3::enableClippingMask() { setMaskingOfSelectedLayers(kMaskingClippingMask); }
void KivImage3::disableMaskOrClippingMask() { setMaskingOfSelectedLayers(kMaskingNone); }

bool KivImage3::canMaskRevealSelection() const { return hasSelection(); }
bool KivImage3::canMaskHideSelection() const { return hasSelection(); }

void KivImage3::maskRevealAll() { addMaskWithColor(Color::whiteColor(), QStringLiteral("Reveal All")); }
void KivImage3::maskHideAll() { addMaskWithColor(Color::blackColor(), QStringLiteral("Hide All")); }
void KivImage3::maskRevealSelection() { addMaskFromSelectionWithInvert(false, QStringLiteral("Reveal Selection")); }
void KivImage3::maskHideSelection() { addMaskFromSelectionWithInvert(true, QStringLiteral("Hide Selection")); }

// The layer has the document's size and one colour, white for revealing and black for hiding.
// makeMask comes before addMerger, so the layer enters the tree already a mask.
std::shared_ptr<KivLayer3> KivImage3::addMaskWithColor(const Color& color, const QString& undoTitle) {
    auto layer = KivLayer3::initWithImage(shared_from_this(), size(), color);
    makeMask(*layer);
    addMerger(layer, undoTitle);
    return layer;
}

// Builds the mask from the selection's coverage and returns null, adding nothing, if there is no
// selection buffer.
std::shared_ptr<KivLayer3> KivImage3::addMaskFromSelectionWithInvert(bool invert, const QString& undoTitle) {
    if (!selectable_ || !selectable_->contentBuffer()) return nullptr;
    const auto& coverage = *selectable_->contentBuffer();
    // The work is done on a new buffer with the coverage's place, offset and format, so that
    // converting and inverting leave the selection itself unchanged.
    auto buffer = selectable_->createContentMipmapBufferWithRect(
        coverage.rectInDocumentSpace(), coverage.offsetToDocumentTopLeftCornerInDocumentSpace(), coverage.format());
    KivTiledBuffer& level = *buffer->bufferInLevel(1);
    copyTilesFromTiledBuffer(level, *coverage.bufferInLevel(1));
    // White as opaque as the coverage, flattened onto black: opaque grey pixels
    // whose red, green and blue are the coverage.
    convertToFormat(level, KivPixelFormat::RGBA8, Color::whiteColor(), true);
    // A coverage of 128 out of 255 is white at that opacity by now; over black it becomes an
    // opaque grey of 128. Full coverage gives white and none gives black.
    makeOpaqueWithColor(level, Color::blackColor());
    // Inverting comes after the flattening, when the coverage sits in the colour channels: a grey
    // of 200 becomes 55. The leading :: is needed because the parameter hides the function of the
    // same name.
    if (invert) ::invert(level);
    // The buffer was created in the coverage's format, so it has to be told that its pixels are
    // RGBA8 now, before the layer takes it over.
    buffer->setFormat(KivPixelFormat::RGBA8);
    buffer->setColorForCreatedStorages(Color::clearColor());
    auto layer = KivLayer3::initWithImage(shared_from_this(), buffer);
    makeMask(*layer);
    addMerger(layer, undoTitle);
    return layer;
}
