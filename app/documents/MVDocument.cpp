/*
 * Ties an image in memory to its package on disk and looks after undo tracking, autosave,
 * thumbnails and time-lapse segments. Reading determines the type, unpacks a zipped package if
 * needed and installs the image through setImage, which also switches the undo manager. Undo
 * notifications become change counts, arm the autosaver and ask for a movie frame. Saving first
 * finishes the open video segment, then builds and writes the package; its completion settles
 * layer, conflict and autosave state. Documents are made through initWithFileURL, because
 * observers, timers and saves need a shared owner.
 */
#include "app/documents/MVDocument.h"

#include "app/documents/MVDocumentAutosaver.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentThumbnailCache.h"
#include "app/documents/MVDocumentVersions.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "app/documents/MVFileFormat.h"
#include "app/documents/MVVideoFileOperation.h"
#include "app/documents/MVVideoManager.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivTool.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVDocumentError.h"
#include "foundation/MVFileReadError.h"
#include "foundation/NSDictionaryEXIF.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLFilename.h"
#include "platform/Color.h"
#include "platform/Dispatch.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"
#include "platform/UndoRegistrationOff.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

const QString MVDocument::WillLoadKivImageNotification = QStringLiteral("MVDocumentWillLoadKivImageNotification");
const QString MVDocument::WillCloseNotification = QStringLiteral("MVDocumentWillCloseNotification");
const QString MVDocument::DidCloseNotification = QStringLiteral("MVDocumentDidCloseNotification");
const QString MVDocument::PresetBackgroundKey = QStringLiteral("MVDocumentPresetBackground");

namespace {

// A link to a folder is removed as a link; removing it recursively would empty the folder it
// points to.
bool removeItem(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

}  // namespace

// The runtime identifier is new for each object, not for each file, and keys the video segments.
// Two objects opened on the same file therefore keep their segments apart.
MVDocument::MVDocument(const QUrl& url)
    : Document(url),
      runtimeIdentifier_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      notificationCenter_(std::make_shared<NotificationCenter>()) {
    thumbnailCache_ = std::make_shared<MVDocumentThumbnailCache>();
}

std::shared_ptr<MVDocument> MVDocument::initWithFileURL(const QUrl& url) { return initWithFileURL(url, nullptr); }

// The image is installed last: setImage registers undo observers through shared_from_this, which
// works only once a shared pointer owns the document.
std::shared_ptr<MVDocument> MVDocument::initWithFileURL(const QUrl& url, std::shared_ptr<MVDocumentImage> image) {
    std::shared_ptr<MVDocument> document(new MVDocument(url));
    document->documentAutosaver_ =
        MVDocumentAutosaver::initWithDocument(std::static_pointer_cast<MVDocumentAutosaverProtocol>(document));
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
    // The autosaver is attached after construction, hence the null test.
    if (documentAutosaver_) documentAutosaver_->resetAutosavingTimer();
}

// The sender is the address of the MVDocumentInterface base. With several base classes it can
// differ from the plain object address, so a comparison with it needs the same cast.
void MVDocument::post(const QString& name) {
    NotificationCenter::defaultCenter()->postNotificationName(name, static_cast<MVDocumentInterface*>(this));
}

QString MVDocument::identifier() const { return image_ ? image_->identifier() : QString(); }

// Replaces the image and everything that hangs on it. Undo observation stops before the manager
// changes and starts again after it. A null image leaves the document without an undo manager,
// registers nothing and posts neither load notification.
void MVDocument::setImage(std::shared_ptr<MVDocumentImage> image) {
    // Noted now, because the pointer is moved from below.
    const bool loading = image != nullptr;
    if (loading) post(WillLoadKivImageNotification);
    image_ = std::move(image);
    thumbnailCache_->invalidateThumbnails();
    unregisterFromUndoManagerNotifications();
    setUndoManager(image_ ? image_->undoManager() : nullptr);
    registerForUndoManagerNotifications();
    if (image_) {
        const auto controller = MVDocumentControllerInterface::shared();
        // Only the active document picks an active layer here; another one does so in
        // didBecomeActive.
        if (controller && controller->activeDocument().get() == static_cast<MVDocumentInterface*>(this)) {
            image_->updateActiveLayer();
        }
    }
    if (loading) post(DidLoadKivImageNotification);
}

// The image cleans up while it is still installed; setImage(nullptr) then detaches its undo
// manager and drops the thumbnails.
void MVDocument::cleanup() {
    cleanupVideo();
    if (image_) image_->cleanup();
    setImage(nullptr);
}

// --- Reading ------------------------------------------------------------------------------

void MVDocument::openWithCompletionHandler(Completion completion) {
    // Forgets the error of an earlier open, so that the completion below reports only what this
    // one met.
    lastReadError_ = Error();
    Document::openWithCompletionHandler(std::move(completion));
}

void MVDocument::openWithCompletionHandlerWithError(std::function<void(bool, const Error&)> completion) {
    openWithCompletionHandler([this, completion = std::move(completion)](bool success) {
        // Success arrives as a bare bool; readFromURL leaves the detail in lastReadError_, so it
        // is looked up when the open has finished. It can hold a recoverable error even when
        // success is true.
        if (completion) completion(success, lastReadError_);
    });
}

bool MVDocument::readFromURL(const QUrl& url, Error* error) {
    // Working on a local copy lets the caller pass null and still leaves the error for
    // lastReadError_.
    Error slot = error ? *error : Error();
    const QString type = typeForContentsOfURL(url, &slot);
    const bool success = loadFromContentsFromURL(url, type, &slot);
    if (success) {
        setFileType(type);
        // The stamp is the reference for writeContents: if the file no longer matches it at the
        // next save, someone else has changed it.
        fileStamp_ = MVDocumentVersions::stampOfItemAtURL(url);
    }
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
    // Only the native package and its zipped form can be loaded; another type ends here, before
    // the present image is touched.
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
        // If the archive kept a folder of its own, the package lies one level deeper. For
        // ".../T/art-S/inner" the last name is not "art-S", so one step up gives ".../T/art-S" and
        // the directory to delete is ".../T".
        if (QFileInfo(unzipped).fileName() != destinationName) unzipped = QFileInfo(unzipped).path();
        temporaryDirectory = QFileInfo(unzipped).path();
    }
    Error readError;
    std::shared_ptr<MVDocumentImage> image = documentReader_.readKivImage(package, &readError);
    // A missing layer file or missing fonts do not stop the load: the image is installed, the
    // error is passed on and the result is true.
    const bool failed = readError && !isReadingErrorRecoverable(readError);
    // A failed read installs no image, not even one built from a description without a size.
    if (failed) image.reset();
    // After a failure this installs null, so an image from an earlier read does not remain.
    setImage(image);
    // The package's segments become this document's saved segments.
    if (image_ && !failed) MVVideoFileOperation::copyVideosFromPackage(package, runtimeIdentifier_);
    // Waits until the segments have been copied, since they come out of this directory.
    if (!temporaryDirectory.isEmpty()) removeItem(temporaryDirectory);
    if (readError) MVChainError(error, readError);
    if (failed || !image_) return MVChainError(error, MVFileReadError(NSFileReadCorruptFileError));
    return true;
}

