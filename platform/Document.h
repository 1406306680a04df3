#pragma once

#include "platform/Error.h"
#include "platform/FileWrapper.h"

#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class UndoManager;

// The platform's document class: one file or package, its change count and
// state, and a file queue that runs one open, save or close after another.
// Every file operation runs on the main thread as a main-queue task, so the
// hooks (readFromURL, contentsForType, writeContents) never leave it.
//
// Saving is safe: the contents are written beside the target under a hidden
// temporary name and then swapped in with one atomic exchange (a file or a
// package alike); the previous version is deleted only once the new one is in
// place, and a failed save leaves it untouched, removes what it wrote, sets
// the saving-error state and reports the error. What it wrote is synced to
// the disk before the swap. The document's lock is held while the temporary
// exists, so one left by a save that was killed is told from a running one.
class Document : public std::enable_shared_from_this<Document> {
public:
    enum SaveOperation { SaveForCreating = 0, SaveForOverwriting = 1 };
    enum ChangeKind { ChangeDone = 0, ChangeUndone = 1, ChangeCleared = 2, ChangeRedone = 5 };
    enum State : int {
        StateNormal = 0,
        StateClosed = 1 << 0,
        StateInConflict = 1 << 1,
        StateSavingError = 1 << 2,
        StateEditingDisabled = 1 << 3,
    };
    using Completion = std::function<void(bool success)>;

    explicit Document(QUrl fileURL);
    virtual ~Document() = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const QUrl& fileURL() const { return fileURL_; }
    const QString& fileType() const { return fileType_; }
    void setFileType(const QString& type) { fileType_ = type; }
    int documentState() const { return state_; }
    bool hasUnsavedChanges() const { return changeCount_ != 0; }
    // Another program changed the file since it was read: the document is in
    // conflict until the conflict has been resolved.
    void setInConflict(bool inConflict) {
        state_ = inConflict ? (state_ | StateInConflict) : (state_ & ~StateInConflict);
    }
    virtual void updateChangeCount(ChangeKind change);

    std::shared_ptr<UndoManager> undoManager() const { return undoManager_; }
    void setUndoManager(std::shared_ptr<UndoManager> undoManager) { undoManager_ = std::move(undoManager); }

    // Reads the file (readFromURL); the completion runs on the main thread.
    virtual void openWithCompletionHandler(Completion completion);
    // Writes the contents (contentsForType, writeContents) to the URL and swaps
    // them in; on success the document's URL and type are those saved.
    virtual void saveToURL(const QUrl& url, SaveOperation operation, Completion completion);
    // Saves unsaved changes over the file first, then closes.
    virtual void closeWithCompletionHandler(Completion completion);
    virtual void revertToContentsOfURL(const QUrl& url, Completion completion);
    // Saves over the file when there are unsaved changes.
    virtual void autosaveWithCompletionHandler(Completion completion);

    // The type the next save writes; the current type by default.
    virtual QString savingFileType() const { return fileType_; }

    // Hooks of a document kind.
    [[nodiscard]] virtual bool readFromURL(const QUrl& url, Error* error) = 0;
    virtual std::shared_ptr<FileWrapper> contentsForType(const QString& type, Error* error) = 0;
    // Writes the contents at `url` (a new location); `originalContentsURL` is
    // the version being replaced, or empty.
    [[nodiscard]] virtual bool writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url,
                                             SaveOperation operation, const QUrl& originalContentsURL, Error* error);
    // A read that could not have the item's shared lock (another program
    // writes it); the read fails with this error. The default does nothing.
    virtual void readingWasRefused(const Error& error) { (void)error; }
    // An error met by a save; the default finishes without recovering.
    virtual void handleError(const Error& error, bool userInteractionPermitted);
    virtual void finishedHandlingError(const Error& error, bool recovered);

    // Runs `operation` on the main thread as one of the document's file
    // operations: after those asked for before it and before any later one, so
    // no save or read of the document meets it half-way.
    void performCoordinatedFileOperation(std::function<void()> operation) {
        performFileOperation(std::move(operation));
    }
    // The document's file was moved to `url`: the document follows it.
    virtual void presentedItemDidMoveToURL(const QUrl& url) { fileURL_ = url; }

    // Removes what saves killed half-way left in `folder`: the hidden
    // temporaries ".<name>.saving-<id>" of documents whose lock no running
    // save holds. The number removed.
    static int removeAbandonedSavesInFolder(const QString& folder);

    // Pending file operations, the running one included.
    std::size_t pendingFileOperations() const { return fileQueue_.size() + (fileOperationRunning_ ? 1 : 0); }

protected:
    // Queues a file operation; it runs on the main thread after the earlier ones.
    void performFileOperation(std::function<void()> operation);
    // Within a file operation: writes the contents of the saving type as a
    // new item at `url`, which must not exist, the way a save writes them;
    // the document's URL, type, state and change count stay as they are.
    [[nodiscard]] bool writeCopyToURL(const QUrl& url, Error* error);

private:
    // ".<name>.saving-" before the save's own identifier.
    static const QString SavingPrefix;

    void runNextFileOperation();
    bool save(const QUrl& url, SaveOperation operation, Error* error);
    // Writes the contents beside `url` and swaps them in (`replacing`) or
    // moves them to where nothing is yet.
    bool writeItem(const QUrl& url, SaveOperation operation, const QString& type, bool replacing, Error* error);

    QUrl fileURL_;
    QString fileType_;
    int state_ = StateClosed;
    qint64 changeCount_ = 0;
    std::shared_ptr<UndoManager> undoManager_;
    std::deque<std::function<void()>> fileQueue_;
    bool fileOperationRunning_ = false;
};
