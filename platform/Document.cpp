/*
 * Runs a document's opens, reverts and saves one at a time, and puts new contents on the disk by
 * writing a hidden temporary and exchanging it with the target. The public calls wrap their work
 * in closures for the file queue, which hands one closure to the main queue per turn. Closing and
 * autosaving go through saveToURL when there is something to write, and writeItem does the disk
 * work for saves and copies alike. A read or save clears the change count only once it has
 * succeeded.
 */
#include "platform/Document.h"

#include "platform/Dispatch.h"
#include "platform/FileLock.h"
#include "platform/FileSync.h"
#include "platform/FileVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>


namespace {

Error fileError(const QString& path, int code, const QString& reason) {
    return Error(QStringLiteral("NSCocoaErrorDomain"), code,
                 {{Error::FilePathKey, path}, {Error::LocalizedFailureReasonKey, reason}});
}

}  // namespace

const QString Document::SavingPrefix = QStringLiteral(".%1.saving-");

Document::Document(QUrl fileURL) : fileURL_(std::move(fileURL)) {}

int Document::removeAbandonedSavesInFolder(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    const QString infix = SavingPrefix.arg(QString()).mid(1);  // ".saving-"
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        const qsizetype at = name.lastIndexOf(infix);
        // For ".report.saving-42" the infix is at 7, so mid(1, 6) below gives "report". An index
        // of 1 or less means no infix, or no name in front of it.
        if (!name.startsWith(QLatin1Char('.')) || at <= 1) continue;
        // Every save holds the document's lock while its temporary exists: a
        // lock nobody holds means the save that made it is gone.
        const QUrl item = QUrl::fromLocalFile(dir.filePath(name.mid(1, at - 1)));
        FileLock lock;
        if (!lock.tryLock(item, FileLock::Exclusive)) continue;
        if (FileVersion::removeItem(entry.filePath())) ++removed;
    }
    return removed;
}

void Document::updateChangeCount(ChangeKind change) {
    switch (change) {
    case ChangeDone:
    case ChangeRedone: ++changeCount_; break;
    case ChangeUndone: --changeCount_; break;
    case ChangeCleared: changeCount_ = 0; break;
    }
}

void Document::performFileOperation(std::function<void()> operation) {
    fileQueue_.push_back(std::move(operation));
    if (!fileOperationRunning_) runNextFileOperation();
}

// The running flag stays set from one operation to the next, so an operation queued from inside
// another is only appended. An empty queue clears the flag, and the next performFileOperation
// starts the chain again.
void Document::runNextFileOperation() {
    if (fileQueue_.empty()) {
        fileOperationRunning_ = false;
        return;
    }
    fileOperationRunning_ = true;
    // Operations capture a plain `this`; the strong reference taken in the task keeps the document
    // alive while one runs. A document released before its turn drops its queued operations
    // without calling their completions. The document must be owned by a shared_ptr, or nothing
    // runs.
    std::weak_ptr<Document> weak = weak_from_this();
    dispatchAsyncMain([weak] {
        const std::shared_ptr<Document> self = weak.lock();
        if (!self) return;
        std::function<void()> operation = std::move(self->fileQueue_.front());
        self->fileQueue_.pop_front();
        operation();
        self->runNextFileOperation();
    });
}

void Document::openWithCompletionHandler(Completion completion) {
    performFileOperation([this, completion = std::move(completion)] {
        Error error;
        FileLock lock;
        const bool locked = lock.lock(fileURL_, FileLock::Shared, &error);
        if (!locked) readingWasRefused(error);
        const bool success = locked && readFromURL(fileURL_, &error);
        if (success) {
            state_ = StateNormal;
            changeCount_ = 0;
        }
        if (completion) completion(success);
    });
}

void Document::revertToContentsOfURL(const QUrl& url, Completion completion) {
    performFileOperation([this, url, completion = std::move(completion)] {
        Error error;
        FileLock lock;
        const bool locked = lock.lock(url, FileLock::Shared, &error);
        if (!locked) readingWasRefused(error);
        const bool success = locked && readFromURL(url, &error);
        // A failed revert leaves the URL, state and change count as they were.
        if (success) {
            fileURL_ = url;
            state_ = StateNormal;
            changeCount_ = 0;
        }
        if (completion) completion(success);
    });
}