// --- Saving -------------------------------------------------------------------------------

void MVDocument::saveToURL(const QUrl& url, SaveOperation operation, Completion completion) {
    // Saves queue on the file queue: one asked for while another runs writes after it.
    ++savesInProgress_;
    // The package only ever receives complete segments.
    const auto self = std::static_pointer_cast<MVDocument>(shared_from_this());
    // The captured self keeps the document alive while the segment is being finished. With no
    // segment open the save starts at once.
    finishVideoWithCompletion([self, url, operation, completion = std::move(completion)]() mutable {
        self->_saveToURL(url, operation, std::move(completion));
    });
}

// Runs the base class save and settles the document's own state in its completion. The caller's
// completion comes last, so it sees the new stamp, the lowered save count and any conflict.
void MVDocument::_saveToURL(const QUrl& url, SaveOperation forSaveOperation, Completion completionHandler) {
    Document::saveToURL(url, forSaveOperation, [this, completionHandler = std::move(completionHandler)](bool success) {
        // Layers count as saved only now that their package is the document.
        if (image_) image_->writtenLayerFilesDidBecomeSaved(success);
        if (success) {
            lastWriteError_ = Error();
            // Without a new stamp the next save would take this one for a change by another
            // program.
            fileStamp_ = MVDocumentVersions::stampOfItemAtURL(Document::fileURL());
            if (autosaveFailureShown_) {
                // The notice of the failure no longer holds.
                autosaveFailureShown_ = false;
                MVAppController* app = MVAppController::sharedInstance();
                if (app && app->infoBarView() && app->infoBarView()->text() == autosaveFailureNotice()) app->hideInfoBar();
            }
        }
        // The flag is copied and cleared whatever the outcome, so a failed save neither reports a
        // conflict nor leaves one for the next save.
        const bool conflict = success && savedOverAnotherState_;
        savedOverAnotherState_ = false;
        // Balances the increment in saveToURL, on success and on failure alike.
        --savesInProgress_;
        // The next change arms a new period.
        documentAutosaver_->resetAutosavingTimer();
        if (conflict) {
            setInConflict(true);
            MVDocumentController::sharedDocumentController()->handleDocumentStateChange(
                std::static_pointer_cast<MVDocument>(shared_from_this()));
        }
        if (completionHandler) completionHandler(success);
    });
}

// Builds the same package whatever type is asked for; zipping happens in writeContents, once the
// files are on disk.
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
    package->addFileWrapper(documentWrapper_.wrapKivImage(*image_, package));
    // Applies to one save only: the flag is cleared here, so later saves draw the real preview.
    if (defersPreview_) {
        // Nothing is painted yet: the thumbnail is the background's colour,
        // made without drawing the image, so that the browser shows it.
        defersPreview_ = false;
        package->addFileWrapper(documentWrapper_.wrapPreview(QImage(), plainThumbnail(), package));
        return package;
    }
    // The preview is asked for at the image's own size, the thumbnail within 1024 x 1024.
    const QImage preview = image_->getOSImageWithMaxSize(image_->size(), 1);
    thumbnail_ = image_->getOSImageWithMaxSize(CGSizeMake(1024, 1024), 1);
    package->addFileWrapper(documentWrapper_.wrapPreview(preview, thumbnail_, package));
    // Released as soon as it is wrapped, so the picture is not held between saves.
    thumbnail_ = QImage();
    return package;
}

