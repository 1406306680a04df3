#pragma once

#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

// The one place that touches user-visible files (documents, imported files,
// fonts, presets). Every operation returns at once, runs on the worker pool
// under the process's file coordination (reads share it, writes, moves and
// deletions hold it alone) and reports exactly once on the main queue; a nil
// completion reports nothing. Other programs are kept out by the items'
// advisory locks (platform/FileLock: shared to read, exclusive to write,
// taken in path order), which documents' saves and reads take too: a lock not
// had within its bound fails the operation with that error. No state of its
// own. Tests may install a manager that works at once.
class MVCoordinatedFileManager {
public:
    // Receives no error (an invalid Error) on success.
    using Completion = std::function<void(const Error& error)>;
    // The URL to use, or an empty URL and the error.
    using AccessCompletion = std::function<void(const QUrl& url, const Error& error)>;

    // Reading and writing options, as numbers.
    static constexpr qint64 ReadingWithoutChanges = 1;
    static constexpr qint64 ReadingImmediatelyAvailableMetadataOnly = 4;
    static constexpr qint64 WritingForDeleting = 1;
    static constexpr qint64 WritingForMoving = 2;
    static constexpr qint64 WritingForReplacing = 8;
    static constexpr qint64 WritingContentIndependentMetadataOnly = 16;

    virtual ~MVCoordinatedFileManager() = default;

    // The shared manager: the installed one, else one that works on the worker pool.
    static std::shared_ptr<MVCoordinatedFileManager> defaultManager();
    // Installs a manager; null restores the default one.
    static void setDefaultManager(std::shared_ptr<MVCoordinatedFileManager> manager);

    // Waits until the item may be read (or written) and hands back its URL;
    // the access is not held while the completion runs. A read of an item
    // that does not exist is not granted.
    virtual void readFileAtURL(const QUrl& url, qint64 options, AccessCompletion completion);
    void readFileAtURL(const QUrl& url, AccessCompletion completion);
    void readMetadataOfFileAtURL(const QUrl& url, AccessCompletion completion);
    virtual void writeFileAtURL(const QUrl& url, qint64 options, AccessCompletion completion);
    void writeFileAtURL(const QUrl& url, AccessCompletion completion);
    void writeMetadataOfFileAtURL(const QUrl& url, AccessCompletion completion);

    // Copies the file to the destination, which must not exist; returns at once.
    virtual void copyFileAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion);
    // Moves the item; an existing destination is never replaced.
    virtual void moveItemAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion);
    void moveFileAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion);
    void moveDirectoryAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion);
    // Moves the item within its folder to the new name. Files and document
    // packages keep their extension; plain folders take exactly the new name.
    void renameItemAtURL(const QUrl& url, const QString& withNewItemName, bool isDirectory, Completion completion);
    void renameItemAtURL(const QUrl& url, const QString& withNewItemName, Completion completion);
    void renameFileAtURL(const QUrl& url, const QString& withNewFilename, Completion completion);
    void renameDirectoryAtURL(const QUrl& url, const QString& withNewDirectoryName, Completion completion);
    // Removes the file or folder; returns at once.
    virtual void deleteFileAtURL(const QUrl& url, Completion completion);
    void deleteItemAtURL(const QUrl& url, Completion completion) { deleteFileAtURL(url, std::move(completion)); }
    void deleteDirectoryAtURL(const QUrl& url, Completion completion) { deleteFileAtURL(url, std::move(completion)); }
    // Moves the file or folder to the desktop's trash (the freedesktop.org
    // trash of the item's volume, from which a file manager restores it);
    // returns at once.
    virtual void trashItemAtURL(const QUrl& url, Completion completion);
    // Creates the folder and its missing parents; an existing folder is success.
    virtual void createDirectoryAtURL(const QUrl& url, Completion completion);

    // The URL a rename gives.
    static QUrl renamedURL(const QUrl& url, const QString& newName, bool isDirectory);

    // Runs `work` on the calling thread under the coordination, holding the
    // items' locks (exclusive when writing); the lock's error instead when one
    // was not had, and then `work` does not run.
    static Error coordinateNow(const QList<QUrl>& items, bool writing, const std::function<Error()>& work);

    // The work itself, on the calling thread.
    static Error copyFileNow(const QUrl& url, const QUrl& toDestinationURL);
    static Error moveItemNow(const QUrl& url, const QUrl& toDestinationURL);
    static Error deleteFileNow(const QUrl& url);
    // `trashedURL`, when given, receives where the item now is in the trash.
    static Error trashItemNow(const QUrl& url, QUrl* trashedURL = nullptr);
    static Error createDirectoryNow(const QUrl& url);
};
