#pragma once

#include "platform/Error.h"

#include <QImage>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class MVDirectoryBrowserController;

// The browser's duplicate button: copies the first selected document next to
// itself as "<name> copy", "<name> copy 2" and so on (a folder is never
// duplicated). A document package is copied whole into a hidden name beside
// the destination and then moved into place, so a half-made copy is never
// listed and nothing is replaced. The copy shows its source's thumbnail at
// once; an item over 10 MiB is copied under "Duplicating "<name>"...". A copy
// that fails is reported. Owned by its browser level; main thread.
class MVDirectoryBrowserDuplicate : public std::enable_shared_from_this<MVDirectoryBrowserDuplicate> {
public:
    using Completion = std::function<void(const Error& error)>;
    // Where the copying of a package runs; by default a worker.
    using Runner = std::function<void(std::function<void()>)>;
    static constexpr quint64 ProgressThreshold = 0xa00000;

    explicit MVDirectoryBrowserDuplicate(MVDirectoryBrowserController& browser);
    MVDirectoryBrowserDuplicate(const MVDirectoryBrowserDuplicate&) = delete;
    MVDirectoryBrowserDuplicate& operator=(const MVDirectoryBrowserDuplicate&) = delete;

    void setRunner(Runner runner) { runner_ = std::move(runner); }

    // The first of the selected items, unless a folder is among them.
    void duplicateSelection(const QList<QUrl>& urls);
    // Copies the item, then lists the copy and leaves editing mode.
    void duplicateItemAtURL(const QUrl& url);
    // The first free name with "copy" in the item's folder.
    QUrl getDuplicateURL(const QUrl& url) const;
    static bool shouldShowProgressAlertWhenDuplicatingItemAtURL(const QUrl& url);
    void duplicateItemAtURL(const QUrl& url, const QUrl& destination, Completion completion);
    void duplicateFileAtURL(const QUrl& url, const QUrl& destination, Completion completion);
    // The source's picture, as the browser shows it.
    QImage thumbnailOfItemAtURL(const QUrl& url) const;

private:
    void copyPackage(const QUrl& url, const QUrl& destination, Completion completion);

    MVDirectoryBrowserController& browser_;
    Runner runner_;
};