// Writes in a fixed order: the wrapped contents, layer files, video segments, the kept version and
// last the archive. A failure in one step skips those after it and makes the save fail.
bool MVDocument::writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url, SaveOperation operation,
                               const QUrl& originalContentsURL, Error* error) {
    if (!Document::writeContents(contents, url, operation, originalContentsURL, error)) return false;
    Error local;
    // The original location is passed along with the target, so the image knows both the new
    // package and the one being replaced.
    if (image_) image_->writeToURL(url, originalContentsURL, &local);
    // A layer file that could not be written fails the save: the previous
    // version stays in place instead of a package that lacks the layer.
    // A segment that cannot be copied fails the save as a layer file does.
    if (!local) (void)MVVideoManager::writeToURL(url, runtimeIdentifier_, &local);
    // The state being replaced is kept as a version; when another program
    // changed the file since this document read or wrote it, that state is
    // theirs and stays as an unresolved conflict beside ours.
    const bool zipped = savingFileType() == MVFileFormat::nativeZippedUTI;
    // With no original there is nothing to keep as a version and no state to compare with.
    if (!local && !originalContentsURL.isEmpty()) {
        savedOverAnotherState_ =
            (!fileStamp_.isEmpty() && MVDocumentVersions::stampOfItemAtURL(originalContentsURL) != fileStamp_) ||
            (image_ && image_->foundLayerFilesChangedOnDisk());
        (void)MVDocumentVersions::keepReplacedState(originalContentsURL, url, zipped, savedOverAnotherState_, &local);
    }
    // A save that fails must not leave the conflict mark behind for its completion.
    if (local) {
        savedOverAnotherState_ = false;
        if (error) *error = local;
        return false;
    }
    // Comes last because it puts a single file in place of the folder; layers and segments could
    // not be added to the package afterwards.
    if (zipped && !zipAndReplaceMorvessanFileAtURL(url, &local)) {
        if (error) *error = local;
        return false;
    }
    return true;
}

// A type forced for the current save wins, then the type the document was read with, then the
// plain package.
QString MVDocument::savingFileType() const {
    if (!currentSavingFileType_.isEmpty()) return currentSavingFileType_;
    return fileType().isEmpty() ? MVFileFormat::nativeUTI : fileType();
}

// The forced type stays set until the completion runs, because the save may first wait for a video
// segment and savingFileType is asked only during writing. It is cleared after a failure too.
void MVDocument::zip(Completion completion) {
    currentSavingFileType_ = MVFileFormat::nativeZippedUTI;
    saveToURL(Document::fileURL(), SaveForOverwriting, [this, completion = std::move(completion)](bool success) {
        currentSavingFileType_.clear();
        if (completion) completion(success);
    });
}

// Writes an archive elsewhere without making it the document's file. The work runs as a
// coordinated file operation, and the state that writeContents touches is put back afterwards.
void MVDocument::saveZippedCopyToURL(const QUrl& url, Completion completion) {
    const auto self = std::static_pointer_cast<MVDocument>(shared_from_this());
    performCoordinatedFileOperation([self, url, completion = std::move(completion)] {
        // Restored rather than cleared below, so that a type set by zip() survives the copy.
        const QString savingType = self->currentSavingFileType_;
        self->currentSavingFileType_ = MVFileFormat::nativeZippedUTI;
        Error error;
        const bool written = self->writeCopyToURL(url, &error);
        self->currentSavingFileType_ = savingType;
        // A copy saves nothing of the document itself.
        if (self->image_) self->image_->writtenLayerFilesDidBecomeSaved(false);
        self->savedOverAnotherState_ = false;
        // Kept so that the reason for the failure can still be looked up after the completion has
        // received its bare bool.
        if (!written) self->lastWriteError_ = error;
        if (completion) completion(written);
    });
}

// Makes the archive first and removes the package only when the archive exists, so a failed zip
// leaves the package in place.
bool MVDocument::zipAndReplaceMorvessanFileAtURL(const QUrl& url, Error* outError) {
    const QUrl zipped = MVDocumentZipArchive::zipMorvessanFileAtURL(url, outError);
    if (zipped.isEmpty()) return false;
    const QString path = url.toLocalFile();
    // QFile::rename does not overwrite, so the package has to go before the archive can take its
    // path.
    if (removeItem(path) && QFile::rename(zipped.toLocalFile(), path)) {
        // Removes only an empty directory, which the archive's temporary folder is once the
        // archive has moved out.
        QDir().rmdir(QFileInfo(zipped.toLocalFile()).path());
        return true;
    }
    // The general write error is what callers see; the underlying one carries the path.
    return MVChainError(outError, MVErrorWithUnderlyingError(MVDocumentError(MVDocumentErrorCouldNotWriteFile),
                                                             Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                                                   {{Error::FilePathKey, path}})));
}

// --- Closing ------------------------------------------------------------------------------

void MVDocument::closeWithCompletionHandler(Completion completion) {
    // Posted before the state is examined, so observers hear it even when the close is then
    // refused.
    post(WillCloseNotification);
    // After a failed save the document stays open with its image, and the caller gets false.
    if (documentState() & StateSavingError) {
        if (completion) completion(false);
        return;
    }
    // Held to the end: unregistering may drop the controller's reference.
    const auto self = shared_from_this();
    Document::closeWithCompletionHandler([this, self, completion = std::move(completion)](bool success) {
        if (success) {
            // Clean-up comes first: when DidCloseNotification arrives, the image is gone and the
            // controller no longer lists the document.
            removeDocumentAndCleanUpAfterClosure();
            post(DidCloseNotification);
        }
        if (completion) completion(success);
    });
}

// Resets the change count first and then closes the usual way, with the same notifications and the
// same refusal after a saving error.
void MVDocument::closeImmediatelyWithCompletionHandler(Completion completion) {
    updateChangeCount(ChangeCleared);
    closeWithCompletionHandler(std::move(completion));
}

// The controller lets go first, then image and undo manager are dropped, then the video folder.
// The close handler holds a reference meanwhile, so losing the controller's does not destroy the
// document halfway.
void MVDocument::removeDocumentAndCleanUpAfterClosure() {
    MVDocumentController::sharedDocumentController()->removeDocument(this);
    cleanup();
    removeVideoTemporaryDirectory();
}

// --- Errors -------------------------------------------------------------------------------

void MVDocument::handleError(const Error& error, bool userInteractionPermitted) {
    Document::handleError(error, userInteractionPermitted);
    // The stored error supplies the reason in the autosave notice. While a read error is on
    // record, the new error is not taken for a write error.
    if (userInteractionPermitted && !lastReadError_) lastWriteError_ = error;
}

