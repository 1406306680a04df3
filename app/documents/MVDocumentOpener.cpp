#include "app/documents/MVDocumentOpener.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImporter.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/text/KivFontManager.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLFileSize.h"
#include "foundation/NSURLUbiquity.h"
#include "platform/FileVersion.h"

#include <QFileInfo>
#include <QStringList>

#include <utility>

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

bool isFontFileName(const QString& fileName) { return KivFontManager::isFileSupported(QUrl::fromLocalFile(fileName)); }

QString displayName(const QUrl& url) { return QFileInfo(url.toLocalFile()).fileName(); }

QString cannotOpenTitle(const QUrl& url) { return QStringLiteral("Cannot Open \"%1\"").arg(displayName(url)); }

// What a file of this name should hold, for the message of one that does not read.
QString expectedKind(const QUrl& url) {
    const QString suffix = QFileInfo(url.toLocalFile()).suffix().toLower();
    if (MVFileFormat::isMorvessanFile(url.fileName())) return QStringLiteral("a Morvessan document");
    if (suffix == QLatin1String("psd")) return QStringLiteral("a PSD file");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return QStringLiteral("a JPEG picture");
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return QStringLiteral("a TIFF picture");
    if (suffix.isEmpty()) return QStringLiteral("a picture");
    return QStringLiteral("a %1 picture").arg(suffix.toUpper());
}

}  // namespace

bool MVDocumentOpener::isFileSupported(const QString& fileName) const {
    return MVFileFormat::isFileNative(fileName) || MVFileFormat::isImageFile(fileName) ||
           MVFileFormat::isAdobePSDFile(fileName) || isFontFileName(fileName);
}

MVOpenerFileType MVDocumentOpener::documentTypeWithURL(const QUrl& url) {
    const QString name = url.fileName();
    if (MVFileFormat::isImageFile(name)) return MVOpenerFileType::Image;
    if (MVFileFormat::isMorvessanFile(name)) return MVOpenerFileType::Document;
    if (isFontFileName(name)) return MVOpenerFileType::Font;
    if (MVFileFormat::isAdobePSDFile(name)) return MVOpenerFileType::PSD;
    return MVOpenerFileType::Other;
}

void MVDocumentOpener::openDocumentAtURL(const QUrl& url, bool inPlace, DocumentCompletion completion) {
    openDocumentAtURLWithError(url, inPlace,
                      OpenCompletion([completion = std::move(completion)](std::shared_ptr<MVDocumentInterface> document,
                                                                          const Error&) {
                          if (completion) completion(std::move(document));
                      }));
}

void MVDocumentOpener::openDocumentAtURLWithError(const QUrl& url, bool inPlace, OpenCompletion completion) {
    if (url.isEmpty()) {
        // Nothing to open: reported at once, and a running open goes on undisturbed.
        if (completion) completion(nullptr, Error());
        if (!documentBeingOpened_) openNextDocumentWithType(MVOpenerFileType::Other);
        return;
    }
    if (documentBeingOpened_) {
        if (!waiting_) waiting_.emplace();
        waiting_->push_back({url, inPlace, std::move(completion)});
        return;
    }
    start(url, inPlace, std::move(completion));
}

void MVDocumentOpener::start(const QUrl& url, bool inPlace, OpenCompletion completion) {
    documentBeingOpened_ = true;
    ++documentOpenedCount_;
    const std::shared_ptr<MVDocumentController> controller = MVDocumentController::sharedDocumentController();
    if (const std::shared_ptr<MVDocument> open = controller->documentForURL(url)) {
        const std::shared_ptr<MVDocument> previous = controller->activeMVDocument();
        controller->selectDocument(open);
        MVAppController* app = MVAppController::sharedInstance();
        if (app && open != previous) app->showDocument(open);
        if (completion) completion(open, Error());
        openNextDocumentWithType(MVOpenerFileType::Document);
        return;
    }
    ++openSerial_;
    if (inPlace && documentTypeWithURL(url) == MVOpenerFileType::Document && QFileInfo(url.toLocalFile()).isDir())
        showStandIn(url);
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    auto examineWhenUp = [weak, url, inPlace, completion = std::move(completion)] {
        if (const auto self = weak.lock()) self->examine(url, inPlace, completion);
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        examineWhenUp();
        return;
    }
    // With no picture shown yet (a start reopening the last document) there is
    // nothing for the alert to come over: it shows at once, the open begins as
    // soon as it is drawn and it goes as soon as the open ends, instead of
    // after a transition each way that kept the picture waiting.
    const bool animated = controller->activeMVDocument() != nullptr;
    app->showProgressAlertWithTitle(QStringLiteral("Opening \"%1\"...").arg(displayName(url)), QString(),
                                    KivProgressAlertKind::Activity, animated, {}, std::move(examineWhenUp));
}

