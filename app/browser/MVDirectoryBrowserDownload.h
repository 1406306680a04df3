#pragma once

#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

class MVDirectoryBrowserController;
class MVExportViewController;

// The step every browser operation that needs an item's contents goes
// through: the item must be on this computer first. Cloud items here live in
// a local folder and are always present, so the operation runs at once; an
// item whose state cannot be read ends editing mode and runs nothing. Share
// is such an operation: the export screen for the item. Owned by its browser
// level; main thread.
class MVDirectoryBrowserDownload : public std::enable_shared_from_this<MVDirectoryBrowserDownload> {
public:
    explicit MVDirectoryBrowserDownload(MVDirectoryBrowserController& browser);
    MVDirectoryBrowserDownload(const MVDirectoryBrowserDownload&) = delete;
    MVDirectoryBrowserDownload& operator=(const MVDirectoryBrowserDownload&) = delete;

    // Runs `action` once the item is on this computer; an empty URL, or an
    // item that is not and cannot be fetched, only leaves editing mode.
    void downloadItemAtURL(const QUrl& url, std::function<void()> action);
    // The export screen for the item, over the browser; editing mode ends.
    void shareItemAtURL(const QUrl& url);
    MVExportViewController* exportController() const;
    // The item's saved versions over the browser, or its conflict resolver
    // when it has unresolved conflicts; editing mode ends when either closes,
    // and a restored or resolved item is drawn and sorted again.
    void presentVersionBrowserControllerForItemAtURL(const QUrl& url);

private:
    MVDirectoryBrowserController& browser_;
    QPointer<MVExportViewController> exportController_;
};