// A missing layer or missing fonts count as recovered even when the caller says otherwise.
void MVDocument::finishedHandlingError(const Error& error, bool recovered) {
    Document::finishedHandlingError(error, recovered || isDocumentErrorRecoverable(error));
}

// The text is made at once, while the alert is left to the main queue. Any progress alert is
// hidden first and the new one is shown from its completion, so the two do not overlap.
void MVDocument::presentError(const Error& error) {
    const QString message = localizedFormattedMessage(error);
    dispatchAsyncMain([message] {
        MVAppController* controller = MVAppController::sharedInstance();
        if (!controller) return;
        // The controller is looked up again because it may have gone by the time the alert is
        // hidden.
        controller->hideProgressAlert([message] {
            if (MVAppController* shown = MVAppController::sharedInstance()) {
                shown->showProgressAlertWithTitle(QStringLiteral("Document Error"), message,
                                                  KivProgressAlertKind::Information, {});
            }
        });
    });
}

// Both the domain and the code must match, since equal codes in other domains mean other errors.
bool MVDocument::isReadingErrorRecoverable(const Error& error) {
    return error.domain() == MVDocumentErrorDomain &&
           (error.code() == MVDocumentErrorMissingLayerFile || error.code() == MVDocumentErrorMissingFontFiles);
}

bool MVDocument::isDocumentErrorRecoverable(const Error& error) { return isReadingErrorRecoverable(error); }

// --- Undo ---------------------------------------------------------------------------------

void MVDocument::registerForUndoManagerNotifications() {
    // The flag keeps a second call from adding a second set of observers, which would count each
    // change twice.
    if (!Document::undoManager() || observingUndo_) return;
    observingUndo_ = true;
    const auto center = NotificationCenter::defaultCenter();
    const auto self = std::static_pointer_cast<MVDocument>(shared_from_this());
    // No sender is given here; undoManagerDidChange filters instead. A temporary manager can thus
    // be swapped in without registering again.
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
        // Removed by name, so that the activation observers added in initWithFileURL stay.
        center->removeObserver(this, name);
    }
}

void MVDocument::undoManagerDidChange(const Notification& notification) {
    const std::shared_ptr<UndoManager> manager = Document::undoManager();
    // Notifications from the managers of other documents arrive here too and are dropped.
    if (!manager || notification.sender() != manager.get()) return;
    thumbnailCache_->invalidateThumbnails();
    // What the document machinery counts: every closed group is a change, an
    // undo takes one back, a redo brings it again.
    if (notification.name() == UndoManager::DidUndoChangeNotification) {
        updateChangeCount(ChangeUndone);
    } else if (notification.name() == UndoManager::DidRedoChangeNotification) {
        updateChangeCount(ChangeRedone);
    } else {
        updateChangeCount(ChangeDone);
    }
    // Undo and redo reach this line as well, so the time-lapse shows steps being taken back.
    createMovieFrameIfPossible();
}

// The manager is set before the notification is posted, so it passes the sender test in
// undoManagerDidChange. While the document observes undo, the switch therefore drops the
// thumbnails and counts as a change.
void MVDocument::startUsingTempUndoManager(const std::shared_ptr<UndoManager>& undoManager) {
    setUndoManager(undoManager);
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidCloseUndoGroupNotification,
                                                              undoManager.get());
}

// Returns to the image's own manager, or to none without an image, and announces the switch in the
// same way.
void MVDocument::endUsingTempUndoManager() {
    const std::shared_ptr<UndoManager> manager = image_ ? image_->undoManager() : nullptr;
    setUndoManager(manager);
    NotificationCenter::defaultCenter()->postNotificationName(UndoManager::DidCloseUndoGroupNotification, manager.get());
}

// Acts on the image's manager even while a temporary one is installed. The leading :: reaches the
// free function, which the member of the same name would otherwise hide.
void MVDocument::startUndo() {
    if (const auto manager = imageUndoManager()) ::startUndo(*manager);
}

void MVDocument::startRedo() {
    if (const auto manager = imageUndoManager()) ::startRedo(*manager);
}

void MVDocument::finishToUndoOrRedo() {
    if (const auto manager = imageUndoManager()) ::finishToUndoOrRedoWithImage(*manager, KivActiveImage::activeImage());
}

std::shared_ptr<KivImage3> MVDocument::kivImage() const { return image_ ? image_->kivImage() : nullptr; }

// Compares the installed manager with the image's own. Once setImage has removed the image both
// are null, so the answer is false.
bool MVDocument::isUsingTempUndoManager() const { return Document::undoManager() != imageUndoManager(); }

std::shared_ptr<UndoManager> MVDocument::imageUndoManager() const {
    return image_ ? image_->undoManager() : nullptr;
}

// Null unless a temporary manager is installed, so a caller can tell tool steps from image steps.
std::shared_ptr<UndoManager> MVDocument::toolUndoManager() const {
    return isUsingTempUndoManager() ? Document::undoManager() : nullptr;
}


void MVDocument::saveForOverwriting(std::function<void(bool)> completion) {
    saveToURL(Document::fileURL(), SaveForOverwriting, std::move(completion));
}

// --- Activation ---------------------------------------------------------------------------

void MVDocument::didBecomeActive(const Notification&) {
    // A layer that is already active is kept; one is picked only when there is none.
    if (image_ && !image_->hasActiveLayer()) image_->updateActiveLayer();
    createFirstMovieFrameIfPossible();
}

// The document holds no canvas controller yet, so there is none to stop.
void MVDocument::willResignActive(const Notification&) {}

// --- New images from presets ----------------------------------------------------------------