void Document::saveToURL(const QUrl& url, SaveOperation operation, Completion completion) {
    performFileOperation([this, url, operation, completion = std::move(completion)] {
        Error error;
        const bool success = save(url, operation, &error);
        if (success) {
            // Only these two flags are cleared, so a conflict outlasts the save: state 7 (closed,
            // in conflict, saving error) becomes 2.
            state_ &= ~(StateSavingError | StateClosed);
        } else {
            state_ |= StateSavingError;
            handleError(error, true);
        }
        if (completion) completion(success);
    });
}

bool Document::save(const QUrl& url, SaveOperation operation, Error* error) {
    const QString type = savingFileType();
    if (!writeItem(url, operation, type, true, error)) return false;
    fileURL_ = url;
    fileType_ = type;
    changeCount_ = 0;
    return true;
}

bool Document::writeCopyToURL(const QUrl& url, Error* error) {
    return writeItem(url, SaveForCreating, savingFileType(), false, error);
}

// The contents are made before the lock is taken, so a hook that returns null ends the call with
// nothing on the disk touched. Later failures up to the exchange remove the temporary and leave
// the target alone.
bool Document::writeItem(const QUrl& url, SaveOperation operation, const QString& type, bool replacing, Error* error) {
    const std::shared_ptr<FileWrapper> contents = contentsForType(type, error);
    if (!contents) return false;
    const QString target = url.toLocalFile();
    if (target.isEmpty()) return Error::fill(error, fileError(url.toString(), 518, QStringLiteral("Not a local file.")));
    // No other program reads or writes the item while it is replaced.
    FileLock lock;
    if (!lock.lock(url, FileLock::Exclusive, error)) return false;
    const QFileInfo targetInfo(target);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    if (!replacing && (targetInfo.exists() || targetInfo.isSymLink()))
        return Error::fill(error, fileError(target, 516, QStringLiteral("The item already exists.")));
    // The temporary lies in the target's own folder because a rename cannot cross file systems.
    // removeAbandonedSavesInFolder reads the target's name back out of this pattern, so the two
    // must change together.
    const QString temporary = QDir(targetInfo.path()).filePath(
        SavingPrefix.arg(targetInfo.fileName()) + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QUrl original = targetInfo.exists() ? url : QUrl();
    if (!writeContents(contents, QUrl::fromLocalFile(temporary), operation, original, error)) {
        FileVersion::removeItem(temporary);
        return false;
    }
    // All of it is on the disk before it becomes the document.
    QString reason;
    if (!FileSync::syncTree(temporary, &reason)) {
        FileVersion::removeItem(temporary);
        return Error::fill(error, fileError(target, 512, reason));
    }
    bool replaced = false;
    if (!FileVersion::exchangeItem(temporary, target, &replaced, &reason)) {
        FileVersion::removeItem(temporary);
        return Error::fill(error, fileError(target, 512, reason));
    }
    // The swap itself is on the disk too; it has happened whether or not that
    // could be confirmed, so the save stands.
    (void)FileSync::syncFolder(targetInfo.path(), nullptr);
    if (replaced) FileVersion::removeItem(temporary);  // the previous version, now out of the way
    return true;
}

bool Document::writeContents(const std::shared_ptr<FileWrapper>& contents, const QUrl& url, SaveOperation,
                             const QUrl&, Error* error) {
    return contents->writeToURL(url, error);
}

void Document::closeWithCompletionHandler(Completion completion) {
    autosaveWithCompletionHandler([this, completion = std::move(completion)](bool saved) {
        // Replaces the whole state, other flags included. After a failed save the document stays
        // open with its changes.
        if (saved) state_ = StateClosed;
        if (completion) completion(saved);
    });
}

void Document::autosaveWithCompletionHandler(Completion completion) {
    if (!hasUnsavedChanges() || (state_ & StateClosed)) {
        // With nothing to write, the completion still goes through the queue, so it comes after
        // earlier operations and not inside this call.
        performFileOperation([completion = std::move(completion)] {
            if (completion) completion(true);
        });
        return;
    }
    saveToURL(fileURL_, SaveForOverwriting, std::move(completion));
}

void Document::handleError(const Error& error, bool) { finishedHandlingError(error, false); }

void Document::finishedHandlingError(const Error&, bool) {}
