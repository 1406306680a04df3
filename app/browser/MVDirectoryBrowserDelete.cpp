/*
 * Deletes browser items, or drops this computer's copies of them, after closing the documents open
 * under them. The menu's actions lead to one of two remove methods, and both first go through
 * closeDocumentsForURLs, which sorts the items into closed and kept ones. Full deletion then sends
 * the closed items to the trash, gathers the results in a shared record and updates the list once
 * the last answer is in. Callbacks that need this object hold a weak pointer, so it must be owned
 * by a shared_ptr, and they do nothing once it is gone.
 */
#include "app/browser/MVDirectoryBrowserDelete.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserController.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "foundation/CocoaErrors.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSFileManagerUbiquity.h"
#include "foundation/NSURLFileURL.h"
#include "foundation/NSURLRelationship.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace {

// Cleaning drops a trailing slash and doubled separators, so a folder's "/a/b/" and "/a/b" compare
// as equal. Symbolic links are not resolved.
QString standardized(const QUrl& url) { return QDir::cleanPath(MVDirectoryBrowserContents::filePath(url)); }

// A directory with a native file extension is a document, not a folder, so findOpenDocumentURLs
// does not look inside it.
bool isFolder(const QUrl& url) {
    return url.path().endsWith(QLatin1Char('/')) && !MVDirectoryBrowserContents::hasNativeFileExtension(url);
}

// The path is cleaned first because QFileInfo gives an empty name for a path that ends in a slash.
QString itemName(const QUrl& url) { return QFileInfo(standardized(url)).fileName(); }

}  // namespace

MVDirectoryBrowserDelete::MVDirectoryBrowserDelete(MVDirectoryBrowserController& browser) : browser_(browser) {}

// --- The menu ------------------------------------------------------------------------------------

QMenu* MVDirectoryBrowserDelete::presentDeleteAlertControllerForURLs(const QList<QUrl>& urls, QWidget* sender) {
    if (urls.isEmpty()) {
        browser_.setEditing(false);
        return nullptr;
    }
    // The QPointer turns null when its menu is destroyed, so this closes an earlier menu only
    // while it still exists.
    if (deleteAlertController_) deleteAlertController_->close();
    QMenu* menu = browser_.makeActionSheet(QStringLiteral("deleteAlertController"));
    const bool local = browser_.contents()->usesLocalDocuments();
    // The number of items appears only for local documents: three of them give "Delete 3 Items",
    // while three cloud items give the same title as one.
    const QString title = !local            ? QStringLiteral("Delete From All Devices")
                          : urls.size() == 1 ? QStringLiteral("Delete Item")
                                             : QStringLiteral("Delete %1 Items").arg(urls.size());
    // The menu may still be there when this object is gone; the weak pointer then turns a click
    // into nothing.
    const std::weak_ptr<MVDirectoryBrowserDelete> weak = weak_from_this();
    if (!local && shouldIncludeDeleteFromThisDeviceAction(urls)) {
        menu->addAction(QStringLiteral("Remove From This Computer"), [weak, urls] {
            if (const auto self = weak.lock()) self->removeFilesFromThisDevice(urls);
        });
    }
    QAction* remove = menu->addAction(title, [weak, urls] {
        if (const auto self = weak.lock()) self->removeFilesFromEveryDevice(urls);
    });
    remove->setObjectName(QStringLiteral("deleteAction"));
    deleteAlertController_ = menu;
    browser_.presentActionSheet(menu, sender);
    return menu;
}

// One item on disk is enough, even if the others in the selection are not there.
bool MVDirectoryBrowserDelete::shouldIncludeDeleteFromThisDeviceAction(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        if (QFileInfo::exists(standardized(url))) return true;
    return false;
}

// --- Deleting ------------------------------------------------------------------------------------