QVariantMap MVDocument::presetsForImage(const QImage& image, const QVariantMap& properties) {
    const QVariant dpi = properties.value(QStringLiteral("DPIWidth"));
    // The fraction is cut off, so 299.9 becomes 299; a picture without the entry gets 72.
    const qint64 resolution = dpi.isValid() ? static_cast<qint64>(dpi.toDouble()) : 72;
    // A picture's width and height are its size in pixels, whatever its scale.
    return {{MVDocumentControllerInterface::PresetWidthKey, static_cast<double>(image.width())},
            {MVDocumentControllerInterface::PresetHeightKey, static_cast<double>(image.height())},
            {MVDocumentControllerInterface::PresetResolutionKey, resolution}};
}

// Uses the same keys as the picture variant and adds the background from the settings. An image
// without properties reports a resolution of 0.
QVariantMap MVDocument::presetsForKivImage(const KivImage3& image) {
    const CGSize size = image.size();
    const auto properties = image.properties();
    return {{MVDocumentControllerInterface::PresetWidthKey, size.width},
            {MVDocumentControllerInterface::PresetHeightKey, size.height},
            {MVDocumentControllerInterface::PresetResolutionKey,
             properties ? properties->integerForKey(QStringLiteral("resolution")) : 0},
            {PresetBackgroundKey, MVSettings::integerForKey(MVSettingNewImageBackground)}};
}

bool MVDocument::prepareKivImage(const QVariantMap& preset) {
    const auto integer = [&preset](const QString& key) {
        // A missing entry converts to 0 and a fraction is cut off.
        return static_cast<qint64>(preset.value(key).toDouble());
    };
    qint64 width = integer(MVDocumentControllerInterface::PresetWidthKey);
    qint64 height = integer(MVDocumentControllerInterface::PresetHeightKey);
    const qint64 resolution = integer(MVDocumentControllerInterface::PresetResolutionKey);
    // Zero, which also covers a missing size, falls back to 100, so an empty preset gives a 100 x
    // 100 image. Width and height are replaced independently.
    if (width == 0) width = 100;
    if (height == 0) height = 100;
    // Negative sizes are refused before anything is installed, so the present image stays.
    if (width < 0 || height < 0) return false;
    // Taken before setImage: if this document is the active one, the answer could be the new image
    // afterwards.
    const std::shared_ptr<KivImage3> previous = MVDocumentController::sharedDocumentController()->activeKivImage();
    const std::shared_ptr<KivImage3> image =
        KivImage3::initWithSize(CGSizeMake(static_cast<double>(width), static_cast<double>(height)));
    std::shared_ptr<MVDocumentImage> documentImage = MVDocumentImage::initWithKivImage(image);
    if (!documentImage) return false;
    setImage(std::move(documentImage));
    if (const auto property = image->properties()->propertyForKey(QStringLiteral("resolution")))
        property->setValue(static_cast<float>(resolution));
    // The new document keeps the guides, grid and snapping of the one the user worked on.
    if (previous) image->updateBasicSettingsFromKivImage(previous);
    return true;
}