void MVDocumentOpener::examine(const QUrl& url, bool inPlace, const OpenCompletion& completion) {
    // Files of a synced folder are on the disk already: the check says "downloaded".
    bool downloaded = false;
    Error checkError;
    checkIfAlreadyDownloaded(url, [&](bool isDownloaded, const Error& error) {
        downloaded = isDownloaded;
        checkError = error;
    });
    if (checkError || !downloaded) {
        const Error error = checkError ? checkError : MVFileReadError(NSFileReadNoSuchFileError);
        // A file that is not there (or cannot be examined) is said so, by name.
        hideProgress([weak = weak_from_this(), url, completion, error] {
            const auto self = weak.lock();
            MVAppController* app = MVAppController::sharedInstance();
            if (self && app && !self->isNextDocumentWaitingForOpen())
                app->showInfoAlertWithTitle(cannotOpenTitle(url),
                                            localizedFormattedMessage(rootUnderlyingError(error)));
            if (completion) completion(nullptr, error);
            if (self) self->openNextDocumentWithType(MVOpenerFileType::Other);
        });
        return;
    }
    const MVOpenerFileType kind = documentTypeWithURL(url);
    // A missing file is not an empty one: the route that reads it reports it.
    const bool exists = url.isLocalFile() && QFileInfo::exists(url.toLocalFile());
    if (exists && calculateFileSize(url).value_or(1) == 0) {
        hideProgress([weak = weak_from_this(), url, kind, completion] {
            const auto dismissed = [weak, kind, completion] {
                if (completion) completion(nullptr, Error());
                if (const auto self = weak.lock()) self->openNextDocumentWithType(kind);
            };
            MVAppController* app = MVAppController::sharedInstance();
            if (!app) return dismissed();
            app->showProgressAlertWithTitle(cannotOpenTitle(url), QStringLiteral("The file is empty."),
                                            KivProgressAlertKind::Information, dismissed);
        });
        return;
    }
    route(url, kind, inPlace, completion);
}

void MVDocumentOpener::route(const QUrl& url, MVOpenerFileType kind, bool inPlace, const OpenCompletion& completion) {
    switch (kind) {
        case MVOpenerFileType::Document:
            if (inPlace && !FileVersion::unresolvedConflictVersionsOfItemAtURL(url).isEmpty() &&
                MVDocumentController::sharedDocumentController()->conflictResolutionPresenter())
                return showConflictResolver(url, completion);
            if (inPlace) return openInPlace(url, completion);
            return importFile(url, kind, completion);
        case MVOpenerFileType::Image:
        case MVOpenerFileType::PSD:
            return importFile(url, kind, completion);
        case MVOpenerFileType::Font:
            return importFont(url, completion);
        case MVOpenerFileType::Other:
            return importPresets(url, completion);
    }
}

void MVDocumentOpener::showConflictResolver(const QUrl& url, const OpenCompletion& completion) {
    hideProgress([weak = weak_from_this(), url, completion] {
        if (const auto& presenter = MVDocumentController::sharedDocumentController()->conflictResolutionPresenter())
            presenter(url, nullptr);
        if (completion) completion(nullptr, Error());
        if (const auto self = weak.lock()) self->openNextDocumentWithType(MVOpenerFileType::Document);
    });
}

