// The Edit menu of the document: cut, copy, paste and clear through the
// general pasteboard, the fills, and what the pasteboard holds. Images from
// the pasteboard are measured from their headers and checked against the
// pixel budget before a single pixel is decoded.

#include "engine/document/KivImage3.h"
#include "engine/document/KivColorFillTool.h"

#include "engine/document/KivContentMerger.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivPasteboard.h"
#include "engine/document/KivSelectable.h"
#include "engine/document/KivSelectionPixelChanges.h"
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivPresetItemClass.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivRequests.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/storage/KivBMPImageReader.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorage2BMP.h"
#include "engine/storage/KivStorageManager.h"
#include "foundation/MVImageRepresentation.h"
#include "platform/UndoManager.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace {

const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");

KivImage3::FilterStarter& filterStarter() {
    static KivImage3::FilterStarter starter;
    return starter;
}

KivImage3::FilterRunner& filterRunner() {
    static KivImage3::FilterRunner runner;
    return runner;
}

// The size an encoded image announces in its header; invalid when it tells none.
QSize announcedSize(const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    return reader.size();
}

// Decodes an encoded image whose announced size was checked already.
QImage decodedImage(const QByteArray& data, QSize size, Error* error) {
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    // The size passed the pixel budget: the reader may allocate what it needs,
    // but no more than the announced size in the widest pixels it decodes to.
    const qint64 bytes = qint64(size.width()) * size.height() * 16;
    reader.setAllocationLimit(int(std::min<qint64>(bytes / (1024 * 1024) + 1, std::numeric_limits<int>::max())));
    QImage image = reader.read();
    if (image.isNull() || image.size() != size) {
        Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, KivBMPErrorNotABitmap,
                                                  QStringLiteral("The image cannot be read: %1").arg(reader.errorString())));
        return {};
    }
    return image;
}

// The size from the image's header; invalid, with the reason, when it tells none.
QSize sizeOfDescription(const QVariantMap& description, Error* error = nullptr) {
    const QString type = description.value(kType).toString();
    const QByteArray data = description.value(kData).toByteArray();
    if (type == QStringLiteral("bmp")) return KivBMPImageReader::sizeFromData(data, error);
    if (type.isEmpty()) return {};
    const QSize size = announcedSize(data);
    if (!size.isValid())
        Error::fill(error, Error::errorWithDomain(KivBMPErrorDomain, KivBMPErrorNotABitmap,
                                                  QStringLiteral("The image's size cannot be read.")));
    return size;
}

}  // namespace

// --- Tests ------------------------------------------------------------------------------------

bool KivImage3::editCanCut() const { return hasActiveLayerTypeLayer() && hasSelection(); }

bool KivImage3::editCanPaste() const { return hasSelectedLayers() && clipoardContainsImage(); }

bool KivImage3::editCanInpaint() const { return editCanElastify() && hasSelection(); }

bool KivImage3::editCanElastify() const {
    const auto layer = layerTypeActiveLayer();
    return layer && layer->isEnabled();
}

bool KivImage3::editCanPasteWithoutFormat() const {
    const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
    const auto tool = tools ? tools->activeTool() : nullptr;
    const KivPresetItemClass* textTool = KivClassRegistry::shared().classNamed(QStringLiteral("KivTextTool"));
    if (!tool || !textTool || !tool->presetClass().isSubclassOfClass(*textTool)) return false;
    const EditState& state = editState_;
    const bool editing = state.filtering || state.transforming || state.elastifying || state.featuring ||
                         state.quickAdjusting || state.layerAdjusting || state.typing;
    return editing && clipboardContainsText();
}

// --- Copy, cut, clear -----------------------------------------------------------------------------