QImage MVDocument::plainThumbnail() const {
    const std::shared_ptr<KivImage3> kiv = image_ ? image_->kivImage() : nullptr;
    if (!kiv || kiv->size().width <= 0 || kiv->size().height <= 0) return {};
    // The size the drawn thumbnail has: the image within 1024 x 1024.
    const QSizeF size(kiv->size().width, kiv->size().height);
    // 4000 x 3000 becomes 1024 x 768. For 5000 x 1 the height rounds to 0, and expandedTo lifts it
    // to 1, giving 1024 x 1.
    const QSize fitted = size.scaled(QSizeF(1024, 1024), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    // An image that fits already keeps its size, so 800 x 600 is not enlarged.
    QImage thumbnail(size.width() <= 1024 && size.height() <= 1024 ? size.toSize() : fitted,
                     QImage::Format_ARGB32);
    thumbnail.fill(plainBackground_);
    return thumbnail;
}

// Builds a blank image with its starting layers, and picks a flat colour so that the first save
// can make its thumbnail without drawing.
bool MVDocument::prepareUntitledDocument(const QVariantMap& preset) {
    if (!prepareKivImage(preset)) return false;
    defersPreview_ = true;
    const std::shared_ptr<UndoManager> undo = image_->undoManager();
    // In force until the function returns, so the starting layers are not steps the user can undo.
    const UndoRegistrationOff off(undo.get());
    // Without a choice the background is white.
    const int background = preset.contains(PresetBackgroundKey) ? preset.value(PresetBackgroundKey).toInt() : 1;
    // Indexed by the same number as the switch below, and the two must agree: 2 gives a black
    // thumbnail and a black layer. Entry 4 is transparent because only an empty layer is added,
    // entry 5 white because the empty layer hides nothing.
    static const QColor plainBackgrounds[] = {Qt::transparent, Qt::white, Qt::black, QColor(128, 128, 128),
                                              Qt::transparent, Qt::white};
    plainBackground_ = background >= 0 && background <= 5 ? plainBackgrounds[background] : QColor(Qt::transparent);
    const std::shared_ptr<KivImage3> kiv = image_->kivImage();
    // Without an image the value 0 leads to the default branch, so kiv is not dereferenced. Zero
    // and unknown values add no layer.
    switch (kiv ? background : 0) {
        case 1:
            (void)kiv->addLayerWithColor(Color::colorWithWhite(1.0, 1.0));
            break;
        case 2:
            (void)kiv->addLayerWithColor(Color::colorWithWhite(0.0, 1.0));
            break;
        case 3:
            (void)kiv->addLayerWithColor(Color::colorWithWhite(0.5, 1.0));
            break;
        case 4:
            (void)kiv->addEmptyLayer();
            break;
        case 5:
            (void)kiv->addLayerWithColor(Color::colorWithWhite(1.0, 1.0));
            (void)kiv->addEmptyLayer();
            break;
        default:
            break;
    }
    return true;
}

// Makes an image from the preset and puts the picture into it as a layer, with undo registration
// off so that the import cannot be undone. False means that the image or the layer could not be
// made.
bool MVDocument::prepareDocument(const QVariantMap& preset, const QImage& picture, const QString& named,
                                 const QVariantMap& exif) {
    if (!prepareKivImage(preset)) return false;
    const std::shared_ptr<KivImage3> kiv = image_->kivImage();
    if (!kiv) return false;
    if (!exif.isEmpty()) kiv->setExifData(validateDictionaryWithExifData(exif));
    const std::shared_ptr<UndoManager> undo = image_->undoManager();
    const UndoRegistrationOff off(undo.get());
    const std::shared_ptr<KivLayer3> layer = kiv->addLayerWithOSImage(picture, CGPointZero, QStringLiteral("Add Layer"));
    if (!layer) return false;
    // A name of nothing but spaces is ignored and the layer keeps the one it has; other names are
    // used untrimmed.
    if (!named.trimmed().isEmpty()) layer->setNameQuiet(named);
    return true;
}

// --- Autosave ---------------------------------------------------------------------------------

void MVDocument::updateChangeCount(ChangeKind change) {
    // Only a new change arms the timer; undo, redo and a cleared count leave it as it is.
    if (change == ChangeDone) documentAutosaver_->setAutosavingTimer();
    Document::updateChangeCount(change);
}

void MVDocument::documentShouldAutosave() { autosaveConditionallyWithCompletionHandler(nullptr); }

bool MVDocument::isDocumentApplyingAnEffectInProgress() const { return image_ && image_->isEditingInProgress(); }

// The autosaver decides whether this is a bad moment. If so, the attempt is moved to later and the
// caller gets false, although no write has failed.
void MVDocument::autosaveConditionallyWithCompletionHandler(Completion completion) {
    if (documentAutosaver_->shouldRetryAutosaveAttempt()) {
        documentAutosaver_->rescheduleAutosaveAttempt();
        if (completion) completion(false);
        return;
    }
    autosaveImmediatelyWithCompletionHandler(std::move(completion));
}

void MVDocument::autosaveImmediatelyWithCompletionHandler(Completion completion) {
    if (!hasUnsavedChanges()) {
        // Nothing to save (the changes were undone): the spent timers go, so
        // the next change arms autosave again.
        documentAutosaver_->resetAutosavingTimer();
        if (completion) completion(true);
        return;
    }
    const auto self = std::static_pointer_cast<MVDocument>(shared_from_this());
    // Given to the progress alert as its completion, so writing starts after the alert is up. The
    // result is handled after the alert has been hidden again. Without an app controller both
    // steps run directly.
    const auto save = [self, completion = std::move(completion)] {
        // Calls the base class version by name, because the checks made above need not be
        // repeated.
        self->Document::autosaveWithCompletionHandler([self, completion](bool success) {
            MVAppController* app = MVAppController::sharedInstance();
            if (!app) {
                self->autosaveDidFinish(success);
                if (completion) completion(success);
                return;
            }
            app->hideProgressAlert([self, completion, success] {
                self->autosaveDidFinish(success);
                if (completion) completion(success);
            });
        });
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        save();
        return;
    }
    app->showProgressAlertWithTitle(QStringLiteral("Autosaving \"%1\"...").arg(filename(Document::fileURL())),
                                    QString(), KivProgressAlertKind::Activity, {}, save);
}

// Names the last write error when there is one, else a general reason. The file name appears
// without its extension.
QString MVDocument::autosaveFailureNotice() const {
    const QString reason = lastWriteError_ ? localizedFormattedMessage(lastWriteError_)
                                           : QStringLiteral("The file could not be written.");
    return QStringLiteral("\"%1\" could not be autosaved: %2 Your work is still in memory; autosave tries again "
                          "in a few minutes.")
        .arg(QFileInfo(Document::fileURL().toLocalFile()).completeBaseName(), reason.trimmed());
}

void MVDocument::autosaveDidFinish(bool success) {
    if (success) return;
    // Tried again one period later, whether or not the painter changes anything.
    documentAutosaver_->setAutosavingTimer();
    // Said once, not at every retry; a save that succeeds ends the failure.
    if (autosaveFailureShown_) return;
    // Without a controller the notice cannot be shown, so the flag stays clear and a later failure
    // can still show it.
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    autosaveFailureShown_ = true;
    app->showInfoBarWithText(autosaveFailureNotice(), false);
}

void MVDocument::updatePeriodicAutosavingProperties() { documentAutosaver_->periodicAutosavingDelayDidChange(); }

// The test that holds back autosave also holds back movie frames, through
// createMovieFrameIfPossible.
bool MVDocument::canAutosave() const { return !documentAutosaver_->shouldRetryAutosaveAttempt(); }

// --- Thumbnails -----------------------------------------------------------------------------

QImage MVDocument::thumbnailOfSize(CGSize size) { return thumbnailCache_->thumbnail(image_.get(), size); }

void MVDocument::invalidateThumbnails() { thumbnailCache_->invalidateThumbnails(); }

// Fills the cache at 40 x 40 ahead of time; the picture itself is not needed here.
void MVDocument::precacheDefaultThumbnail() { (void)thumbnailOfSize(CGSizeMake(40, 40)); }

// --- Menu gates and view values -------------------------------------------------------------

bool MVDocument::canShowViewMenu() const {
    if (const MVAppController* app = MVAppController::sharedInstance(); app && app->isPresentingBlockingModalControllers())
        return false;
    // A gesture under way on the canvas or on a control blocks the menus, as does an effect still
    // being applied.
    const KivProcessingManager& processing = KivProcessingManager::sharedInstance();
    if (processing.hasToolGestureStarted() || processing.hasControlGestureStarted()) return false;
    return !isDocumentApplyingAnEffectInProgress();
}

// Stricter than canShowViewMenu: the active tool must also allow saving. Having no active tool
// does not block.
bool MVDocument::canShowMenu() const {
    if (!canShowViewMenu()) return false;
    const auto tool = std::dynamic_pointer_cast<KivTool>(KivPresetGroup::activeTool());
    return !tool || tool->saveAllowed();
}

// Works out which part of the image the canvas view shows, in image coordinates. Without an image
// the result is the zero rectangle.
CGRect MVDocument::visibleRect() const {
    const std::shared_ptr<KivImage3> image = image_ ? image_->kivImage() : nullptr;
    if (!image) return CGRectZero;
    const CGRect bounds = CGRectMake(0, 0, image->size().width, image->size().height);
    const std::shared_ptr<KivCanvas> canvas = image->canvas();
    // With no view to measure, the whole image counts as visible.
    if (!canvas || !canvas->canvasView()) return bounds;
    const CGSize view = canvas->canvasView()->frameSize();
    // All four corners are needed because the canvas can be turned. A 100 x 100 view turned by 45
    // degrees at zoom 1 covers about 141 x 141, which two opposite corners alone would not reveal.
    const CGPoint corners[] = {CGPointMake(0, 0), CGPointMake(view.width, 0), CGPointMake(view.width, view.height),
                               CGPointMake(0, view.height)};
    CGRect visible = CGRectNull;
    for (const CGPoint& corner : corners) {
        const CGPoint point = canvas->convertPointToDocumentSpace(corner);
        const CGRect dot = CGRectMake(point.x, point.y, 0, 0);
        // The first corner replaces the null rectangle, and the others stretch the box to take
        // them in.
        visible = CGRectIsNull(visible) ? dot : CGRectUnion(visible, dot);
    }
    // Clipped to the image, then rounded outwards to whole units: a span from 10.2 to 20.5 becomes
    // 10 to 21.
    return CGRectIntegral(CGRectIntersection(visible, bounds));
}

// Read from the canvas of the active document, whichever that is; 0 means that there is none.
float MVDocument::zoom() const {
    const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas();
    return canvas ? canvas->canvasZoom() : 0.0f;
}

float MVDocument::angle() const {
    const auto canvas = MVDocumentController::sharedDocumentController()->activeCanvas();
    return canvas ? canvas->canvasAngle() : 0.0f;
}

float MVDocument::mipmapZoom() const {
    const std::shared_ptr<KivImage3> image = image_ ? image_->kivImage() : nullptr;
    const int level = image ? image->mipmapLevel() : 1;
    // Each level above 1 doubles the factor: zoom 0.25 at level 3 gives 0.25 * 4 = 1. Level 1,
    // also used without an image, leaves the zoom unchanged.
    return zoom() * std::pow(2.0f, static_cast<float>(level - 1));
}

void MVDocument::handleRereadingFileContents() {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    const QString text = QStringLiteral("The on-disk representation of \"%1\" changed, but the document didn't reread "
                                        "the KivImage from disk. \nSaving the document will overwrite current file.")
                             .arg(QFileInfo(Document::fileURL().toLocalFile()).completeBaseName());
    app->showProgressAlertWithTitle(QStringLiteral("Document change"), text, KivProgressAlertKind::Information, {});
}

void MVDocument::presentedItemDidMoveToURL(const QUrl& url) {
    Document::presentedItemDidMoveToURL(url);
    const auto controller = MVDocumentController::sharedDocumentController();
    // Only the active document updates the stored bookmark, so a move of another one does not
    // replace it.
    if (controller && controller->activeMVDocument().get() == this)
        controller->saveLastActiveDocumentBookmark(controller->activeMVDocument());
}

// --- Time-lapse -------------------------------------------------------------------------------

namespace {

// Asked anew for each frame, so switching recording off takes effect at the next one.
bool recordingVideo() { return MVSettings::boolForKey(MVSettingVideoRecordingKey); }

}  // namespace

void MVDocument::createFirstMovieFrameIfPossible() {
    // An open recorder or existing segments mean that the start is already filmed, so returning to
    // the document adds no extra frame.
    if (videoManager_ || MVVideoManager::videoRecorded(runtimeIdentifier_)) return;
    createMovieFrameIfPossible();
}

// Takes a frame now if the moment allows it, else tries again every 0.1 s: the timer calls
// movieFrameTimerAction, which comes back here. Turning recording off ends the retries.
void MVDocument::createMovieFrameIfPossible() {
    if (!recordingVideo()) return;
    const MVAppController* app = MVAppController::sharedInstance();
    if (canAutosave() && (!app || app->isActive())) {
        createMovieFrame();
        return;
    }
    // The earlier timer is dropped, so a burst of changes leaves one waiting frame instead of
    // many.
    invalidateMovieFrameTimer();
    // A weak pointer, so a waiting frame does not keep a closed document alive.
    const std::weak_ptr<MVDocument> weak = std::static_pointer_cast<MVDocument>(shared_from_this());
    movieFrameTimer_ = MainTimer::scheduledTimer(0.1, [weak] {
        if (const auto self = weak.lock()) self->movieFrameTimerAction();
    });
}

void MVDocument::movieFrameTimerAction() {
    // The timer has fired and is let go first; the call below may set up a new one.
    movieFrameTimer_.reset();
    createMovieFrameIfPossible();
}

void MVDocument::invalidateMovieFrameTimer() {
    if (movieFrameTimer_) movieFrameTimer_->invalidate();
    movieFrameTimer_.reset();
}

bool MVDocument::hasPendingMovieFrame() const { return movieFrameTimer_ && movieFrameTimer_->isValid(); }

void MVDocument::createMovieFrame() {
    // Checked again because the delayed call after a size change comes straight here, when
    // recording or the image may have gone.
    if (!recordingVideo() || !image_) return;
    const QImage frame = createVideoImageWithMaxSize();
    if (frame.isNull()) return;
    if (videoManager_) {
        const CGSize open = videoManager_->videoSize();
        // Compares the video size derived from the frame, not the frame size itself, as that is
        // what the open segment was set up with.
        const CGSize wanted = MVVideoManager::videoSizeForSize(CGSizeMake(frame.width(), frame.height()));
        if (open.width != wanted.width || open.height != wanted.height) {
            // The image changed size: this segment ends here and the next frame opens another.
            const std::weak_ptr<MVDocument> weak = std::static_pointer_cast<MVDocument>(shared_from_this());
            // Finishing resets videoManager_, so the delayed call finds no recorder and opens a
            // segment of the new size. The frame drawn here is not used; a fresh one is drawn
            // then.
            finishVideoWithCompletion([weak] {
                (void)MainTimer::scheduledTimer(0.2, [weak] {
                    if (const auto self = weak.lock()) self->createMovieFrame();
                });
            });
            return;
        }
        videoManager_->addImageToVideo(frame);
        return;
    }
    const QVariantMap settings =
        MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, frame.width(), frame.height());
    // No segment is open at this point, so this frame both sets the segment's size and becomes its
    // first picture.
    videoManager_ = MVVideoManager::initWithSettings(settings, runtimeIdentifier_);
    videoManager_->startVideoWithImage(frame);
}

