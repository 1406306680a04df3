#pragma once

#include "app/browser/MVDirectoryPickerControllerDelegate.h"
#include "app/browser/MVDirectoryTreeProvider.h"
#include "platform/Error.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class MVDirectoryBrowserController;
class MVDirectoryPickerController;
class MVDocumentFileController;

// The browser's rename and move buttons. Rename asks for a new name in the
// document file controller's dialog (an open document is renamed through
// itself) and the entry keeps its place in the list. Move shows the folders
// below the stack's first level in the directory picker and moves the items
// into the chosen one; an item never replaces one of the same name there,
// and every move that failed is reported in one alert once all have ended.
// Open documents among the moved items follow their files. Owned by its
// browser level; main thread.
class MVDirectoryBrowserRenameAndMove : public MVDirectoryPickerControllerDelegate,
                                        public MVDirectoryTreeProvider,
                                        public std::enable_shared_from_this<MVDirectoryBrowserRenameAndMove> {
public:
    using MoveCompletion = std::function<void(const QList<QUrl>& moved, const QList<Error>& errors)>;

    explicit MVDirectoryBrowserRenameAndMove(MVDirectoryBrowserController& browser);
    ~MVDirectoryBrowserRenameAndMove() override;
    MVDirectoryBrowserRenameAndMove(const MVDirectoryBrowserRenameAndMove&) = delete;
    MVDirectoryBrowserRenameAndMove& operator=(const MVDirectoryBrowserRenameAndMove&) = delete;

    // --- Rename
    void presentRenameControllerForSelection(const QList<QUrl>& urls);
    void presentRenameControllerForURL(const QUrl& url, bool openDocument);
    const std::shared_ptr<MVDocumentFileController>& documentFileController() const { return files_; }

    // --- Move
    void presentMoveControllerForSelection(const QList<QUrl>& urls);
    MVDirectoryPickerController* presentMoveControllerForURLs(const QList<QUrl>& urls);
    MVDirectoryPickerController* directoryPicker() const;
    QList<QUrl> getDirectoryTree() override;
    // The folder and the folders below it as the file system lists them (not
    // entering document packages), without hidden and special folders.
    QList<QUrl> getLocalDirectoryTreeForDirectory(const QUrl& directory) const;
    // The same from the cloud listing, sorted by path with numbers compared by value.
    QList<QUrl> getCloudDirectoryTreeForDirectory(const QUrl& directory) const;
    static QList<QUrl> sortDirectoryTree(const QList<QUrl>& urls);
    void directoryPickerDidPickDirectoryAtURL(MVDirectoryPickerController& picker, const QUrl& url) override;
    void directoryPickerWasCancelled(MVDirectoryPickerController& picker) override;
    // Moves each item into the folder; the completion runs once, after the last move.
    void moveFiles(const QList<QUrl>& urls, const QUrl& toDirectory, MoveCompletion completion);

private:
    MVDirectoryBrowserController& browser_;
    std::shared_ptr<MVDocumentFileController> files_;
    QPointer<MVDirectoryPickerController> picker_;
};