void MVDocumentOpener::showStandIn(const QUrl& url) {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // Asked for before the progress alert, so that the picture is decoded
    // while the alert comes.
    standIn_ = StandIn::Coming;
    app->showDocumentStandIn(url, [weak = weak_from_this(), serial = openSerial_] {
        const auto self = weak.lock();
        if (!self || self->openSerial_ != serial || self->standIn_ != StandIn::Coming) return;
        self->standIn_ = StandIn::Shown;
        if (auto read = std::exchange(self->afterStandIn_, nullptr)) read();
    });
}

void MVDocumentOpener::removeStandIn() {
    afterStandIn_ = nullptr;
    if (std::exchange(standIn_, StandIn::None) == StandIn::None) return;
    if (MVAppController* app = MVAppController::sharedInstance()) app->removeDocumentStandIn();
}

void MVDocumentOpener::openInPlace(const QUrl& url, const OpenCompletion& completion) {
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    if (standIn_ == StandIn::Coming) {
        // The read holds the main thread: the stand-in is drawn first.
        afterStandIn_ = [weak, url, completion] {
            if (const auto self = weak.lock()) self->openInPlace(url, completion);
        };
        return;
    }
    MVDocumentController::sharedDocumentController()->openDocumentAtURL(
        url, [weak, completion](std::shared_ptr<MVDocument> document, const Error& error) {
            const auto self = weak.lock();
            if (!self) return;
            self->hideProgress([weak, completion, document, error] {
                if (const auto opener = weak.lock()) opener->removeStandIn();
                if (MVAppController* app = MVAppController::sharedInstance()) {
                    if (document) app->showDocument(document);
                    // A document that opened with a layer or a font replaced says
                    // so, once for the whole document however many layers were affected.
                    if (document && error && MVDocument::isReadingErrorRecoverable(error))
                        app->showInfoAlertWithTitle(error.localizedDescription(), recoveredReadingMessage(error));
                    if (!document)
                        app->showInfoAlertWithTitle(error ? error.localizedDescription()
                                                          : QStringLiteral("Cannot Open Document"),
                                                    error ? localizedFormattedMessage(error) : QString());
                }
                if (completion) completion(document, error);
                if (const auto opener = weak.lock()) opener->openNextDocumentWithType(MVOpenerFileType::Document);
            });
        });
}

void MVDocumentOpener::importFile(const QUrl& url, MVOpenerFileType kind, const OpenCompletion& completion) {
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    MVDocumentImporter::sharedDocumentImporter()->importDocument(
        url, [weak, url, kind, completion](std::shared_ptr<MVDocument> document, const Error& error) {
            const auto self = weak.lock();
            if (!self) return;
            self->hideProgress([weak, url, kind, completion, document, error] {
                const auto opener = weak.lock();
                if (opener && error) opener->showImportAlert(url, error, document != nullptr);
                // A rescaled image still gives a document, shown with the notice.
                MVAppController* app = MVAppController::sharedInstance();
                if (app && document) app->showDocument(document);
                if (completion) completion(document, error);
                if (opener) opener->openNextDocumentWithType(kind);
            });
        });
}

void MVDocumentOpener::showImportAlert(const QUrl& url, const Error& error, bool opened) const {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app || isNextDocumentWaitingForOpen()) return;
    if (const Error* failed = underlyingErrorWithDomain(error, MVDocumentErrorDomain, MVDocumentErrorCouldNotImportFile)) {
        const Error& cause = failed->underlyingError() ? *failed->underlyingError() : *failed;
        // Bytes that do not decode as what the name says are a damaged file.
        const bool undecodable = underlyingErrorWithDomain(error, NSCocoaErrorDomain, NSFileReadCorruptFileError);
        app->showInfoAlertWithTitle(cannotOpenTitle(url),
                                    undecodable ? QStringLiteral("The file is damaged: it cannot be read as %1.")
                                                      .arg(expectedKind(url))
                                                : localizedFormattedMessage(cause));
    } else if (const Error* notice = underlyingErrorWithDomain(error, MVDocumentErrorDomain, MVDocumentErrorImageRescaled)) {
        app->showInfoAlertWithTitle(QStringLiteral("Image rescaled"), localizedFormattedMessage(*notice));
    } else if (opened) {
        // A reader's notice about a document it gave (a PSD's layers that may
        // look different): its own title, and what it says.
        const Error& root = rootUnderlyingError(error);
        const QString reason = root.userInfo().value(Error::LocalizedFailureReasonKey).toString();
        app->showInfoAlertWithTitle(root.localizedDescription(), reason.isEmpty() ? fullText(root) : reason);
    } else {
        app->showInfoAlertWithTitle(cannotOpenTitle(url), localizedFormattedMessage(rootUnderlyingError(error)));
    }
}

