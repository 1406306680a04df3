#include "app/documents/MVDocument.h"

#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "app/documents/MVFileFormat.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLFilename.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

const QString MVDocument::WillLoadKivImageNotification = QStringLiteral("MVDocumentWillLoadKivImageNotification");
const QString MVDocument::WillCloseNotification = QStringLiteral("MVDocumentWillCloseNotification");
const QString MVDocument::DidCloseNotification = QStringLiteral("MVDocumentDidCloseNotification");

namespace {

bool removeItem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

MVDocument::MVDocument(const QUrl& url)
    : Document(url),
      runtimeIdentifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      notificationCenter_(std::make_shared<NotificationCenter>()) {}

std::shared_ptr<MVDocument> MVDocument::initWithFileURL(const QUrl& url) { return initWithFileURL(url, nullptr); }

std::shared_ptr<MVDocument> MVDocument::initWithFileURL(const QUrl& url, std::shared_ptr<MVDocumentImage> image) {
    std::shared_ptr<MVDocument> document(new MVDocument(url));
    const auto center = NotificationCenter::defaultCenter();
    center->addObserver<MVDocument>(document, MVDocumentInterface::DidBecomeActiveNotification,
                                    document->senderIdentity(),
                                    [](MVDocument& self, const Notification& n) { self.didBecomeActive(n); });
    center->addObserver<MVDocument>(document, MVDocumentInterface::WillResignActiveNotification,
                                    document->senderIdentity(),
                                    [](MVDocument& self, const Notification& n) { self.willResignActive(n); });
    if (image) document->setImage(std::move(image));
    return document;
}

MVDocument::~MVDocument() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MVDocument::post(const QString& name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, static_cast<MVDocumentInterface*>(this));
}

QString MVDocument::identifier() const { return image_ ? image_->identifier() : QString(); }

void MVDocument::setImage(std::shared_ptr<MVDocumentImage> image) {
    const bool loading = image != nullptr;
    if (loading) post(WillLoadKivImageNotification);
    image_ = std::move(image);
    unregisterFromUndoManagerNotifications();
    setUndoManager(image_ ? image_->undoManager() : nullptr);
    registerForUndoManagerNotifications();
    if (image_) {
        const auto controller = MVDocumentControllerInterface::shared();
        if (controller && controller->activeDocument().get() == static_cast<MVDocumentInterface*>(this)) {
            image_->updateActiveLayer();
        }
    }
    if (loading) post(DidLoadKivImageNotification);
}

void MVDocument::cleanup() {
    if (image_) image_->cleanup();
    setImage(nullptr);
}

// --- Reading ------------------------------------------------------------------------------

void MVDocument::openWithCompletionHandler(Completion completion) {
    lastReadError_ = Error();
    Document::openWithCompletionHandler(std::move(completion));
}

void MVDocument::openWithCompletionHandlerWithError(std::function<void(bool, const Error&)> completion) {
    openWithCompletionHandler([this, completion = std::move(completion)](bool success) {
        if (completion) completion(success, lastReadError_);
    });
}

bool MVDocument::readFromURL(const QUrl& url, Error* error) {
    Error slot = error ? *error : Error();
    const QString type = typeForContentsOfURL(url, &slot);
    const bool success = loadFromContentsFromURL(url, type, &slot);
    if (success) setFileType(type);
    if (error) *error = slot;
    lastReadError_ = slot;
    return success;
}

QString MVDocument::typeForContentsOfURL(const QUrl& url, Error* error) const {
    Error resourceError;
    const QString type = MVFileFormat::typeIdentifierForURL(url, &resourceError);
    if (type.isEmpty()) MVChainError(error, resourceError);
    return type;
}

bool MVDocument::loadFromContentsFromURL(const QUrl& url, const QString& ofType, Error* error) {
    if (!MVFileFormat::isUTINative(ofType)) return MVChainError(error, MVFileReadError(NSFileReadCorruptFileError));
    QUrl package = url;
    QString temporaryDirectory;
    if (ofType == MVFileFormat::nativeZippedUTI) {
        Error unzipError;
        package = MVDocumentZipArchive::unzipMorvessanFileAtURL(url, &unzipError);
        if (package.isEmpty()) {
            MVChainError(error, unzipError);
            return MVChainError(error, MVFileReadError(NSFileReadCorruptFileError));
        }
        // The unzipped copy (or the folder it kept) lives in a temporary directory of its own.
        QString unzipped = package.toLocalFile();
        const QString destinationName =
            QStringLiteral("%1-%2").arg(filename(url), MVDocumentZipArchive::temporaryUnzippedSuffix);
        if (QFileInfo(unzipped).fileName() != destinationName) unzipped = QFileInfo(unzipped).path();
        temporaryDirectory = QFileInfo(unzipped).path();
    }
    Error readError;
    std::shared_ptr<MVDocumentImage> image = documentReader_.readKivImage(package, &readError);
    const bool failed = readError && !isReadingErrorRecoverable(readError);
    // A failed read installs no image, not even one built from a description without a size.
    if (failed) image.reset();
    setImage(image);
    if (!temporaryDirectory.isEmpty()) removeItem(temporaryDirectory);
    if (readError) MVChainError(error, readError);
    if (failed || !image_) return MVChainError(error, MVFileReadError(NSFileReadCorruptFileError));
    return true;
}