QImage MVDocument::createVideoImageWithMaxSize() {
    if (!image_) return QImage();
    const CGSize size = image_->size();
    // An image at the minimum video size is drawn to the exact segment size; others take the size
    // limit from maxVideoSize.
    if (MVVideoManager::videoSizeIsMinSize(size))
        return image_->getOSImageWithExactSize(MVVideoManager::videoSizeForSize(size), 999999, true);
    return image_->getUnscaledOSImageWithMinSize(MVVideoManager::maxVideoSize());
}

QImage MVDocument::createVideoImageWithSize(CGSize size) {
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // sizes.
    if (!image_ || !(size.width > 0) || !(size.height > 0)) return QImage();
    return image_->getOSImageWithExactSize(size, 999999, true);
}

void MVDocument::createVideoWithImage(const QImage& image, bool ending) {
    if (image.isNull()) return;
    // The open segment is finished, not replaced: replacing would drop its frames.
    const std::weak_ptr<MVDocument> weak = std::static_pointer_cast<MVDocument>(shared_from_this());
    // The new recorder is created in the completion, after the finished one has been reset;
    // otherwise that reset would discard it.
    finishVideoWithCompletion([weak, image, ending] {
        const auto self = weak.lock();
        if (!self) return;
        const QVariantMap settings =
            MVVideoManager::videoSettingsWithCodec(MVVideoManager::VideoCodecH264, image.width(), image.height());
        self->videoManager_ = ending ? MVVideoManager::initWithSettings(settings, self->runtimeIdentifier_)
                                     : MVVideoManager::initFirstFrameWithSettings(settings, self->runtimeIdentifier_);
        self->videoManager_->startVideoWithImage(image);
        // The two branches match the recorder chosen above: an ending uses an ordinary segment, a
        // beginning the first-frame one.
        if (ending) {
            self->videoManager_->createEndingMovie(image);
        } else {
            self->videoManager_->createBeginMovie(image);
        }
    });
}