void MVDirectoryBrowserDelete::removeFilesFromEveryDevice(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        browser_.setEditing(false);
        return;
    }
    const std::weak_ptr<MVDirectoryBrowserDelete> weak = weak_from_this();
    // The documents are saved and closed before their files go, so a deletion
    // that fails loses none of their changes.
    closeDocumentsForURLs(urls, [weak](const QList<QUrl>& closed, const QList<std::pair<QUrl, Error>>& kept) {
        const auto self = weak.lock();
        if (!self) return;
        // Lives on the heap because the trash callbacks may run after the lambda that starts them
        // has returned.
        struct Progress {
            qsizetype pending = 0;
            QList<QUrl> deleted;
            QList<std::pair<QUrl, Error>> failures;
        };
        const auto progress = std::make_shared<Progress>();
        // Set to the full count before the first item is trashed. Counting up inside the loop
        // would let a callback that runs at once reach zero and finish too early.
        progress->pending = closed.size();
        // Items kept back because of an unsaved document go into the same report as those the
        // trash refuses.
        progress->failures = kept;
        const auto finish = [weak, progress] {
            const auto self = weak.lock();
            if (!self) return;
            MVDirectoryBrowserController& browser = self->browser_;
            for (const QUrl& url : progress->deleted) browser.thumbnails()->removeThumbnailForURL(url);
            // The list is read at the end, not when the deletion began, so changes made to it
            // meanwhile are kept. Removal compares whole URLs, not cleaned paths, so the URLs
            // passed in must have the form the list uses.
            QList<QUrl> list = browser.contents()->directoryContentsURLs();
            list.removeIf([&](const QUrl& url) { return progress->deleted.contains(url); });
            browser.setProcessedDirectoryContents(list);
            browser.setEditing(false);
            if (!progress->failures.isEmpty()) self->reportFailures(progress->failures);
        };
        // With nothing to trash no callback would ever count down to zero, so editing would not
        // end and the kept items would go unreported.
        if (closed.isEmpty()) {
            finish();
            return;
        }
        for (const QUrl& url : closed) {
            // To the desktop's trash, from which the file manager brings it back.
            MVCoordinatedFileManager::defaultManager()->trashItemAtURL(url, [progress, finish, url](const Error& error) {
                if (error) {
                    progress->failures.append({url, error});
                } else {
                    progress->deleted.append(url);
                }
                // The result is recorded before the count drops, so the last callback finds its
                // own item in the record.
                if (--progress->pending == 0) finish();
            });
        }
    });
}

void MVDirectoryBrowserDelete::removeFilesFromThisDevice(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        browser_.setEditing(false);
        return;
    }
    // The handler captures nothing and so does its work even if this object is gone by then. Items
    // whose documents refused to close are passed over, and their copies stay.
    closeDocumentsForURLs(urls, [](const QList<QUrl>& closed, const QList<std::pair<QUrl, Error>>&) {
        for (const QUrl& url : closed) {
            MVCoordinatedFileManager::defaultManager()->writeFileAtURL(
                url, MVCoordinatedFileManager::WritingForDeleting, [](const QUrl& granted, const Error& error) {
                    Error ignored;
                    // A copy that cannot be dropped stays, as it was.
                    if (!error) (void)stopDownloadingUbiquitousItemAtURL(granted, &ignored);
                });
        }
    });
    // Runs without waiting for the documents to close or the copies to be dropped.
    browser_.setEditing(false);
}

void MVDirectoryBrowserDelete::reportFailures(const QList<std::pair<QUrl, Error>>& failures) {
    // A single failure shows its own error. Several are merged into one message: two failures give
    // a line with the count and then one line for each item.
    if (failures.size() == 1) {
        (void)browser_.presentDirectoryErrorAlertController(QStringLiteral("File Error"), failures.first().second);
        return;
    }
    QStringList lines{QStringLiteral("Unable to delete %1 items.").arg(failures.size())};
    for (const auto& [url, error] : failures) lines << QStringLiteral("\"%1\": %2").arg(itemName(url), error.localizedDescription());
    (void)browser_.presentDirectoryErrorAlertController(
        QStringLiteral("File Error"), Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                            {{Error::LocalizedDescriptionKey, lines.join(QLatin1Char('\n'))}}));
}

// --- Open documents ------------------------------------------------------------------------------