// --- Saving -------------------------------------------------------------------------------

void MVDocument::saveToURL(const QUrl& url, SaveOperation operation, Completion completion) {
    // Saves queue on the file queue: one asked for while another runs writes after it.
    ++savesInProgress_;
    _saveToURL(url, operation, std::move(completion));
}

void MVDocument::_saveToURL(const QUrl& url, SaveOperation forSaveOperation, Completion completionHandler) {
    Document::saveToURL(url, forSaveOperation, [this, completionHandler = std::move(completionHandler)](bool success) {
        if (success) lastWriteError_ = Error();
        --savesInProgress_;
        if (completionHandler) completionHandler(success);
    });
}

std::shared_ptr<FileWrapper> MVDocument::contentsForType(const QString&, Error* error) {
    if (!image_) {
        Error::fill(error, MVDocumentError(MVDocumentErrorCouldNotWriteFile));
        return nullptr;
    }
    return prepareDocumentFileWrapper();
}

std::shared_ptr<FileWrapper> MVDocument::prepareDocumentFileWrapper() {
    auto package = FileWrapper::initDirectoryWithFileWrappers();
    package->setPreferredFilename(QFileInfo(Document::fileURL().toLocalFile()).fileName());
    const QImage preview = image_->getOSImageWithMaxSize(image_->size(), 1);
    thumbnail_ = image_->getOSImageWithMaxSize(CGSizeMake(1024, 1024), 1);
    package->addFileWrapper(documentWrapper_.wrapKivImage(*image_, package));
    package->addFileWrapper(documentWrapper_.wrapPreview(preview, thumbnail_, package));
    thumbnail_ = QImage();
    return package;
}

bool MVDocument::writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url, SaveOperation operation,
                               const QUrl& originalContentsURL, Error* error) {
    if (!Document::writeContents(contents, url, operation, originalContentsURL, error)) return false;
    Error local;
    if (image_) image_->writeToURL(url, originalContentsURL, &local);
    // A layer file that could not be written fails the save: the previous
    // version stays in place instead of a package that lacks the layer.
    if (local) {
        if (error) *error = local;
        return false;
    }
    if (savingFileType() == MVFileFormat::nativeZippedUTI && !zipAndReplaceMorvessanFileAtURL(url, &local)) {
        if (error) *error = local;
        return false;
    }
    return true;
}

QString MVDocument::savingFileType() const {
    if (!currentSavingFileType_.isEmpty()) return currentSavingFileType_;
    return fileType().isEmpty() ? MVFileFormat::nativeUTI : fileType();
}

void MVDocument::zip(Completion completion) {
    currentSavingFileType_ = MVFileFormat::nativeZippedUTI;
    saveToURL(Document::fileURL(), SaveForOverwriting, [this, completion = std::move(completion)](bool success) {
        currentSavingFileType_.clear();
        if (completion) completion(success);
    });
}

bool MVDocument::zipAndReplaceMorvessanFileAtURL(const QUrl& url, Error* outError) {
    const QUrl zipped = MVDocumentZipArchive::zipMorvessanFileAtURL(url, outError);
    if (zipped.isEmpty()) return false;
    const QString path = url.toLocalFile();
    if (removeItem(path) && QFile::rename(zipped.toLocalFile(), path)) {
        QDir().rmdir(QFileInfo(zipped.toLocalFile()).path());
        return true;
    }
    return MVChainError(outError, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotWriteFile),
                                                             Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                                   {{Error::FilePathKey, path}})));
}

// --- Closing ------------------------------------------------------------------------------

void MVDocument::closeWithCompletionHandler(Completion completion) {
    post(WillCloseNotification);
    if (documentState() & StateSavingError) {
        if (completion) completion(false);
        return;
    }
    Document::closeWithCompletionHandler([this, completion = std::move(completion)](bool success) {
        if (success) {
            removeDocumentAndCleanUpAfterClosure();
            post(DidCloseNotification);
        }
        if (completion) completion(success);
    });
}