// Finishes the open segment and then runs the completion. With nothing open the completion runs
// before this returns; during a finish it joins the queue; otherwise it becomes the first in the
// queue and the recorder is told to finish.
void MVDocument::finishVideoWithCompletion(std::function<void()> completion) {
    if (!videoFinishWaiters_.empty()) {
        // A segment is being finished: whoever waits for it (a save) runs after it.
        videoFinishWaiters_.push_back(std::move(completion));
        return;
    }
    if (!videoManager_ || videoProcessingInProgress_) {
        if (completion) completion();
        return;
    }
    videoProcessingInProgress_ = true;
    // Queued even when it is empty, because a non-empty list is what tells later callers that a
    // finish is under way.
    videoFinishWaiters_.push_back(std::move(completion));
    const std::weak_ptr<MVDocument> weak = std::static_pointer_cast<MVDocument>(shared_from_this());
    videoManager_->finishVideoWithCompletion([weak](const QUrl&) {
        const auto self = weak.lock();
        if (!self) return;
        self->videoProcessingInProgress_ = false;
        // Reset before the waiters run, so that one of them can install a new recorder.
        self->videoManager_.reset();
        // Taken out of the member first: a waiter may call finishVideoWithCompletion again, and
        // growing the list during the loop would break the iteration.
        const std::vector<std::function<void()>> waiters = std::move(self->videoFinishWaiters_);
        // A moved-from vector has no guaranteed content, and a leftover entry would make later
        // calls queue for a finish that is not running.
        self->videoFinishWaiters_.clear();
        for (const auto& waiter : waiters) {
            if (waiter) waiter();
        }
    });
}

// Stops only the waiting frame; the recorder and its files are left to
// removeVideoTemporaryDirectory.
void MVDocument::cleanupVideo() { invalidateMovieFrameTimer(); }

void MVDocument::removeVideoTemporaryDirectory() {
    // The recorder completes its file before the folder goes.
    videoManager_.reset();
    // Deletes by runtime identifier, so the segments of other open documents are not touched.
    MVVideoFileOperation::removeVideoTemporaryDirectoryWithDocumentID(runtimeIdentifier_);
}
