#pragma once

#include "platform/Error.h"

#include <QUrl>

#include <functional>
#include <memory>

// Copies and deletes files off the main thread and reports on the main queue.
// The document layer may install a manager that also coordinates with other
// processes; tests install one that works at once.
class MVCoordinatedFileManager {
public:
    // Receives no error (an invalid Error) on success.
    using Completion = std::function<void(const Error& error)>;

    virtual ~MVCoordinatedFileManager() = default;

    // The shared manager: the installed one, else one that works on the worker pool.
    static std::shared_ptr<MVCoordinatedFileManager> defaultManager();
    // Installs a manager; null restores the default one.
    static void setDefaultManager(std::shared_ptr<MVCoordinatedFileManager> manager);

    // Copies the file to the destination, which must not exist; returns at once.
    virtual void copyFileAtURL(const QUrl& url, const QUrl& toDestinationURL, Completion completion);
    // Removes the file or folder; returns at once.
    virtual void deleteFileAtURL(const QUrl& url, Completion completion);

    // The work itself, on the calling thread.
    static Error copyFileNow(const QUrl& url, const QUrl& toDestinationURL);
    static Error deleteFileNow(const QUrl& url);
};