void MVDocumentOpener::importFont(const QUrl& url, const OpenCompletion& completion) {
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    FontImportCompletion imported = [weak, url, completion](const Error& error) {
        const auto self = weak.lock();
        if (!self) return;
        self->hideProgress([weak, url, completion, error] {
            const auto opener = weak.lock();
            if (opener && !error) ++opener->fontsImported_;
            // A font that could not be added says so; the count of those added ends the batch.
            if (opener && error) opener->showImportAlert(url, error);
            if (completion) completion(nullptr, error);
            if (opener) opener->openNextDocumentWithType(MVOpenerFileType::Font);
        });
    };
    if (fontImporter_) {
        fontImporter_(url, std::move(imported));
        return;
    }
    // Copied into the user fonts folder and registered: the text tool and the
    // pickers list it at once, and every later start registers it again.
    KivFontManager::sharedInstance()->importFromURL(url, std::move(imported));
}

void MVDocumentOpener::importPresets(const QUrl& url, const OpenCompletion& completion) {
    if (!KivPresetManager::sharedInstance()->isFileSupported(url.fileName())) {
        // Neither a picture, a document, a font nor presets: said so by name.
        hideProgress([weak = weak_from_this(), url, completion] {
            const Error error = MVFileReadError(NSFileReadCorruptFileError);
            MVAppController* app = MVAppController::sharedInstance();
            const auto self = weak.lock();
            if (app && self && !self->isNextDocumentWaitingForOpen())
                app->showInfoAlertWithTitle(cannotOpenTitle(url),
                                            QStringLiteral("Morvessan does not read files of this kind."));
            if (completion) completion(nullptr, error);
            if (self) self->openNextDocumentWithType(MVOpenerFileType::Other);
        });
        return;
    }
    // The importer's inbox test deletes the copies the preset import leaves.
    (void)MVDocumentImporter::sharedDocumentImporter();
    const std::weak_ptr<MVDocumentOpener> weak = weak_from_this();
    KivPresetManager::sharedInstance()->importFromURL(url, false, [weak, url, completion](const Error& error) {
        const auto self = weak.lock();
        if (!self) return;
        self->hideProgress([weak, url, completion, error] {
            const auto opener = weak.lock();
            if (opener && error) opener->showImportAlert(url, error);
            if (completion) completion(nullptr, error);
            if (opener) opener->openNextDocumentWithType(MVOpenerFileType::Other);
        });
    });
}

void MVDocumentOpener::hideProgress(std::function<void()> then) {
    MVAppController* app = MVAppController::sharedInstance();
    if (app) {
        app->hideProgressAlert(std::move(then));
    } else {
        then();
    }
}

void MVDocumentOpener::openNextDocumentWithType(MVOpenerFileType kind) {
    documentBeingOpened_ = false;
    // Whatever ended the open (a refusal, the conflict resolver), its stand-in goes.
    removeStandIn();
    if (isNextDocumentWaitingForOpen()) {
        // The count goes on: it counts every open of the batch.
        Waiting next = std::move(waiting_->front());
        waiting_->pop_front();
        start(next.url, next.inPlace, std::move(next.completion));
        return;
    }
    if (kind == MVOpenerFileType::Font && fontsImported_ > 0) {
        if (MVAppController* app = MVAppController::sharedInstance())
            app->showInfoAlertWithTitle(QStringLiteral("%1 Fonts Imported").arg(fontsImported_), QString());
    }
    documentOpenedCount_ = 0;
    fontsImported_ = 0;
}
