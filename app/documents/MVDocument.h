#pragma once

#include "app/documents/MVDocumentReader.h"
#include "app/documents/MVDocumentWrapper.h"
#include "app/shell/MVDocumentInterface.h"
#include "platform/Document.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class MVDocumentImage;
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
// form cannot be written.
class MVDocument : public Document, public MVDocumentInterface {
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

    // --- Reading ------------------------------------------------------------------------
    void openWithCompletionHandler(Completion completion) override;
    void openWithCompletionHandlerWithError(std::function<void(bool success, const Error& error)> completion);
    [[nodiscard]] bool readFromURL(const QUrl& url, Error* error) override;
    [[nodiscard]] bool loadFromContentsFromURL(const QUrl& url, const QString& ofType, Error* error);
    QString typeForContentsOfURL(const QUrl& url, Error* error) const;

    // --- Saving -------------------------------------------------------------------------
    void saveToURL(const QUrl& url, SaveOperation operation, Completion completion) override;
    void _saveToURL(const QUrl& url, SaveOperation forSaveOperation, Completion completionHandler);
    std::shared_ptr<FileWrapper> contentsForType(const QString& type, Error* error) override;
    std::shared_ptr<FileWrapper> prepareDocumentFileWrapper();
    [[nodiscard]] bool writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url,
                                     SaveOperation operation, const QUrl& originalContentsURL, Error* error) override;
    QString savingFileType() const override;
    // Saves the document once in the zipped form.
    void zip(Completion completion);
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
    // The image keeps no undo details and the document no canvas controller yet:
    // these have nothing to do.
    void startUndo() override {}
    void startRedo() override {}
    void finishToUndoOrRedo() override {}
    void removeCanvasController() override {}
    void prepareForeground() override {}

private:
    explicit MVDocument(const QUrl& url);
    const void* senderIdentity() const { return static_cast<const MVDocumentInterface*>(this); }
    void post(const QString& name);

    std::shared_ptr<MVDocumentImage> image_;
    QString runtimeIdentifier_;
    std::shared_ptr<NotificationCenter> notificationCenter_;
    MVDocumentReader documentReader_;
    MVDocumentWrapper documentWrapper_;
    QImage thumbnail_;
    QString currentSavingFileType_;
    int savesInProgress_ = 0;
    bool observingUndo_ = false;
    Error lastReadError_;
    Error lastWriteError_;
};