void KivImage3::doEditCopyMerged(bool merged, bool trim) {
    const auto mask = selectable_;
    const bool selected = mask && hasSelection();
    // The composite is taken through the selection: shown only inside it.
    const int32_t viewMode = mask ? mask->viewMode() : KivSelectionViewModeNone;
    if (mask) mask->setViewMode(KivSelectionViewModeInsideOnly);
    const auto snapshot = mergedRAMStorage(merged);
    if (mask) mask->setViewMode(viewMode);
    if (!snapshot) {
        updateCanvasContent();
        return;
    }
    if (selected) {
        const CGRect full = CGRectMake(0, 0, snapshot->size().width, snapshot->size().height);
        const CGRect bounds =
            CGRectIntersection(std::static_pointer_cast<KivContentMerger>(mask)->contentBoundsInDocumentSpace(), full);
        if (!CGRectIsNull(bounds) && !CGRectIsEmpty(bounds) && !CGRectEqualToRect(bounds, full))
            snapshot->cropToRect(bounds);
    }
    const bool hasPixels = !trim || snapshot->trim();
    if (hasPixels) {
        if (const auto pasteboard = KivPasteboard::generalPasteboard()) {
            const QByteArray png = MVImagePNGRepresentation(snapshot->getOSImage());
            const QByteArray bmp = BMPData(*snapshot);
            std::vector<KivPasteboard::Representation> item;
            if (!png.isEmpty()) item.emplace_back(KivPasteboard::PNGType, png);
            if (!bmp.isEmpty()) item.emplace_back(KivPasteboard::BMPType, bmp);
            if (!item.empty()) pasteboard->setItem(item);
        }
    }
    snapshot->cleanup();
    if (!hasPixels)
        KivRequestShowAlert(QStringLiteral("Select area with a content"),
                            QStringLiteral("Cannot copy because the selected area is empty."));
    updateCanvasContent();
}

namespace {

// Empties the selected area of the layer (all of it without a selection) as
// one step with the title.
void clearSelectedArea(KivImage3& image, KivLayer3& layer, const QString& title) {
    if (const auto& run = filterRunner()) {
        run(image, title == QStringLiteral("Cut") ? QStringLiteral("KivCutFilter") : QStringLiteral("KivClearFilter"));
        image.addDrawableIfActiveToolNeedsIt();
        image.updateCanvasContent();
        image.updateLayerThumbnails();
        return;
    }
    UndoManager& undo = *image.undoManager();
    image.deleteDrawableIfExists();
    prepareToUndo(undo);
    undo.beginUndoGrouping();
    layer.addFullBufferUndoWithTitle(title, {});
    const auto mask = image.hasSelection() ? std::dynamic_pointer_cast<KivLoadContentMerger>(image.selectable()) : nullptr;
    clearLayerWithSelection(layer, mask.get(), KivSelectionClear::Inside);
    undo.endUndoGrouping();
    finalizeUndoWithTitle(undo, title, image.shared_from_this(), std::nullopt);
    image.addDrawableIfActiveToolNeedsIt();
    image.updateCanvasContent();
    image.updateLayerThumbnails();
}

}  // namespace

void KivImage3::editCut() {
    if (!layerTypeActiveLayer()) return;
    // Copy and clear are one step: the copy records none.
    editCopy();
    if (const auto layer = layerTypeActiveLayer()) clearSelectedArea(*this, *layer, QStringLiteral("Cut"));
}

void KivImage3::editClear() {
    if (const auto layer = layerTypeActiveLayer()) clearSelectedArea(*this, *layer, QStringLiteral("Clear"));
}

// --- Paste ----------------------------------------------------------------------------------------

void KivImage3::editPaste() {
    const QVariantMap description = clipoardImageDict();
    if (description.isEmpty()) return;
    Error error;
    const QSize size = sizeOfDescription(description, &error);
    // An image whose header cannot be read is refused before any decoding.
    if (!size.isValid() || size.isEmpty()) {
        showAlertWithError(error, QStringLiteral("image from clipboard"));
        return;
    }
    const CGSize pixels = CGSizeMake(size.width(), size.height());
    if (!canImportImageWithSize(pixels)) return;

    const QByteArray data = description.value(kData).toByteArray();
    const QImage picture = description.value(kType).toString() == QStringLiteral("bmp")
                               ? KivBMPImageReader::imageFromData(
                                     data, KivStorageManager::sharedInstance().maxImagePixels(), &error)
                               : decodedImage(data, size, &error);
    if (picture.isNull()) {
        showAlertWithError(error, QStringLiteral("image from clipboard"));
        return;
    }
    addLayerWithOSImage(picture, centerCanvasInDocumentSpaceWithImageSize(pixels), QStringLiteral("Paste"));
    updateCanvasContent();
}

// --- What the pasteboard holds ----------------------------------------------------------------------

QVariantMap KivImage3::clipoardImageDict() {
    const auto pasteboard = KivPasteboard::generalPasteboard();
    if (!pasteboard) return {};
    if (pasteboard->containsType(KivPasteboard::BMPType))
        return {{kType, QStringLiteral("bmp")}, {kData, pasteboard->dataForType(KivPasteboard::BMPType)}};
    if (pasteboard->containsType(KivPasteboard::PNGType))
        return {{kType, QStringLiteral("png")}, {kData, pasteboard->dataForType(KivPasteboard::PNGType)}};
    const QString other = pasteboard->otherImageType();
    if (!other.isEmpty()) return {{kType, QStringLiteral("image")}, {kData, pasteboard->dataForType(other)}};
    return {};
}

