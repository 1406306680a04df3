/*
 * Makes a copy of a document beside the original and adds it to the browser's list. The path runs
 * from the selection through the download step to a free name, then to the copy itself, behind a
 * progress alert when the item is large. Plain files go to the coordinated file manager, while
 * documents stored as directories are copied by copyPackage on a background queue, with the result
 * sent back to the main thread. Each stage wraps the completion it was given, so the thumbnail,
 * the alert and the list are dealt with in that order.
 */
#include "app/browser/MVDirectoryBrowserDuplicate.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserDownload.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/shell/MVAppController.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLFileSize.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLUnique.h"
#include "platform/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>

// runner_ decides where copyPackage does its work; here that is a global queue, so a long copy
// does not block the main thread.
MVDirectoryBrowserDuplicate::MVDirectoryBrowserDuplicate(MVDirectoryBrowserController& browser)
    : browser_(browser), runner_([](std::function<void()> work) { dispatchAsyncGlobal(std::move(work)); }) {}

void MVDirectoryBrowserDuplicate::duplicateSelection(const QList<QUrl>& urls) {
    // One real folder in the selection stops the whole operation. A directory with a native file
    // extension is a document and passes.
    const bool folder = std::any_of(urls.begin(), urls.end(), [&](const QUrl& url) {
        return url.path().endsWith(QLatin1Char('/')) && browser_.contents()->isDirectory(url) &&
               !MVDirectoryBrowserContents::hasNativeFileExtension(url);
    });
    if (urls.isEmpty() || folder) {
        browser_.setEditing(false);
        return;
    }
    // Needs the check for an empty list above. With several documents selected, the first is the
    // one copied.
    duplicateItemAtURL(urls.first());
}

void MVDirectoryBrowserDuplicate::duplicateItemAtURL(const QUrl& url) {
    const std::weak_ptr<MVDirectoryBrowserDuplicate> weak = weak_from_this();
    browser_.downloadOperation()->downloadItemAtURL(url, [weak, url] {
        const auto self = weak.lock();
        if (!self) return;
        // The name is chosen after the item is known to be present and just before copying, which
        // leaves little time for something else to take it.
        const QUrl destination = self->getDuplicateURL(url);
        self->duplicateItemAtURL(url, destination, [weak, destination](const Error& error) {
            const auto self = weak.lock();
            if (!self) return;
            MVDirectoryBrowserController& browser = self->browser_;
            // On failure the list stays untouched, and editing ends before the alert appears.
            if (error) {
                browser.setEditing(false);
                (void)browser.presentDirectoryErrorAlertController(QStringLiteral("File Error"), error);
                return;
            }
            // The list is read when the copy is done, so changes made while it ran are kept. The
            // new item has to be in the list before reloadItems can refer to it.
            browser.setProcessedDirectoryContents(browser.contents()->directoryContentsURLs() << destination);
            browser.reloadItems({destination});
            browser.setEditing(false);
        });
    });
}

QUrl MVDirectoryBrowserDuplicate::getDuplicateURL(const QUrl& url) const {
    const QFileInfo item(MVDirectoryBrowserContents::filePath(url));
    const bool isDirectory = url.path().endsWith(QLatin1Char('/'));
    // The name is split at its last dot: "a.b.c" gives the base name "a.b" and the suffix "c", so
    // the addition goes before the extension.
    QUrl unique = uniqueFileURL(item.completeBaseName(), QStringLiteral("copy"), item.suffix(),
                                QUrl::fromLocalFile(item.absolutePath()), isDirectory,
                                !browser_.contents()->usesLocalDocuments());
    // Other code tells directories by the trailing slash of the URL, so the copy's URL must carry
    // one too.
    if (isDirectory && !unique.path().endsWith(QLatin1Char('/'))) unique.setPath(unique.path() + QLatin1Char('/'));
    return unique;
}

bool MVDirectoryBrowserDuplicate::shouldShowProgressAlertWhenDuplicatingItemAtURL(const QUrl& url) {
    const std::optional<quint64> size = calculateFileSize(QUrl::fromLocalFile(MVDirectoryBrowserContents::filePath(url)));
    // An unknown size counts as small, and so does a size exactly at the threshold: the copy then
    // runs without an alert.
    return size && *size > ProgressThreshold;
}

