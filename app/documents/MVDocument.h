#pragma once

#include "app/documents/MVDocumentAutosaverProtocol.h"
#include "app/documents/MVDocumentReader.h"
#include "app/documents/MVDocumentWrapper.h"
#include "app/shell/MVDocumentInterface.h"
#include "platform/CGRect.h"
#include "platform/Document.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class KivImage3;
class MVDocumentAutosaver;
class MVDocumentImage;
class MVDocumentThumbnailCache;
class MVVideoManager;
class MainTimer;
class Notification;
class NotificationCenter;

// The file object of one open painting: it reads a package (or its zipped
// form) into a new image, writes the image back as a package (zipped again
// when it was opened zipped), and announces its life on the default centre.
// Main thread only.
//
// Saves run one after another on the document's file queue: a save asked for
// while another runs waits for it and then writes. A save fails, leaving the
// previous version in place, when the package, a layer file or the zipped
// form cannot be written. Every save keeps the state it replaces as a saved
// version (app/documents/MVDocumentVersions); when another program changed the
// file since the document last read or wrote it, that state is kept as an
// unresolved conflict, ours becomes the file, and the document enters the
// conflict state, which the document controller hands to its resolver.
class MVDocument : public Document, public MVDocumentInterface, public MVDocumentAutosaverProtocol {
public:
    static const QString WillLoadKivImageNotification;  // "MVDocumentWillLoadKivImageNotification"
    static const QString WillCloseNotification;         // "MVDocumentWillCloseNotification"
    static const QString DidCloseNotification;          // "MVDocumentDidCloseNotification"

    static std::shared_ptr<MVDocument> initWithFileURL(const QUrl& url);
    static std::shared_ptr<MVDocument> initWithFileURL(const QUrl& url, std::shared_ptr<MVDocumentImage> image);
    ~MVDocument() override;

    const std::shared_ptr<MVDocumentImage>& image() const { return image_; }
    void setImage(std::shared_ptr<MVDocumentImage> image);
    // A new identifier for this run of the program; never stored.
    const QString& runtimeIdentifier() const { return runtimeIdentifier_; }
    // The root layer group's identifier; empty without an image.
    QString identifier() const;
    // The document's own centre for stroke, canvas and layer notifications.
    const std::shared_ptr<NotificationCenter>& notificationCenter() const { return notificationCenter_; }
    // Releases the image's resources and drops the image.
    void cleanup();

    // --- New images from presets ----------------------------------------------------------
    // Preset keys (numbers): a width or height of 0 or none means 100; the
    // background of an untitled document is 1 white, 2 black, 3 50 % grey,
    // 4 transparent, 5 white with a transparent layer above, anything else none.
    static const QString PresetBackgroundKey;  // "MVDocumentPresetBackground"
    // Width, height and resolution of a picture ("DPIWidth" of its properties, 72 without).
    static QVariantMap presetsForImage(const QImage& image, const QVariantMap& properties);
    // Width, height and resolution of an image, and the new-image background setting.
    static QVariantMap presetsForKivImage(const KivImage3& image);
    // Makes and installs the image (taking over the guide, grid and snapping
    // settings of the active one); false when no document image could be made of it.
    [[nodiscard]] bool prepareKivImage(const QVariantMap& preset);
    // The image and its background, with nothing to undo. Its first file has
    // no preview and thumbnail: rendering and encoding a plain picture the size
    // of the screen would hold up the new document's showing, and the next
    // save writes them.
    [[nodiscard]] bool prepareUntitledDocument(const QVariantMap& preset);
    // The image with one layer holding the picture (named `named` when not
    // empty) and the picture's properties as metadata, with nothing to undo.
    [[nodiscard]] bool prepareDocument(const QVariantMap& preset, const QImage& picture, const QString& named,
                                       const QVariantMap& exif);

    // --- Reading ------------------------------------------------------------------------
    void openWithCompletionHandler(Completion completion) override;
    void openWithCompletionHandlerWithError(std::function<void(bool success, const Error& error)> completion);
    [[nodiscard]] bool readFromURL(const QUrl& url, Error* error) override;
    [[nodiscard]] bool loadFromContentsFromURL(const QUrl& url, const QString& ofType, Error* error);
    QString typeForContentsOfURL(const QUrl& url, Error* error) const;
    void readingWasRefused(const Error& error) override { lastReadError_ = error; }