QList<QUrl> MVDirectoryBrowserDelete::findOpenDocumentURLs(const QList<QUrl>& urls) {
    // The result holds the URLs as the document controller gives them, not those of the items, so
    // they can be passed back to it. The first pass matches items that are themselves open
    // documents.
    const std::vector<QUrl> open = MVDocumentController::sharedDocumentController()->documentURLs();
    QList<QUrl> found;
    for (const QUrl& document : open)
        for (const QUrl& url : urls)
            if (standardized(document) == standardized(url) && !found.contains(document)) found.append(document);
    // The second pass adds documents inside selected folders. With the folder "/docs/Work/"
    // selected and "/docs/Work/a" open, the first pass finds nothing and this one adds the
    // document. The check on found keeps a document matched twice from being listed twice.
    for (const QUrl& url : urls) {
        if (!isFolder(url)) continue;
        for (const QUrl& document : open)
            if (!found.contains(document) && contains(QUrl::fromLocalFile(standardized(url)), document))
                found.append(document);
    }
    return found;
}

std::vector<std::shared_ptr<MVDocument>> MVDirectoryBrowserDelete::findOpenDocuments(const QList<QUrl>& urls) {
    std::vector<std::shared_ptr<MVDocument>> documents;
    const auto controller = MVDocumentController::sharedDocumentController();
    for (const QUrl& url : findOpenDocumentURLs(urls))
        if (auto document = controller->documentForURL(url)) documents.push_back(std::move(document));
    return documents;
}

// Matches the items themselves and does not look inside folders; doesSelectionContainOpenDocuments
// covers those as well.
bool MVDirectoryBrowserDelete::containsOpenDocuments(const QList<QUrl>& urls) {
    for (const QUrl& document : MVDocumentController::sharedDocumentController()->documentURLs())
        for (const QUrl& url : urls)
            if (standardized(document) == standardized(url)) return true;
    return false;
}

bool MVDirectoryBrowserDelete::doesSelectionContainOpenDocuments(const QList<QUrl>& urls) {
    return !findOpenDocumentURLs(urls).isEmpty();
}

void MVDirectoryBrowserDelete::closeDocumentsForURLs(const QList<QUrl>& urls, ClosedCompletion completion) {
    struct Closing {
        qsizetype pending = 0;
        QList<QUrl> refused;  // documents that could not be saved, and so stay open
    };
    const auto closing = std::make_shared<Closing>();
    // Sorts the items once all closing is done. An item is kept if at least one document under it
    // refused, so one unsaved document holds back its whole folder.
    const auto finish = [closing, urls, completion] {
        QList<QUrl> closed;
        QList<std::pair<QUrl, Error>> kept;
        for (const QUrl& url : urls) {
            const QList<QUrl> open = findOpenDocumentURLs({url});
            const auto refused = std::find_if(open.begin(), open.end(),
                                              [&](const QUrl& document) { return closing->refused.contains(document); });
            if (refused == open.end()) {
                closed.append(url);
                continue;
            }
            const QString description =
                QStringLiteral("\"%1\" was not deleted: the open document \"%2\" could not be saved.")
                    .arg(itemName(url), QFileInfo(refused->toLocalFile()).completeBaseName());
            // The pair carries the item's URL, while the text also names the document, which may
            // lie deeper inside a folder.
            kept.append({url, Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                                    {{Error::LocalizedDescriptionKey, description}})});
        }
        completion(closed, kept);
    };
    // These shared pointers keep the documents alive through the loop below, even if closing one
    // removes it from the controller.
    const std::vector<std::shared_ptr<MVDocument>> documents = findOpenDocuments(urls);
    // Here the completion runs before this method returns, so callers must be ready for both an
    // immediate and a later answer.
    if (documents.empty()) {
        finish();
        return;
    }
    closing->pending = static_cast<qsizetype>(documents.size());
    for (const std::shared_ptr<MVDocument>& document : documents) {
        const QUrl url = document->fileURL();
        // Unsaved changes are saved first; a document whose save fails refuses to close.
        document->closeWithCompletionHandler([closing, finish, url](bool success) {
            // The refusal is noted before the count drops, because the last handler calls finish,
            // which reads the list.
            if (!success) closing->refused.append(url);
            if (--closing->pending == 0) finish();
        });
    }
}