void MVDirectoryBrowserDuplicate::duplicateItemAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    MVAppController* app = MVAppController::sharedInstance();
    // Without an application controller there is nothing to show the alert, so the copy starts
    // directly.
    if (!app || !shouldShowProgressAlertWhenDuplicatingItemAtURL(url)) {
        duplicateFileAtURL(url, destination, std::move(completion));
        return;
    }
    const QString title =
        QStringLiteral("Duplicating \"%1\"...").arg(QFileInfo(MVDirectoryBrowserContents::filePath(url)).fileName());
    const std::weak_ptr<MVDirectoryBrowserDuplicate> weak = weak_from_this();
    // The copy starts from the alert's callback, not beside it, so showing the alert comes first.
    app->showProgressAlertWithTitle(title, QString(), KivProgressAlertKind::Activity, {},
                                    [weak, url, destination, completion] {
                                        const auto self = weak.lock();
                                        if (!self) return;
                                        self->duplicateFileAtURL(url, destination, [completion](const Error& error) {
                                            MVAppController* shown = MVAppController::sharedInstance();
                                            if (!shown) {
                                                if (completion) completion(error);
                                                return;
                                            }
                                            // The caller's completion waits until the alert is
                                            // hidden, because on failure it presents an alert of
                                            // its own.
                                            shown->hideProgressAlert([completion, error] {
                                                if (completion) completion(error);
                                            });
                                        });
                                    });
}

QImage MVDirectoryBrowserDuplicate::thumbnailOfItemAtURL(const QUrl& url) const {
    const QImage cached = browser_.thumbnails()->cachedThumbnail(url);
    // Equal cache keys mean the same image data, so this recognises the default picture without
    // comparing pixels. A default picture is passed over, and the item's own is read from its
    // metadata.
    if (!cached.isNull() && cached.cacheKey() != MVDirectoryBrowserThumbnails::defaultThumbnail().cacheKey())
        return cached;
    const QImage read = MVDirectoryBrowserThumbnails::getThumbnailByReadingMetadata(url);
    if (read.isNull()) return {};
    // The side is in device pixels: at a ratio of 2 it is 256, and a picture of 400 by 200 becomes
    // 256 by 128.
    const int side = static_cast<int>(MVDirectoryBrowserControllerCell::ThumbnailSide * browser_.devicePixelRatioF());
    return read.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void MVDirectoryBrowserDuplicate::duplicateFileAtURL(const QUrl& url, const QUrl& destination, Completion completion) {
    // Taken before copying starts and held by the completion, so it does not depend on the source
    // still being there afterwards.
    const QImage thumbnail = thumbnailOfItemAtURL(url);
    const std::weak_ptr<MVDirectoryBrowserDuplicate> weak = weak_from_this();
    Completion copied = [weak, thumbnail, destination, completion](const Error& error) {
        // The copy shows its source's picture before any of its own is read.
        if (const auto self = weak.lock(); self && !error) self->browser_.thumbnails()->setThumbnail(thumbnail, destination);
        // Called after the thumbnail is set, so the picture is in place when the caller adds the
        // copy to the list. It is called on failure as well, and also when this object is gone.
        if (completion) completion(error);
    };
    const QString source = MVDirectoryBrowserContents::filePath(url);
    // The disk decides here, not the trailing slash of the URL.
    if (QFileInfo(source).isDir()) {
        copyPackage(url, destination, std::move(copied));
    } else {
        MVCoordinatedFileManager::defaultManager()->copyFileAtURL(url, destination, std::move(copied));
    }
}

void MVDirectoryBrowserDuplicate::copyPackage(const QUrl& url, const QUrl& destination, Completion completion) {
    const QString source = MVDirectoryBrowserContents::filePath(url);
    const QString target = MVDirectoryBrowserContents::filePath(destination);
    // Made under a hidden name beside the destination, so the browser never
    // lists a half-made copy, then moved into place without replacing anything.
    const QString staging = QDir(QFileInfo(target).absolutePath())
                                .filePath(QStringLiteral(".%1.%2").arg(QFileInfo(target).fileName(),
                                                                        QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // The work captures strings and the completion but not this object, so a copy under way runs
    // to its end even if the browser level goes away. The unique part of the staging name keeps
    // two copies to the same target from mixing.
    runner_([source, target, staging, url, completion] {
        std::error_code code;
        // Symbolic links are copied as links instead of being followed. With the error code
        // argument, file system errors come back in code and do not throw on the background queue.
        std::filesystem::copy(QFile::encodeName(source).toStdString(), QFile::encodeName(staging).toStdString(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                              code);
        Error error;
        if (code) {
            error = Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                          {{Error::LocalizedDescriptionKey,
                            QStringLiteral("\"%1\" could not be copied: %2.")
                                .arg(QFileInfo(source).fileName(), QString::fromStdString(code.message()))}});
        } else {
            // Reached only after a complete copy, so a partial one never gets the final name.
            error = MVCoordinatedFileManager::moveItemNow(QUrl::fromLocalFile(staging), QUrl::fromLocalFile(target));
        }
        // Covers both a broken copy and a failed move. After a successful move nothing is left
        // under the staging name.
        if (error) QDir(staging).removeRecursively();
        // The completion changes thumbnails, the list and widgets, which belong to the main
        // thread.
        dispatchAsyncMain([completion, error] {
            if (completion) completion(error);
        });
    });
}