    // --- Saving -------------------------------------------------------------------------
    void saveToURL(const QUrl& url, SaveOperation operation, Completion completion) override;
    void _saveToURL(const QUrl& url, SaveOperation forSaveOperation, Completion completionHandler);
    std::shared_ptr<FileWrapper> contentsForType(const QString& type, Error* error) override;
    std::shared_ptr<FileWrapper> prepareDocumentFileWrapper();
    // A new document's thumbnail before anything is painted: its background colour.
    QImage plainThumbnail() const;
    // The next file written leaves out the preview and has the plain thumbnail.
    bool defersPreview() const { return defersPreview_; }
    [[nodiscard]] bool writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url,
                                     SaveOperation operation, const QUrl& originalContentsURL, Error* error) override;
    QString savingFileType() const override;
    // Saves the document once in the zipped form.
    void zip(Completion completion);
    // Writes what the document holds now, in the zipped form, as a new file
    // at `url` (which must not exist), encoding every layer from memory; the
    // document's own file, URL and unsaved changes stay as they are.
    void saveZippedCopyToURL(const QUrl& url, Completion completion);
    // Turns the package at the URL into its zipped form.
    [[nodiscard]] bool zipAndReplaceMorvessanFileAtURL(const QUrl& url, Error* outError);
    bool saveInProgress() const { return savesInProgress_ > 0; }
    const QString& currentSavingFileType() const { return currentSavingFileType_; }

    // --- Closing ------------------------------------------------------------------------
    // Refused (false) while the last save failed.
    void closeWithCompletionHandler(Completion completion) override;
    // Closes dropping unsaved changes.
    void closeImmediatelyWithCompletionHandler(Completion completion);
    void removeDocumentAndCleanUpAfterClosure();
    // Follows the moved file; the active document's stored bookmark follows too.
    void presentedItemDidMoveToURL(const QUrl& url) override;

    // --- Autosave -----------------------------------------------------------------------
    const std::shared_ptr<MVDocumentAutosaver>& documentAutosaver() const { return documentAutosaver_; }
    // A plain change also arms the autosave timer.
    void updateChangeCount(ChangeKind change) override;
    void documentShouldAutosave() override;
    bool isDocumentApplyingAnEffectInProgress() const override;
    bool isDocumentVideoProcessingInProgress() const override { return videoProcessingInProgress_; }
    void setVideoProcessingInProgress(bool inProgress) { videoProcessingInProgress_ = inProgress; }
    // Autosaves now unless the program is busy; then tries again every 5 seconds.
    void autosaveConditionallyWithCompletionHandler(Completion completion);
    // Saves unsaved changes under a progress alert "Autosaving "<file>"...".
    // A failed autosave is said once in the window's info bar (what failed,
    // and that the work is still in memory), which a later successful save
    // takes away, and is tried again one period later.
    void autosaveImmediatelyWithCompletionHandler(Completion completion);
    // The text of that notice.
    QString autosaveFailureNotice() const;
    void updatePeriodicAutosavingProperties() override;
    bool canAutosave() const;

    // --- Time-lapse --------------------------------------------------------------------
    // While recording is on, every change, undo and redo records the composite
    // as one frame of the open segment (opening one when there is none). A
    // request while the user is busy is retried every 0.1 s on the media
    // clock; a change of the frame size closes the segment and opens a new
    // one 0.2 s later. Every save finishes the open segment first.
    void createFirstMovieFrameIfPossible() override;
    void createMovieFrameIfPossible();
    void movieFrameTimerAction();
    void invalidateMovieFrameTimer();
    void createMovieFrame();
    // The frame picture: the composite at the frame size for small images,
    // else the smallest display level covering the largest frame.
    QImage createVideoImageWithMaxSize();
    // The composite filling exactly `size`; null when a side is not positive.
    QImage createVideoImageWithSize(CGSize size);
    // Writes a still opening (`ending` false, 2 s) or closing (3 s) segment of
    // the picture after finishing the open segment; nothing for a null picture.
    void createVideoWithImage(const QImage& image, bool ending);
    // Finishes the open segment, then calls the completion on the main queue
    // (at once when none is open; after it when one is being finished).
    void finishVideoWithCompletion(std::function<void()> completion);
    void cleanupVideo();
    void removeVideoTemporaryDirectory();
    MVVideoManager* videoManager() const { return videoManager_.get(); }
    bool hasPendingMovieFrame() const;

    // --- Thumbnails -------------------------------------------------------------------
    // The composite fitted into `size` points, rendered once per size and change.
    QImage thumbnailOfSize(CGSize size);
    void invalidateThumbnails();
    // Renders the 40 x 40 point thumbnail of the lists of open documents.
    void precacheDefaultThumbnail();
    const std::shared_ptr<MVDocumentThumbnailCache>& thumbnailCache() const { return thumbnailCache_; }

    // --- Menu gates and view values -----------------------------------------------------
    // No view-menu gate closed and the active tool allows saving.
    bool canShowViewMenu() const;
    // The part of the image the canvas view shows, in whole image pixels.
    CGRect visibleRect() const;
    // The active canvas's zoom and rotation (radians), whichever document asks.
    float zoom() const;
    float angle() const;
    float mipmapZoom() const;
    // Tells the user the file changed on disk without being read again.
    void handleRereadingFileContents();

    // --- Errors -------------------------------------------------------------------------
    void handleError(const Error& error, bool userInteractionPermitted) override;
    void finishedHandlingError(const Error& error, bool recovered) override;
    // Shows the error in an alert titled "Document Error".
    void presentError(const Error& error);
    // Only a missing layer file (102) or missing fonts (103) let a document open.
    static bool isReadingErrorRecoverable(const Error& error);
    static bool isDocumentErrorRecoverable(const Error& error);
    const Error& lastReadError() const { return lastReadError_; }
    const Error& lastWriteError() const { return lastWriteError_; }

    // --- Undo -------------------------------------------------------------------------
    void registerForUndoManagerNotifications();
    void unregisterFromUndoManagerNotifications();
    void undoManagerDidChange(const Notification& notification);
    void startUsingTempUndoManager(const std::shared_ptr<UndoManager>& undoManager);
    void endUsingTempUndoManager();

    // --- Activation -------------------------------------------------------------------
    void didBecomeActive(const Notification& notification);
    void willResignActive(const Notification& notification);

    // --- What the shell asks of a document ------------------------------------------------
    QUrl fileURL() const override { return Document::fileURL(); }
    bool hasUnsavedChanges() const override { return Document::hasUnsavedChanges(); }
    void saveForOverwriting(std::function<void(bool success)> completion) override;
    bool hasImage() const override { return image_ != nullptr; }
    std::shared_ptr<UndoManager> undoManager() const override { return Document::undoManager(); }
    bool isUsingTempUndoManager() const override;
    std::shared_ptr<UndoManager> imageUndoManager() const override;
    std::shared_ptr<UndoManager> toolUndoManager() const override;
    bool canShowMenu() const override;
    // Around an undo or redo of the image's steps: the layer selection the step
    // recorded is taken before it and given back to the active image after it.
    void startUndo() override;
    void startRedo() override;
    void finishToUndoOrRedo() override;
    // The document has no canvas controller yet: nothing to do.
    void removeCanvasController() override {}
    void prepareForeground() override {}
    std::shared_ptr<KivImage3> kivImage() const override;