bool KivImage3::clipoardContainsImage() {
    const auto pasteboard = KivPasteboard::generalPasteboard();
    return pasteboard && (pasteboard->containsType(KivPasteboard::PNGType) ||
                          pasteboard->containsType(KivPasteboard::BMPType) || !pasteboard->otherImageType().isEmpty());
}

bool KivImage3::clipboardContainsText() {
    const auto pasteboard = KivPasteboard::generalPasteboard();
    return pasteboard && pasteboard->hasStrings();
}

CGSize KivImage3::clipoardImageSize() {
    if (!clipoardContainsImage()) return CGSizeZero;
    const QSize size = sizeOfDescription(clipoardImageDict());
    if (!size.isValid()) return CGSizeZero;
    return CGSizeMake(size.width(), size.height());
}

// --- Inpaint, elastify, fills -------------------------------------------------------------------------

void KivImage3::setFilterStarter(FilterStarter starter) { filterStarter() = std::move(starter); }

void KivImage3::setFilterRunner(FilterRunner runner) { filterRunner() = std::move(runner); }

const KivImage3::FilterRunner& KivImage3::installedFilterRunner() { return filterRunner(); }

void KivImage3::editInpaint() {
    if (selectable_ && selectable_->percentOfSelectedPixels() > 0.2f) {
        KivRequestShowAlert(QStringLiteral("Please select no more than 20% of all pixels"),
                            QStringLiteral("Inpaint function works only when the number of selected pixels is not "
                                           "greater than 20% of all pixels."));
        return;
    }
    if (const auto& start = filterStarter()) start(QStringLiteral("KivInpaintFilter"));
}

namespace {

// Activates the registry's tool of the class when there is one.
void activateToolNamed(const QString& className) {
    if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer())
        tools->setActiveToolWithClassNameIfPresent(className);
}

}  // namespace

void KivImage3::editElastify() { activateToolNamed(QStringLiteral("KivElastifyTool")); }

void KivImage3::editFill() { activateToolNamed(QStringLiteral("KivFillTool")); }

void KivImage3::editPatternFill() { activateToolNamed(QStringLiteral("KivPatternFillTool")); }

void KivImage3::editFillWithWhite() { editFillWithColor(Color::whiteColor(), QStringLiteral("Fill With White")); }

void KivImage3::editFillWithBlack() { editFillWithColor(Color::blackColor(), QStringLiteral("Fill With Black")); }

void KivImage3::editFillWithGray() {
    editFillWithColor(Color::colorWithWhite(0.5, 1), QStringLiteral("Fill With 50% Gray"));
}

void KivImage3::editFillWithColor(const Color& color, const QString& undoTitle) {
    // An open effects edit becomes its own step first.
    applyAndFinishEditingLayerEffects();
    const auto layer = layerTypeActiveLayer();
    if (!layer) return;
    // With the tools present the fill tool lays the colour; without them it is laid here.
    if (const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer()) {
        if (!std::dynamic_pointer_cast<KivColorFillTool>(tools->activeTool()))
            tools->setActiveToolWithClassNameIfPresent(QStringLiteral("KivFillTool"));
        if (const auto fill = std::dynamic_pointer_cast<KivColorFillTool>(tools->activeTool())) {
            fill->fillWithColor(color, undoTitle);
            return;
        }
    }
    const auto byte = [](double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    const uint8_t rgb[3] = {byte(color.red()), byte(color.green()), byte(color.blue())};
    deleteDrawableIfExists();
    prepareToUndo(*undoManager_);
    undoManager_->beginUndoGrouping();
    layer->addFullBufferUndoWithTitle(undoTitle, {});
    const auto mask = hasSelection() ? std::dynamic_pointer_cast<KivLoadContentMerger>(selectable_) : nullptr;
    fillLayerWithSelection(*layer, mask.get(), rgb, CGRectMake(0, 0, size_.width, size_.height));
    undoManager_->endUndoGrouping();
    finalizeUndoWithTitle(*undoManager_, undoTitle, shared_from_this(), std::nullopt);
    addDrawableIfActiveToolNeedsIt();
    updateCanvasContent();
    updateLayerThumbnails();
}
