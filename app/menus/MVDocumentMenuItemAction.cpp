/*
 * Runs a document's save or close as a chain of callbacks: the progress alert goes up with the
 * work as the block handed to it, the result hides the alert, and a failure is shown after that.
 * The blocks hold the document by shared_ptr, so it lives as long as the chain. They look the app
 * controller up again at each stage and stop there if there is none. Closing first ends the edits
 * open on the document.
 */
#include "app/menus/MVDocumentMenuItemAction.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/shell/MVAppController.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/document/KivImage3.h"
#include "foundation/NSErrorMVError.h"

namespace {

const QString DocumentErrorTitle = QStringLiteral("Document Error");

QString fileNameOf(const MVDocument& document) { return document.fileURL().fileName(); }

// The document's last write error, formatted, after `sentence`; the sentence alone without one.
QString withWriteError(const MVDocument& document, const QString& sentence) {
    // An error whose message formats to nothing counts as no error, so the sentence never ends in
    // a stray space.
    const QString detail = document.lastWriteError() ? localizedFormattedMessage(document.lastWriteError()) : QString();
    return detail.isEmpty() ? sentence : QStringLiteral("%1 %2").arg(sentence, detail);
}

}  // namespace

QString MVDocumentMenuItemAction::saveFailureMessage(const MVDocument& document) {
    if (document.lastWriteError()) {
        // Here the error's own message replaces the general sentence, while closeFailureMessage()
        // puts it after the sentence.
        const QString message = localizedFormattedMessage(document.lastWriteError());
        if (!message.isEmpty()) return message;
    }
    return QStringLiteral("\"%1\" could not be saved.").arg(fileNameOf(document));
}

QString MVDocumentMenuItemAction::closeFailureMessage(const MVDocument& document) {
    return withWriteError(document, QStringLiteral("\"%1\" could not be closed.").arg(fileNameOf(document)));
}

void MVDocumentMenuItemAction::saveDocument(const std::shared_ptr<MVDocument>& document) {
    if (!document) return;
    MVAppController* app = MVAppController::sharedInstance();
    const auto save = [document] {
        document->saveToURL(document->fileURL(), Document::SaveForOverwriting, [document](bool success) {
            MVAppController* shell = MVAppController::sharedInstance();
            if (!shell) return;
            shell->hideProgressAlert([document, success] {
                // A save that reports success still counts as failed when the document is in the
                // saving-error state and also holds a write error; either of these alone is not
                // enough.
                const bool failed = !success || ((document->documentState() & Document::StateSavingError) &&
                                                 document->lastWriteError());
                MVAppController* shown = MVAppController::sharedInstance();
                if (failed && shown) shown->showInfoAlertWithTitle(DocumentErrorTitle, saveFailureMessage(*document));
            });
        });
    };
    // Without an app controller there is no alert to go through, so the save starts directly.
    if (!app) {
        save();
        return;
    }
    app->showProgressAlertWithTitle(QStringLiteral("Saving \"%1\"...").arg(fileNameOf(*document)), QString(),
                                    KivProgressAlertKind::Activity, nullptr, save);
}

void MVDocumentMenuItemAction::closeDocument(const std::shared_ptr<MVDocument>& document) {
    if (!document) return;
    // A filter still open on the document is cancelled first, so no panel stays bound to a closed document.
    const auto image = document->image() ? document->image()->kivImage() : nullptr;
    if (image && image->editState().filtering) KivFilterEdit::shared().endFilter();
    // So is an adjustment edit, its values put back.
    if (image && image->editState().quickAdjusting) KivAdjustmentEdit::shared().endQuickAdjustment();
    if (image && KivAdjustmentEdit::shared().isLayerAdjusting()) KivAdjustmentEdit::shared().endLayerAdjustment();
    MVAppController* app = MVAppController::sharedInstance();
    const auto close = [document] {
        document->closeWithCompletionHandler([document](bool success) {
            MVAppController* shell = MVAppController::sharedInstance();
            if (!shell) return;
            shell->hideProgressAlert([document, success] {
                MVAppController* shown = MVAppController::sharedInstance();
                if (!shown) return;
                if (!success) {
                    shown->showInfoAlertWithTitle(DocumentErrorTitle, closeFailureMessage(*document));
                    return;
                }
                // Read only after the close has succeeded: a refused close has returned above and
                // leaves the shown document as it was.
                if (const auto active = MVDocumentController::sharedDocumentController()->activeMVDocument())
                    shown->showDocument(active);
            });
        });
    };
    if (!app) {
        close();
        return;
    }
    app->showProgressAlertWithTitle(QStringLiteral("Closing \"%1\"...").arg(fileNameOf(*document)), QString(),
                                    KivProgressAlertKind::Activity, nullptr, close);
}