private:
    explicit MVDocument(const QUrl& url);
    const void* senderIdentity() const { return static_cast<const MVDocumentInterface*>(this); }
    void autosaveDidFinish(bool success);
    void post(const QString& name);

    std::shared_ptr<MVDocumentImage> image_;
    std::shared_ptr<MVDocumentAutosaver> documentAutosaver_;
    std::shared_ptr<MVDocumentThumbnailCache> thumbnailCache_;
    bool videoProcessingInProgress_ = false;
    std::unique_ptr<MVVideoManager> videoManager_;
    std::shared_ptr<MainTimer> movieFrameTimer_;
    std::vector<std::function<void()>> videoFinishWaiters_;
    QString runtimeIdentifier_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    MVDocumentReader documentReader_;
    MVDocumentWrapper documentWrapper_;
    QImage thumbnail_;
    bool defersPreview_ = false;
    // The colour of a new document's background, for the thumbnail of its first save.
    QColor plainBackground_ = Qt::transparent;
    QString currentSavingFileType_;
    int savesInProgress_ = 0;
    bool observingUndo_ = false;
    Error lastReadError_;
    Error lastWriteError_;
    // What the file held when this document last read or wrote it.
    QByteArray fileStamp_;
    bool savedOverAnotherState_ = false;
    bool autosaveFailureShown_ = false;
};