void MVDocument::closeImmediatelyWithCompletionHandler(Completion completion) {
    updateChangeCount(ChangeCleared);
    closeWithCompletionHandler(std::move(completion));
}

void MVDocument::removeDocumentAndCleanUpAfterClosure() { cleanup(); }

// --- Errors -------------------------------------------------------------------------------

void MVDocument::handleError(const Error& error, bool userInteractionPermitted) {
    Document::handleError(error, userInteractionPermitted);
    if (userInteractionPermitted && !lastReadError_) lastWriteError_ = error;
}

void MVDocument::finishedHandlingError(const Error& error, bool recovered) {
    Document::finishedHandlingError(error, recovered || isDocumentErrorRecoverable(error));
}

void MVDocument::presentError(const Error& error) {
    const QString message = localizedFormattedMessage(error);
    dispatchAsyncMain([message] {
        MVAppController* controller = MVAppController::sharedInstance();
        if (!controller) return;
        controller->hideProgressAlert([message] {
            if (MVAppController* shown = MVAppController::sharedInstance()) {
                shown->showProgressAlertWithTitle(QStringLiteral("Document Error"), message,
                                                  KivProgressAlertKind::Information, {});
            }
        });
    });
}

bool MVDocument::isReadingErrorRecoverable(const Error& error) {
    return error.domain() == MVDocumentErrorDomain &&
           (error.code() == MVDocumentErrorMissingLayerFile || error.code() == MVDocumentErrorMissingFontFiles);
}

bool MVDocument::isDocumentErrorRecoverable(const Error& error) { return isReadingErrorRecoverable(error); }

// --- Undo ---------------------------------------------------------------------------------

void MVDocument::registerForUndoManagerNotifications() {
    if (!Document::undoManager() || observingUndo_) return;
    observingUndo_ = true;
    const auto center = NotificationCenter::defaultCenter();
    const auto self = std::static_pointer_cast<MVDocument>(shared_from_this());
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification,
                                UndoManager::DidCloseUndoGroupNotification}) {
        center->addObserver<MVDocument>(self, name, nullptr,
                                        [](MVDocument& document, const Notification& n) { document.undoManagerDidChange(n); });
    }
}

void MVDocument::unregisterFromUndoManagerNotifications() {
    if (!observingUndo_) return;
    observingUndo_ = false;
    const auto center = NotificationCenter::defaultCenter();
    for (const QString& name : {UndoManager::DidUndoChangeNotification, UndoManager::DidRedoChangeNotification,
                                UndoManager::DidCloseUndoGroupNotification}) {
        center->removeObserver(this, name);
    }
}

void MVDocument::undoManagerDidChange(const Notification& notification) {
    const std::shared_ptr<UndoManager> manager = Document::undoManager();
    if (!manager || notification.sender() != manager.get()) return;
    // What the document machinery counts: every closed group is a change, an
    // undo takes one back, a redo brings it again.
    if (notification.name() == UndoManager::DidUndoChangeNotification) {
        updateChangeCount(ChangeUndone);
    } else if (notification.name() == UndoManager::DidRedoChangeNotification) {
        updateChangeCount(ChangeRedone);
    } else {
        updateChangeCount(ChangeDone);
    }
}

void MVDocument::startUsingTempUndoManager(const std::shared_ptr<UndoManager>& undoManager) {
    setUndoManager(undoManager);
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidCloseUndoGroupNotification,
                                                              undoManager.get());
}

void MVDocument::endUsingTempUndoManager() {
    const std::shared_ptr<UndoManager> manager = image_ ? image_->undoManager() : nullptr;
    setUndoManager(manager);
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidCloseUndoGroupNotification, manager.get());
}

bool MVDocument::isUsingTempUndoManager() const { return Document::undoManager() != imageUndoManager(); }

std::shared_ptr<UndoManager> MVDocument::imageUndoManager() const {
    return image_ ? image_->undoManager() : nullptr;
}

std::shared_ptr<UndoManager> MVDocument::toolUndoManager() const {
    return isUsingTempUndoManager() ? Document::undoManager() : nullptr;
}

bool MVDocument::canShowMenu() const { return image_ && !image_->isEditingInProgress(); }

void MVDocument::saveForOverwriting(std::function<void(bool)> completion) {
    saveToURL(Document::fileURL(), SaveForOverwriting, std::move(completion));
}

// --- Activation ---------------------------------------------------------------------------

void MVDocument::didBecomeActive(const Notification&) {
    if (image_ && !image_->hasActiveLayer()) image_->updateActiveLayer();
}

// The document holds no canvas controller yet, so there is none to stop.
void MVDocument::willResignActive(const Notification&) {}
