/*
 * Turns the clipboard's image into a document or a layer, and puts a picture on the clipboard as
 * PNG. Making a document and copying out run behind a progress alert and finish in
 * afterHidingProgressAlert, whereas adding a layer runs straight through. The delayed blocks
 * capture this together with a weak pointer to alive_, and must find it unexpired before using the
 * controller. Outcomes go through report, whose return value tells the document import whether an
 * alert is needed instead.
 */
#include "app/documents/MVPasteboardController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImporter.h"
#include "app/shell/MVAppController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivPasteboard.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// The bytes of the clipboard's image, whatever its encoding; empty without one.
QByteArray clipboardImageData() {
    return KivImage3::clipoardImageDict().value(QStringLiteral("data")).toByteArray();
}

}  // namespace

bool MVPasteboardController::canCopyFromPasteboard() const { return KivImage3::clipoardContainsImage(); }

bool MVPasteboardController::canCopyStringFromPasteboard() const { return KivImage3::clipboardContainsText(); }

QString MVPasteboardController::copyStringFromPasteboard() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard && canCopyStringFromPasteboard() ? clipboard->text() : QString();
}

void MVPasteboardController::copyImageAsDocumentFromPasteboard() {
    // Checked before the progress alert goes up, so an empty clipboard does not make it flash.
    if (!canCopyFromPasteboard() || !canCopyImageFromPasteboard()) {
        (void)report(false);
        return;
    }
    // The class is no QObject, so QPointer cannot watch it. alive_ has this controller as its one
    // owner, and the weak pointer expires when the controller is destroyed.
    const std::weak_ptr<int> alive = alive_;
    MVAppController::whileShowingActivityAlert(QStringLiteral("Reading From Clipboard..."), [this, alive] {
        // Even with the controller gone, the progress alert has to be taken down, hence the empty
        // follow-up.
        if (alive.expired()) return MVAppController::afterHidingProgressAlert([] {});
        // Serves two outcomes: the cause when decoding fails, or the scaling notice when it
        // succeeds.
        Error notice;
        const QImage image = MVDocumentImporter::decodeImageData(clipboardImageData(), &notice);
        const auto finish = [this, alive](std::shared_ptr<MVDocument> document, const Error& error) {
            MVAppController::afterHidingProgressAlert([this, alive, document, error] {
                MVAppController* app = MVAppController::sharedInstance();
                // Showing the document needs nothing from the controller, so it comes before the
                // test of alive; report below does need it.
                if (document && app) app->showDocument(document);
                if (alive.expired()) return;
                // The outcome is whether a document was made, notice or not.
                if (!report(document != nullptr) && error) showWarningAlertWithError(error);
            });
        };
        if (image.isNull()) {
            // A decoder that gives no reason is taken to mean corrupt data, so the import error
            // has a cause for warningAlertTexts to display.
            const Error cause = notice ? notice : MVFileReadError(NSFileReadCorruptFileError);
            return finish(nullptr, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotImportFile), cause));
        }
        // For a scaled image the notice reaches finish beside the document: a handler gets true,
        // and without one the "Image rescaled" alert appears.
        MVDocumentImporter::sharedDocumentImporter()->importImage(
            image, QStringLiteral("Untitled"), {},
            [finish, notice](std::shared_ptr<MVDocument> document, const Error& error) {
                // The image came fitted: the notice of its scaling is the decoder's.
                finish(document, document && !error ? notice : error);
            });
    });
}

void MVPasteboardController::copyImageAsLayerFromPasteboard() {
    const std::shared_ptr<KivImage3> image = MVDocumentController::sharedDocumentController()->activeKivImage();
    if (!image || !canCopyFromPasteboard() || !canCopyImageFromPasteboard()) {
        (void)report(false);
        return;
    }
    // The same limit as pasting: a larger picture is refused with its alert before it is decoded.
    const CGSize size = KivImage3::clipoardImageSize();
    if (!image->canImportImageWithSize(size)) {
        (void)report(false);
        return;
    }
    // Decoded at full size, without the fitting used for a new document, since the size has
    // already passed the limit.
    const QImage picture = QImage::fromData(clipboardImageData());
    // A picture that cannot be decoded is null and never reaches the document.
    const bool added = !picture.isNull() && image->addLayerWithOSImage(picture, QStringLiteral("Import Photo"));
    if (added) image->updateCanvasContent();
    (void)report(added);
}

void MVPasteboardController::copyImageToPasteboard(const QImage& image) {
    const std::weak_ptr<int> alive = alive_;
    // alive is not tested before copying, because the work uses just the captured image; the
    // report afterwards does test it.
    MVAppController::whileShowingActivityAlert(QStringLiteral("Copying to clipboard..."), [this, alive, image] {
        QByteArray png;
        QBuffer buffer(&png);
        const std::shared_ptr<KivPasteboard> pasteboard = KivPasteboard::generalPasteboard();
        // The PNG is encoded in memory first, so a null image or a failed encoding leaves the
        // clipboard's contents as they were.
        const bool copied = pasteboard && !image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
        if (copied) pasteboard->setItem({{KivPasteboard::PNGType, png}});
        MVAppController::afterHidingProgressAlert([this, alive, copied] {
            if (!alive.expired()) (void)report(copied);
        });
    });
}

std::pair<QString, QString> MVPasteboardController::warningAlertTexts(const Error& error) {
    // Tested before the scaling notice, so a failed import wins if a chain holds both. A
    // could-not-import error around a corrupt-file error gives the title "Import Error" with the
    // corrupt-file message; without a cause, the error's own message is used.
    if (underlyingErrorWithDomain(error, MVDocumentErrorDomain, MVDocumentErrorCouldNotImportFile)) {
        const std::shared_ptr<const Error> cause = underlyingError(error);
        return {QStringLiteral("Import Error"), localizedFormattedMessage(cause ? *cause : error)};
    }
    if (const Error* notice = underlyingErrorWithDomain(error, MVDocumentErrorDomain, MVDocumentErrorImageRescaled))
        return {QStringLiteral("Image rescaled"), localizedFormattedMessage(*notice)};
    // For other errors the innermost one supplies both title and message, since the wrappers
    // around it say less about the reason.
    const Error& deepest = rootUnderlyingError(error);
    return {deepest.localizedDescription(), localizedFormattedMessage(deepest)};
}

void MVPasteboardController::showWarningAlertWithError(const Error& error) {
    const auto [title, message] = warningAlertTexts(error);
    if (MVAppController* app = MVAppController::sharedInstance()) app->showInfoAlertWithTitle(title, message);
}

void MVPasteboardController::showAlertWithErrorDuringDocumentImport(const Error& error, const QString& name) {
    if (MVAppController* app = MVAppController::sharedInstance())
        app->showInfoAlertWithTitle(QStringLiteral("Import Error"),
                                    QStringLiteral("Failed to import \"%1\": %2").arg(name, error.localizedDescription()));
}

bool MVPasteboardController::report(bool success) {
    // The handler runs from a local copy after the member is cleared, and no member is touched
    // afterwards, so it may set a new handler or destroy the controller.
    Completion completion = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (!completion) return false;
    completion(success);
    return true;
}
