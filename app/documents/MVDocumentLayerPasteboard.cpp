/*
 * Implements copy and paste of layers as a stored reference that is looked up again at each use.
 * Copying records the source document, the layer identifiers and a menu title; the paste methods
 * then find the source through the shared document controller. Only copySelectedLayers changes the
 * stored fields, so closing the source turns pasting off without anything here being reset.
 */
#include "app/documents/MVDocumentLayerPasteboard.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivMerger.h"

namespace {

// "<verb> Group", "<verb> Layer" or "<verb> Layers" for the active image's selection.
QString titleForSelection(const QString& verb) {
    const std::shared_ptr<KivImage3> image = MVDocumentController::sharedDocumentController()->activeKivImage();
    if (image && image->selectedLayersIdentifiers().size() == 1) {
        // A single selection whose layer comes back null is still titled " Layer"; no selection,
        // or three layers, falls through to " Layers".
        const std::shared_ptr<KivMerger> last = image->lastSelectedLayer();
        return verb + (last && last->isGroupMergerType() ? QStringLiteral(" Group") : QStringLiteral(" Layer"));
    }
    return verb + QStringLiteral(" Layers");
}

}  // namespace

QString MVDocumentLayerPasteboard::copyMenuTitle() const { return titleForSelection(QStringLiteral("Copy")); }

bool MVDocumentLayerPasteboard::canCopySelectedLayers() const {
    const std::shared_ptr<KivImage3> image = MVDocumentController::sharedDocumentController()->activeKivImage();
    return image && image->hasSelectedLayers();
}

void MVDocumentLayerPasteboard::copySelectedLayers() {
    // Cleared before the checks below, so a copy that finds nothing selected also ends the earlier
    // one. The old title may stay, but pasteMenuTitle() ignores it while pasting is impossible.
    sourceDocumentRuntimeIdentifier_.clear();
    sourceLayersIdentifiers_.clear();
    const std::shared_ptr<MVDocumentController> controller = MVDocumentController::sharedDocumentController();
    const std::shared_ptr<MVDocument> document = controller->activeMVDocument();
    const std::shared_ptr<KivImage3> image = controller->activeKivImage();
    if (!document || !image || !image->hasSelectedLayers()) return;
    sourceLayersIdentifiers_ = image->selectedLayersIdentifiers();
    sourceDocumentRuntimeIdentifier_ = document->runtimeIdentifier();
    // Worded now because the selection may change before pasting: one copied group stays "Paste
    // Group" even if three layers are selected later.
    pasteMenuTitle_ = titleForSelection(QStringLiteral("Paste"));
}

QString MVDocumentLayerPasteboard::pasteMenuTitle() const {
    return canPasteLayers() && !pasteMenuTitle_.isEmpty() ? pasteMenuTitle_ : QStringLiteral("Paste Layers");
}

bool MVDocumentLayerPasteboard::canPasteLayers() const {
    // Both are empty before the first copy, which settles the answer without asking the
    // controller.
    if (sourceDocumentRuntimeIdentifier_.isEmpty() || sourceLayersIdentifiers_.isEmpty()) return false;
    const std::shared_ptr<MVDocumentController> controller = MVDocumentController::sharedDocumentController();
    if (!controller->isDocumentOpenWithRuntimeIdentifier(sourceDocumentRuntimeIdentifier_)) return false;
    const std::shared_ptr<MVDocument> source = controller->documentForRuntimeIdentifier(sourceDocumentRuntimeIdentifier_);
    const std::shared_ptr<MVDocumentImage> image = source ? source->image() : nullptr;
    const std::shared_ptr<KivImage3> kivImage = image ? image->kivImage() : nullptr;
    return kivImage && kivImage->doLayersExistWithIdentifiers(sourceLayersIdentifiers_);
}

void MVDocumentLayerPasteboard::pasteLayers() {
    // This test looks only at the source; whether there is an active image to paste into is
    // checked further down.
    if (!canPasteLayers()) return;
    const std::shared_ptr<MVDocumentController> controller = MVDocumentController::sharedDocumentController();
    // When the source document is itself active, this is the same image the layers come from.
    const std::shared_ptr<KivImage3> target = controller->activeKivImage();
    const std::shared_ptr<MVDocument> source = controller->documentForRuntimeIdentifier(sourceDocumentRuntimeIdentifier_);
    const std::shared_ptr<MVDocumentImage> sourceImage = source ? source->image() : nullptr;
    if (!target || !sourceImage || !sourceImage->kivImage()) return;
    target->pasteLayersWithIdentifiers(sourceLayersIdentifiers_, sourceImage->kivImage());
}
