#include "app/documents/MVDocumentOpener.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "foundation/MVDocumentError.h"
#include "foundation/NSErrorMVError.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// All an error says of itself: its description, failure reason and recovery
// suggestion, each once; the generic description when it sets none.
QString fullText(const Error& error) {
    QStringList parts;
    for (const QString& key :
         {Error::LocalizedDescriptionKey, Error::LocalizedFailureReasonKey, Error::LocalizedRecoverySuggestionKey}) {
        const QString text = error.userInfo().value(key).toString().trimmed();
        if (!text.isEmpty() && !parts.contains(text)) parts.append(text);
    }
    return parts.isEmpty() ? error.localizedDescription() : parts.join(QLatin1Char(' '));
}

// The notice of a document that opened with something replaced: what was done,
// then what the cause was (the first error beneath the document's own ones).
QString recoveredReadingMessage(const Error& error) {
    QString message = localizedFormattedMessage(error);
    for (const Error* cause = error.underlyingError().get(); cause; cause = cause->underlyingError().get()) {
        if (cause->domain() == MVDocumentErrorDomain) continue;
        message += QStringLiteral("\n\n") + fullText(*cause);
        break;
    }
    return message;
}

}  // namespace

bool MVDocumentOpener::isFileSupported(const QString& fileName) const { return MVFileFormat::isFileNative(fileName); }

void MVDocumentOpener::openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) {
    (void)inPlace;  // documents of the program's own kind always open where they are
    waiting_.push_back({url, std::move(completion)});
    if (!opening_) openNext();
}

void MVDocumentOpener::openNext() {
    if (waiting_.empty()) return;
    opening_ = true;
    const Request request = waiting_.front();
    waiting_.pop_front();
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    const auto open = [weak, request] {
        const auto self = weak.lock();
        if (!self) return;
        if (!request.url.isLocalFile() || !self->isFileSupported(request.url.fileName())) {
            self->finish(request, nullptr,
                         QStringLiteral("\"%1\" is not a document this program opens.").arg(request.url.fileName()));
            return;
        }
        MVDocumentController::sharedDocumentController()->openDocumentAtURL(
            request.url, [weak, request](std::shared_ptr<MVDocument> document, const Error& error) {
                const auto opener = weak.lock();
                if (!opener) return;
                opener->finish(request, document, document ? QString() : localizedFormattedMessage(error), error);
            });
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        open();
        return;
    }
    app->showProgressAlertWithTitle(QStringLiteral("Opening \"%1\"...").arg(QFileInfo(request.url.toLocalFile()).fileName()),
                                    QString(), KivProgressAlertKind::Activity, {}, open);
}

void MVDocumentOpener::finish(const Request& request, std::shared_ptr<MVDocumentInterface> document,
                              const QString& failure, const Error& readError) {
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    const auto done = [weak, request, document, failure, readError] {
        MVAppController* shown = MVAppController::sharedInstance();
        if (shown && document) shown->showDocument(document);
        // A document that opened with a layer or a font replaced says so, once
        // for the whole document however many layers were affected.
        if (shown && document && readError && MVDocument::isReadingErrorRecoverable(readError))
            shown->showInfoAlertWithTitle(readError.localizedDescription(), recoveredReadingMessage(readError));
        if (shown && !document)
            shown->showInfoAlertWithTitle(QStringLiteral("Cannot Open Document"),
                                          failure.isEmpty() ? request.url.fileName() : failure);
        if (request.completion) request.completion(document);
        if (const auto self = weak.lock()) {
            self->opening_ = false;
            self->openNext();
        }
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (app) {
        app->hideProgressAlert(done);
    } else {
        done();
    }
}
