/*
 * Keeps the list of open documents and the one active among them, and runs the steps that create,
 * open, save, close and copy them. Creating and opening first give the active document a chance to
 * autosave, then read or write the file, and only then activate the result. Saving and closing
 * several documents each work through a queue, one document at a time, where the completion of one
 * step starts the next. The callbacks hold the controller as a plain pointer, so it must outlive
 * the operations it has started. The engine's active document is derived from the active one here
 * on demand.
 */
#include "app/documents/MVDocumentController.h"

#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentImage.h"
#include "app/documents/MVDocumentLayerPasteboard.h"
#include "app/documents/MVDocumentZipArchive.h"
#include "app/documents/MVFileFormat.h"
#include "app/documents/UIDocumentSave.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/document/KivImage3.h"
#include "engine/tools/KivImageDocument.h"
#include "foundation/NSURLBookmark.h"
#include "foundation/NSURLFileURL.h"
#include "platform/FileVersion.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

const QString MVDocumentController::PresetNameKey = QStringLiteral("MVDocumentPresetName");
const QString MVDocumentController::UntitledName = QStringLiteral("Untitled");

namespace {

// The one slot for the shared instance. As a static inside a function it is constructed on first
// use, and callers can look into it without creating a controller.
std::shared_ptr<MVDocumentController>& sharedController() {
    static std::shared_ptr<MVDocumentController> controller;
    return controller;
}

// Copies a file, or a folder with its contents by calling itself for each entry. An existing
// target is refused, not overwritten, so the caller must pass a path that is still free.
bool copyItem(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false;
    const QFileInfo info(from);
    if (!info.isDir()) return QFile::copy(from, to);
    if (!QDir().mkpath(to)) return false;
    const QDir source(from);
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // Links inside a folder are left out of the copy. Followed, a link to a parent folder
        // would send the recursion round in circles.
        if (entry.isSymLink()) continue;
        if (!copyItem(entry.filePath(), QDir(to).filePath(entry.fileName()))) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<MVDocumentController> MVDocumentController::sharedDocumentController() {
    std::shared_ptr<MVDocumentController>& controller = sharedController();
    if (!controller) controller = std::make_shared<MVDocumentController>();
    return controller;
}

void MVDocumentController::resetSharedDocumentController() {
    // The controller goes first. After that the engine's source finds an empty slot and yields
    // null until sharedDocumentController() makes a new instance.
    sharedController().reset();
    KivActiveDocument::reset();
}

MVDocumentController::MVDocumentController() {
    // The engine's one active document follows this controller's.
    KivActiveDocument::setSource([]() -> std::shared_ptr<KivActiveDocument> {
        // Reads the slot directly instead of calling sharedDocumentController(), which would
        // create a controller just because the engine asked for a document. Nothing is captured,
        // so the source stays usable after this controller is gone.
        const std::shared_ptr<MVDocumentController>& controller = sharedController();
        return controller ? controller->engineDocument() : nullptr;
    });
}

MVDocumentController::~MVDocumentController() = default;

// Wraps the active image for the engine. The wrapper is cached and handed out again as long as the
// image is the same object; another image gets a new wrapper, and no image drops the cached one.
std::shared_ptr<KivImageDocument> MVDocumentController::engineDocument() const {
    const std::shared_ptr<KivImage3> image = activeKivImage();
    if (!image) {
        engineDocument_.reset();
        return nullptr;
    }
    if (!engineDocument_ || engineDocument_->image() != image) engineDocument_ = KivImageDocument::initWithImage(image);
    return engineDocument_;
}

// --- Registry -----------------------------------------------------------------------------

std::vector<std::shared_ptr<MVDocumentInterface>> MVDocumentController::documents() const {
    return {documents_.begin(), documents_.end()};
}

std::vector<QUrl> MVDocumentController::documentURLs() const {
    std::vector<QUrl> urls;
    for (const auto& document : documents_) {
        // A document without a file URL is skipped, so the result can be shorter than documents_
        // and its positions need not match document indexes.
        if (!document->fileURL().isEmpty()) urls.push_back(document->fileURL());
    }
    return urls;
}

std::shared_ptr<MVDocumentInterface> MVDocumentController::activeDocument() const { return activeMVDocument(); }

std::shared_ptr<MVDocumentImage> MVDocumentController::activeImage() const {
    const auto document = activeMVDocument();
    return document ? document->image() : nullptr;
}

std::shared_ptr<KivImage3> MVDocumentController::activeKivImage() const {
    const auto image = activeImage();
    return image ? image->kivImage() : nullptr;
}

std::shared_ptr<KivCanvas> MVDocumentController::activeCanvas() const {
    const auto image = activeKivImage();
    return image ? image->canvas() : nullptr;
}

std::shared_ptr<NotificationCenter> MVDocumentController::activeCenter() const {
    const auto document = activeMVDocument();
    return document ? document->notificationCenter() : nullptr;
}

// Gives NotFound both when nothing is active and when the active document is not in the list.
// Callers must test for it before using the result as an index.
std::size_t MVDocumentController::activeDocumentIndex() const {
    const auto active = activeMVDocument();
    if (!active) return NotFound;
    const auto found = std::find(documents_.begin(), documents_.end(), active);
    return found == documents_.end() ? NotFound : static_cast<std::size_t>(found - documents_.begin());
}

QString MVDocumentController::defaultType() { return MVFileFormat::defaultUTI(); }

std::shared_ptr<MVDocument> MVDocumentController::nextDocument() const {
    const std::size_t index = activeDocumentIndex();
    if (index == NotFound) return nullptr;
    // Wraps at the end: with three documents and index 2, (2 + 1) % 3 gives 0. A single document
    // is its own successor. The index was found in the list, so the size cannot be zero here.
    return documents_[(index + 1) % documents_.size()];
}

std::shared_ptr<MVDocument> MVDocumentController::previousDocument() const {
    const std::size_t index = activeDocumentIndex();
    if (index == NotFound) return nullptr;
    // The size is added before 1 is taken away because the index is unsigned and 0 - 1 would wrap
    // to a huge number. With three documents and index 0, (0 + 3 - 1) % 3 gives 2, the last one.
    return documents_[(index + documents_.size() - 1) % documents_.size()];
}

std::shared_ptr<MVDocument> MVDocumentController::documentForURL(const QUrl& url) const {
    // Only local files can match, so an empty or remote URL ends the search before it begins.
    if (!url.isLocalFile()) return nullptr;
    for (const auto& document : documents_) {
        if (isEqualToFileURL(document->fileURL(), url)) return document;
    }
    return nullptr;
}

std::shared_ptr<MVDocument> MVDocumentController::documentForRuntimeIdentifier(const QString& identifier) const {
    for (const auto& document : documents_) {
        if (document->runtimeIdentifier() == identifier) return document;
    }
    return nullptr;
}

bool MVDocumentController::isDocumentOpenWithRuntimeIdentifier(const QString& identifier) const {
    return documentForRuntimeIdentifier(identifier) != nullptr;
}

std::shared_ptr<MVDocumentLayerPasteboard> MVDocumentController::layerPasteboard() {
    // Created at the first request and then kept, so later callers get the same pasteboard
    // whichever document is active.
    if (!layerPasteboard_) layerPasteboard_ = std::make_shared<MVDocumentLayerPasteboard>();
    return layerPasteboard_;
}

std::shared_ptr<MVDocument> MVDocumentController::documentForKivImage(const std::shared_ptr<KivImage3>& image) const {
    // Without this check a null argument would match a document whose own image is null.
    if (!image) return nullptr;
    for (const auto& document : documents_) {
        if (document->image() && document->image()->kivImage() == image) return document;
    }
    return nullptr;
}

std::shared_ptr<MVDocument> MVDocumentController::documentForUndoManager(
    const std::shared_ptr<UndoManager>& undoManager) const {
    // As with images, null must not match a document that has no undo manager.
    if (!undoManager) return nullptr;
    for (const auto& document : documents_) {
        if (document->undoManager() == undoManager) return document;
    }
    return nullptr;
}

// --- Activation ---------------------------------------------------------------------------

void MVDocumentController::setActiveDocument(const std::shared_ptr<MVDocument>& document) {
    const std::shared_ptr<MVDocument> current = activeMVDocument();
    // A missing document is never equal to anything, so clearing an empty
    // slot still clears the stored bookmark.
    if (current && current == document) return;
    const auto center = NotificationCenter::defaultCenter();
    if (current) {
        // Sent while the old document is still the active one, so observers that ask the
        // controller during this notification still get it. The local reference keeps the document
        // alive until the posting is done.
        center->postNotificationName(MVDocumentInterface::WillResignActiveNotification,
                                     static_cast<MVDocumentInterface*>(current.get()));
    }
    // The slot and the stored bookmark change before the second notification, so its observers
    // already see the new document as active. This method does not check that the document is in
    // documents_; callers register it first.
    activeDocument_ = document;
    saveLastActiveDocumentBookmark(document);
    if (document) {
        center->postNotificationName(MVDocumentInterface::DidBecomeActiveNotification,
                                     static_cast<MVDocumentInterface*>(document.get()));
    }
}

std::shared_ptr<MVDocument> MVDocumentController::selectDocumentAtIndex(std::size_t index) {
    // An index past the end, NotFound included, selects nothing and leaves the active document as
    // it is.
    if (index >= documents_.size()) return nullptr;
    const std::shared_ptr<MVDocument> document = documents_[index];
    setActiveDocument(document);
    return document;
}

// The checked way to activate: a null document or one that is not in the list is turned down with
// null, and the active document stays.
std::shared_ptr<MVDocument> MVDocumentController::selectDocument(const std::shared_ptr<MVDocument>& document) {
    const auto found = std::find(documents_.begin(), documents_.end(), document);
    if (!document || found == documents_.end()) return nullptr;
    return selectDocumentAtIndex(static_cast<std::size_t>(found - documents_.begin()));
}

void MVDocumentController::saveLastActiveDocumentBookmark(const std::shared_ptr<MVDocument>& document) {
    const QString bookmark = document ? MVBookmarkStringFromURL(document->fileURL()) : QString();
    // No document and a document that yields no bookmark end up the same way: the key is removed,
    // so the setting does not go on naming an earlier document.
    if (bookmark.isEmpty()) {
        MVSettings::removeObjectForKey(MVSettingLastActiveDocumentKey);
    } else {
        MVSettings::setObject(bookmark, MVSettingLastActiveDocumentKey);
    }
}

// --- Creation -----------------------------------------------------------------------------

void MVDocumentController::openUntitledDocument(const QVariantMap& preset, DocumentCompletion completion) {
    // Adapts the caller's completion to the MVDocument form. The explicit MVDocumentCompletion
    // picks the overload that goes on with the work, and an empty completion is tolerated when the
    // result arrives.
    openUntitledDocument(preset, MVDocumentCompletion([completion = std::move(completion)](
                                                          std::shared_ptr<MVDocument> document) {
                             if (completion) completion(std::move(document));
                         }));
}

void MVDocumentController::openUntitledDocument(const QVariantMap& preset, MVDocumentCompletion completionHandler) {
    openUntitledDocument(preset, QUrl(), std::move(completionHandler));
}

void MVDocumentController::openUntitledDocument(const QVariantMap& preset, const QUrl& inDirectory,
                                                MVDocumentCompletion completionHandler) {
    // The autosave outcome is ignored: a failed save of the old document does not prevent a new
    // one. The arguments are captured by value because the save may finish after the caller has
    // returned.
    autosaveActiveDocumentIfNecessary([this, preset, inDirectory,
                                       completionHandler = std::move(completionHandler)](bool) mutable {
        // The URL is chosen only after the autosave, close to the moment when the file is written.
        QUrl url;
        if (inDirectory.isEmpty()) {
            url = uniqueUntitledDocumentURL();
        } else if (preset.contains(PresetNameKey)) {
            // A named document goes where named documents go, not to the folder given.
            url = uniqueDocumentURL(preset.value(PresetNameKey).toString());
        } else {
            url = uniqueUntitledDocumentURLForDirectory(inDirectory);
        }
        openUntitledDocumentAtURL(preset, url, std::move(completionHandler));
    });
}

void MVDocumentController::openUntitledDocumentAtURL(const QVariantMap& preset, const QUrl& fileURL,
                                                     MVDocumentCompletion completionHandler) {
    std::shared_ptr<MVDocument> document;
    if (!fileURL.isEmpty()) {
        document = MVDocument::initWithFileURL(fileURL);
        // A preset that cannot be prepared is treated like a missing URL: the document is dropped
        // and the null is passed on, so the completion still runs.
        if (!document->prepareUntitledDocument(preset)) document.reset();
    }
    finishCreatingDocument(document, std::move(completionHandler));
}

void MVDocumentController::openDocumentWithImage(const QImage& image, const QString& named,
                                                 const QVariantMap& properties,
                                                 MVDocumentCompletion completionHandler) {
    autosaveActiveDocumentIfNecessary([this, image, named, properties,
                                       completionHandler = std::move(completionHandler)](bool) mutable {
        const QUrl url = named.isEmpty() ? uniqueUntitledDocumentURL() : uniqueDocumentURL(named);
        std::shared_ptr<MVDocument> document;
        // Without a URL or with a null image no document is made, and finishCreatingDocument()
        // reports the failure.
        if (!url.isEmpty() && !image.isNull()) {
            document = MVDocument::initWithFileURL(url);
            if (!document->prepareDocument(MVDocument::presetsForImage(image, properties), image, named, properties))
                document.reset();
        }
        finishCreatingDocument(document, std::move(completionHandler));
    });
}

void MVDocumentController::openDocumentWithKivImage(const std::shared_ptr<KivImage3>& image, const QUrl& inDirectory,
                                                    const QString& named, MVDocumentCompletion completionHandler) {
    autosaveActiveDocumentIfNecessary([this, image, inDirectory, named,
                                       completionHandler = std::move(completionHandler)](bool) mutable {
        QUrl url;
        // A name wins over a folder: with both given, the named URL is used and the folder is
        // ignored. The folder counts only for untitled documents.
        if (!named.isEmpty()) {
            url = uniqueDocumentURL(named);
        } else if (!inDirectory.isEmpty()) {
            url = uniqueUntitledDocumentURLForDirectory(inDirectory);
        } else {
            url = uniqueUntitledDocumentURL();
        }
        const std::shared_ptr<MVDocumentImage> documentImage = MVDocumentImage::initWithKivImage(image);
        // Here the document is built around an existing image, so there is no prepare step that
        // could fail. Either a missing image wrapper or an empty URL leads to the null result.
        const std::shared_ptr<MVDocument> document =
            documentImage && !url.isEmpty() ? MVDocument::initWithFileURL(url, documentImage) : nullptr;
        finishCreatingDocument(document, std::move(completionHandler));
    });
}

void MVDocumentController::openAndShowDocumentInCurrentSizeInDirectory(const QUrl& directory) {
    const std::shared_ptr<KivImage3> image = activeKivImage();
    if (!image) return;
    // The preset is taken from the image now. The creation may run later, once the progress alert
    // is up, and by then another document could be active.
    const QVariantMap preset = MVDocument::presetsForKivImage(*image);
    const auto show = [](std::shared_ptr<MVDocument> document) {
        MVAppController* app = MVAppController::sharedInstance();
        if (!app) return;
        // The alert is hidden whether or not a document was made; otherwise a failure would leave
        // it on screen. The document is shown only after hiding has finished, and the app
        // controller is looked up again because it may have gone in the meantime.
        app->hideProgressAlert([document] {
            MVAppController* shown = MVAppController::sharedInstance();
            if (document && shown) shown->showDocument(document);
        });
    };
    const auto create = [this, preset, directory, show] {
        if (directory.isEmpty()) {
            openUntitledDocument(preset, MVDocumentCompletion(show));
        } else {
            openUntitledDocument(preset, directory, MVDocumentCompletion(show));
        }
    };
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) {
        // Without an app controller there is no alert to wait for, so the document is created at
        // once and is not shown.
        create();
        return;
    }
    app->showProgressAlertWithTitle(QStringLiteral("Creating new document..."), QString(),
                                    KivProgressAlertKind::Activity, {}, create);
}

// The common end of every creation path. It writes the new document to its own URL and registers
// it only if that works, so a document that was never stored does not appear in the list. A null
// document means an earlier step failed and goes straight to the completion.
void MVDocumentController::finishCreatingDocument(const std::shared_ptr<MVDocument>& document,
                                                  MVDocumentCompletion completionHandler) {
    if (!document) {
        if (completionHandler) completionHandler(nullptr);
        return;
    }
    document->saveToURL(document->fileURL(), Document::SaveForCreating,
                        [this, document, completionHandler = std::move(completionHandler)](bool success) {
                            if (!success) {
                                // Not registered: the document and its image go with the last reference.
                                document->cleanup();
                                if (completionHandler) completionHandler(nullptr);
                                return;
                            }
                            // Registered before it is activated: observers of the activation may
                            // ask for the active index, which is looked up in documents_ and would
                            // otherwise be NotFound.
                            documents_.push_back(document);
                            setActiveDocument(document);
                            if (completionHandler) completionHandler(document);
                        });
}

// --- Opening ------------------------------------------------------------------------------

void MVDocumentController::openDocumentAtURL(const QUrl& url, OpenCompletion completionHandler) {
    autosaveActiveDocumentIfNecessary([this, url, completionHandler = std::move(completionHandler)](bool) mutable {
        // A file that is already open is activated, not read a second time, so two documents do
        // not edit the same file. The check comes after the autosave, which may have taken time
        // during which the document was opened.
        if (const std::shared_ptr<MVDocument> open = documentForURL(url)) {
            setActiveDocument(open);
            if (completionHandler) completionHandler(open, Error());
            return;
        }
        const std::shared_ptr<MVDocument> document = MVDocument::initWithFileURL(url);
        // Registered while it reads, so it is found and closed like any other.
        documents_.push_back(document);
        document->openWithCompletionHandlerWithError(
            [this, document, completionHandler = std::move(completionHandler)](bool success, const Error& error) {
                if (success) {
                    // Activated only once its contents are read. Until then the earlier document
                    // stays active, although the new one is already in the list.
                    setActiveDocument(document);
                } else {
                    // The position is searched for again because other documents may have been
                    // added or removed during the read. The document may also have left the list
                    // already, in which case there is nothing to erase.
                    const auto found = std::find(documents_.begin(), documents_.end(), document);
                    if (found != documents_.end()) documents_.erase(found);
                }
                if (completionHandler) completionHandler(success ? document : nullptr, error);
            });
    });
}

// --- Removal ------------------------------------------------------------------------------

void MVDocumentController::removeDocument(const std::shared_ptr<MVDocument>& document) { removeDocument(document.get()); }

// Compares addresses only and does not follow the pointer, so a caller that has no shared pointer
// at hand can use it. Null or an unregistered document changes nothing.
void MVDocumentController::removeDocument(const MVDocument* document) {
    const auto found = std::find_if(documents_.begin(), documents_.end(),
                                    [document](const auto& candidate) { return candidate.get() == document; });
    if (!document || found == documents_.end()) return;
    removeDocumentAtIndex(static_cast<std::size_t>(found - documents_.begin()));
}

void MVDocumentController::removeDocumentAtIndex(std::size_t index) {
    if (index >= documents_.size()) return;
    // Taken before the erase: once the active document has left the list, the lookup would give
    // NotFound and no neighbour would be selected.
    const std::size_t active = activeDocumentIndex();
    // Held until the change is announced: the notification names it.
    const std::shared_ptr<MVDocument> removed = documents_[index];
    documents_.erase(documents_.begin() + static_cast<std::ptrdiff_t>(index));
    if (documents_.empty()) {
        setActiveDocument(nullptr);
    } else if (index == active) {
        // The left neighbour takes over. Removing index 2 of three selects index 1; removing index
        // 0 selects the new index 0, which was at 1 before. Removing an inactive document leaves
        // the active one alone.
        selectDocumentAtIndex(index > 0 ? index - 1 : 0);
    }
}

// --- Saving -------------------------------------------------------------------------------

void MVDocumentController::autosaveActiveDocumentIfNecessary(Completion completion) {
    if (MVSettings::boolForKey(MVSettingDocumentAutosavingInteractionBased)) {
        autosaveActiveDocument(std::move(completion));
    } else if (completion) {
        // With the setting off nothing needs saving, which counts as success. The completion then
        // runs before this method returns, so callers must be ready for both immediate and later
        // calls.
        completion(true);
    }
}

void MVDocumentController::autosaveActiveDocument(Completion completion) {
    const std::shared_ptr<MVDocument> active = activeMVDocument();
    if (!active) {
        // No active document is no failure: callers such as the opening methods must be able to go
        // on from an empty list.
        if (completion) completion(true);
        return;
    }
    active->autosaveImmediatelyWithCompletionHandler(std::move(completion));
}

void MVDocumentController::autosaveAllDocuments(std::function<void()> completion) {
    autosaveAllDocuments(Completion([completion = std::move(completion)](bool) {
        // Drops the result for callers that only need to know when the saving has ended.
        if (completion) completion();
    }));
}

void MVDocumentController::autosaveAllDocuments(Completion completion) {
    autosaveDocuments(documents_, std::move(completion));
}

void MVDocumentController::autosaveDocuments(const std::vector<std::shared_ptr<MVDocument>>& documents,
                                             Completion completionHandler) {
    if (documents.empty()) {
        if (completionHandler) completionHandler(true);
        return;
    }
    // Must be read before the insert, which makes the queue non-empty in every case. The document
    // being saved stays at the front until its save reports, so a non-empty queue means that a
    // sequence is running.
    const bool running = !documentsToProcess_.empty();
    documentsToProcess_.insert(documentsToProcess_.end(), documents.begin(), documents.end());
    // A sequence already under way takes the new documents along.
    if (running) {
        // Reported at once, without waiting for the added documents: they are saved by the
        // sequence that is already running.
        if (completionHandler) completionHandler(true);
        return;
    }
    // Starts the chain: autosaveDocument() saves the front, takes it off the queue and calls
    // autosaveNextDocument(), which comes back here with the new front until none is left.
    autosaveDocument(documentsToProcess_.front(), std::move(completionHandler));
}

void MVDocumentController::autosaveDocument(const std::shared_ptr<MVDocument>& document, Completion completionHandler) {
    autosaveIfNecessaryWithCompletionHandler(
        *document, [this, document, completionHandler = std::move(completionHandler)](bool) mutable {
            // Removes every entry for this document, not just the first. If A is queued again
            // while A is being saved, the queue A, B, A becomes B, and A is not saved a second
            // time in this run. The result of the save is ignored, so one failure does not hold up
            // the others.
            documentsToProcess_.erase(std::remove(documentsToProcess_.begin(), documentsToProcess_.end(), document),
                                      documentsToProcess_.end());
            autosaveNextDocument(std::move(completionHandler));
        });
}

void MVDocumentController::autosaveNextDocument(Completion completionHandler) {
    if (documentsToProcess_.empty()) {
        // True means that the queue has been worked through; the results of the single saves are
        // not gathered.
        if (completionHandler) completionHandler(true);
        return;
    }
    autosaveDocument(documentsToProcess_.front(), std::move(completionHandler));
}

// --- Closing ------------------------------------------------------------------------------

void MVDocumentController::closeAllDocuments(Completion completion) {
    if (documents_.empty()) {
        if (completion) completion(true);
        return;
    }
    // The list can be passed as it is, because closeSequence() copies it into its queue before the
    // first close can change it.
    closeSequence(documents_, false, std::move(completion));
}

void MVDocumentController::closeOthers(Completion completion) {
    if (documents_.size() <= 1) {
        if (completion) completion(true);
        return;
    }
    const std::shared_ptr<MVDocument> active = activeMVDocument();
    std::vector<std::shared_ptr<MVDocument>> others;
    for (const auto& document : documents_) {
        if (document != active) others.push_back(document);
    }
    closeSequence(others, true, std::move(completion));
}

void MVDocumentController::closeSequence(const std::vector<std::shared_ptr<MVDocument>>& documents,
                                         bool exceptActive, Completion completion) {
    // All of them wait in line before the first starts, so a close that
    // reports at once cannot end the sequence before the rest joined it.
    const bool idle = !documentBeingClosed_;
    // Refusals are counted per sequence. Documents that join a running one share its record, so
    // the record is cleared only when a new sequence starts.
    if (idle) refusedToClose_.clear();
    documentsToClose_.insert(documentsToClose_.end(), documents.begin(), documents.end());
    if (!idle) return;
    // Keeps the completion to a single call. The end can be met twice: once when the count reaches
    // the target while documents still wait, and again when the queue is empty. The flag is shared
    // because the callback is copied from step to step, and a plain value would be separate in
    // each copy.
    auto reported = std::make_shared<bool>(false);
    closeNextDocumentExceptActive(exceptActive, [completion = std::move(completion), reported](bool success,
                                                                                              bool finished) {
        if (!finished || *reported) return;
        *reported = true;
        if (completion) completion(success);
    });
}

void MVDocumentController::closeDocument(const std::shared_ptr<MVDocument>& document, bool exceptActive,
                                         CloseCompletion completion) {
    documentBeingClosed_ = true;
    document->closeWithCompletionHandler([this, document, exceptActive,
                                          completion = std::move(completion)](bool success) {
        // Remembered to the end, so that a later success cannot hide an earlier refusal in the
        // final result.
        if (!success) refusedToClose_.push_back(document);
        // The number of documents expected to remain: the active one when it is spared, otherwise
        // none. The count is compared with documents_, which this method does not shrink itself.
        const std::size_t target = exceptActive ? 1 : 0;
        // A document that refused to close stays open, so the count may never
        // come down to the target: the sequence also ends when nobody waits.
        const bool finished = documents_.size() == target || documentsToClose_.empty();
        if (finished && completion) completion(success && refusedToClose_.empty(), true);
        closeNextDocumentExceptActive(exceptActive, completion);
    });
}

void MVDocumentController::closeNextDocumentExceptActive(bool exceptActive, CloseCompletion completion) {
    // Cleared before the queue is looked at, so the controller counts as idle once nobody waits.
    // If a document does wait, closeDocument() sets the flag again straight away.
    documentBeingClosed_ = false;
    if (documentsToClose_.empty()) return;
    const std::shared_ptr<MVDocument> next = documentsToClose_.front();
    documentsToClose_.pop_front();
    closeDocument(next, exceptActive, std::move(completion));
}

// --- Conflicts ----------------------------------------------------------------------------

void MVDocumentController::handleDocumentStateChange(const std::shared_ptr<MVDocument>& document) {
    if (!document || !conflictResolutionPresenter_) return;
    const int state = document->documentState();
    // The state is a set of flags, so each is tested by its bit. A closed document is left out
    // even if its conflict flag is still set, since there is nothing left to resolve or close.
    if (!(state & Document::StateInConflict) || (state & Document::StateClosed)) return;
    // The presenter may hold on to its callback while the user decides. A weak reference keeps
    // that from prolonging the document's life, and an answer that comes after the document has
    // gone is ignored.
    const std::weak_ptr<MVDocument> weak = document;
    conflictResolutionPresenter_(document->fileURL(), [this, weak](bool resolved) {
        const std::shared_ptr<MVDocument> conflicted = weak.lock();
        if (!conflicted) return;
        if (resolved) {
            conflicted->setInConflict(false);
            return;
        }
        // An unresolved conflict closes the document. If that succeeds, whichever document is
        // active by then is shown; with none active, or after a failed close, the display is left
        // as it is.
        conflicted->closeWithCompletionHandler([this](bool closed) {
            MVAppController* app = MVAppController::sharedInstance();
            if (closed && app) {
                if (const std::shared_ptr<MVDocument> active = activeMVDocument()) app->showDocument(active);
            }
        });
    });
}

// --- Zipped copy --------------------------------------------------------------------------

void MVDocumentController::zipDocument(const QUrl& url, const QUrl& saveTo, Completion completion) {
    // The path for a file that is up to date on disk: copy it, then zip the copy, so the original
    // is not touched. The target must not exist yet, since copyItem() refuses to overwrite.
    const auto copyAndZip = [url, saveTo, completion](bool) {
        if (!copyItem(url.toLocalFile(), saveTo.toLocalFile())) {
            if (completion) completion(false);
            return;
        }
        // A source that was already zipped gives a finished copy, so it need not be opened.
        if (MVDocumentZipArchive::isDocumentInZipFormat(saveTo)) {
            if (completion) completion(true);
            return;
        }
        // The copy takes none of the document's earlier versions with it.
        (void)FileVersion::removeOtherVersionsOfItemAtURL(saveTo, nullptr);
        // This document is a worker that is not put into documents_, so it does not become active
        // or show up among the open ones. The callbacks capture it, which keeps it alive through
        // opening, zipping and closing.
        const std::shared_ptr<MVDocument> copy = MVDocument::initWithFileURL(saveTo);
        copy->openWithCompletionHandler([copy, saveTo, completion](bool opened) {
            if (!opened) {
                if (completion) completion(false);
                return;
            }
            copy->zip([copy, saveTo, completion](bool zipped) {
                // Nor does it leave the state zipping replaced beside it.
                (void)FileVersion::removeOtherVersionsOfItemAtURL(saveTo, nullptr);
                if (!zipped) {
                    if (completion) completion(false);
                    return;
                }
                copy->closeWithCompletionHandler([completion](bool) {
                    // The zipped file is already written at this point, so the result of closing
                    // does not change the success reported.
                    if (completion) completion(true);
                });
            });
        });
    };
    // An open document may hold changes the file does not have yet, so it is saved before the file
    // is copied. One that is not open is copied straight from disk.
    if (const std::shared_ptr<MVDocument> open = documentForURL(url)) {
        open->autosaveImmediatelyWithCompletionHandler([open, saveTo, copyAndZip, completion](bool saved) {
            if (saved) {
                copyAndZip(true);
                return;
            }
            // The file lacks what the painter sees: the copy is written from memory.
            open->saveZippedCopyToURL(saveTo, completion);
        });
    } else {
        copyAndZip(true);
    }
}

// --- Unique file URLs ---------------------------------------------------------------------

QUrl MVDocumentController::uniqueUntitledDocumentURL() const {
    return MVDirectoryCoordinator::sharedCoordinator()->uniqueDocumentURL(UntitledName, defaultType());
}

// Uses the same base name as the method above, but the coordinator looks for a free URL in the
// given folder.
QUrl MVDocumentController::uniqueUntitledDocumentURLForDirectory(const QUrl& directory) const {
    return uniqueDocumentURL(UntitledName, directory);
}

// No folder is passed, so the coordinator decides where named documents go. The callers treat an
// empty URL as a failure and create nothing.
QUrl MVDocumentController::uniqueDocumentURL(const QString& name) const {
    return MVDirectoryCoordinator::sharedCoordinator()->uniqueDocumentURL(name, defaultType());
}

QUrl MVDocumentController::uniqueDocumentURL(const QString& name, const QUrl& inDirectory) const {
    return MVDirectoryCoordinator::sharedCoordinator()->uniqueDocumentURL(name, inDirectory, defaultType());
}
