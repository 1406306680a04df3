#pragma once

#include "app/browser/MVCloudDocumentsDelegate.h"
#include "app/documents/MVDirectoryWatcherDelegate.h"

#include <QDateTime>
#include <QList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MVDirectoryWatcher;

// The items of one folder of the document browser, in display order: listed
// from the disk (local storage) or from the cloud documents controller (cloud
// storage), filtered and sorted by date or by name. A folder's URL ends in "/";
// a document package's does not. While watched, items that another program
// adds, removes or renames show up at once; a renamed item keeps its place.
//
// Main thread, except that the list may be read from any thread (the
// thumbnail worker reads it): it is only ever replaced as a whole.
class MVDirectoryBrowserContents : public MVDirectoryWatcherDelegate,
                                   public MVCloudDocumentsDelegate,
                                   public std::enable_shared_from_this<MVDirectoryBrowserContents> {
public:
    enum SortingMode : unsigned { SortByDate = 0, SortByName = 1 };
    // What a change of the list asks of the view.
    enum class Change { Reload, ReloadItems };
    using ChangeHandler = std::function<void(Change change, const QList<QUrl>& items)>;
    using BackgroundRunner = std::function<void(std::function<void()>)>;

    // The sorting mode comes from the stored setting.
    explicit MVDirectoryBrowserContents(const QUrl& directoryURL);
    ~MVDirectoryBrowserContents() override;

    const QUrl& directoryURL() const { return directoryURL_; }
    QList<QUrl> directoryContentsURLs() const;
    void setDirectoryContentsURLs(const QList<QUrl>& urls);
    // The URL at `index`, empty when out of range; any thread.
    QUrl urlAtIndex(qsizetype index) const;
    qsizetype count() const;

    unsigned sortingMode() const { return sortingMode_; }
    // Also stored as the setting every later browser starts with.
    void setSortingMode(unsigned mode);
    bool reversedSortingOrder() const { return reversedSortingOrder_; }
    void setReversedSortingOrder(bool reversed) { reversedSortingOrder_ = reversed; }

    // Storage kind: the folder lies in the local documents folder.
    bool usesLocalDocuments() const;
    static bool hasNativeFileExtension(const QUrl& url);
    static bool isNativeFileFormat(const QUrl& url) { return hasNativeFileExtension(url); }
    bool isDirectory(const QUrl& url) const;
    // Not inside the cloud documents folder.
    static bool isExternalDocument(const QUrl& url);
    QList<QUrl> specialDirectories() const;

    // The raw items of a folder: local storage lists it (hidden items
    // included, nothing when unreadable); cloud storage takes the cloud
    // controller's items inside it at any depth.
    QList<QUrl> generateDirectoryContents(const QUrl& directory) const;
    QList<QUrl> processDirectoryContents(const QList<QUrl>& urls) const {
        return processDirectoryContents(urls, directoryURL_);
    }
    QList<QUrl> processDirectoryContents(const QList<QUrl>& urls, const QUrl& directory) const;
    QList<QUrl> filterDirectoryContents(const QList<QUrl>& urls) const;
    static QList<QUrl> filterDirectoryContentsForDirectory(const QList<QUrl>& urls, const QUrl& directory);
    static QList<QUrl> removeDirectories(const QList<QUrl>& directories, const QList<QUrl>& urls);

    QList<QUrl> sort(const QList<QUrl>& urls) const { return sort(urls, sortingMode_, reversedSortingOrder_); }
    QList<QUrl> sort(const QList<QUrl>& urls, unsigned mode, bool reverse) const;
    QList<QUrl> sortByDate(const QList<QUrl>& urls) const;
    static QList<QUrl> sortByName(const QList<QUrl>& urls);
    // Without case, runs of digits by their value: "Sketch 2" before "Sketch 10".
    static int compareNames(const QString& a, const QString& b);
    static std::optional<QDateTime> readDocumentModificationDateFromMetadata(const QUrl& url);

    bool directoryContentsAreReady() const;

    // Handing over a raw list before the browser is shown, and processing it once shown.
    void setPreprocessedDirectoryContentsURLs(std::optional<QList<QUrl>> urls) { preprocessed_ = std::move(urls); }
    bool shouldProcessInitialDirectoryContents() const { return preprocessed_.has_value(); }
    void processInitialDirectoryContents();
    void setShouldReloadContent(bool reload) { shouldReloadContent_ = reload; }
    void prepareContentToBeReloaded();

    // Replaces each previous URL found in the list by the updated URL paired
    // with it; adds, drops and re-sorts nothing.
    void updateDirectoryContents(const QList<QUrl>& updatedURLs, const QList<QUrl>& previousURLs);

    // The sort segment: the current mode again reverses, another mode starts unreversed.
    void sortingSegmentChanged(unsigned segment);
    // Sorts a copy of the list in the background; the result replaces the
    // list on the main thread unless the list changed meanwhile.
    void sortAndReloadDirectoryContents(unsigned mode, bool reverse);
    // Where the background sort runs; by default a worker thread.
    void setBackgroundRunner(BackgroundRunner runner) { backgroundRunner_ = std::move(runner); }
    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // Follows the folder on disk (local storage); false when it cannot be watched.
    [[nodiscard]] bool startWatching();
    void stopWatching();
    void directoryDidChange(MVDirectoryWatcher& watcher) override;

    void cloudDocumentsControllerFirstUpdateAvailable(MVCloudDocumentsController& controller,
                                                      const QList<QUrl>& urls) override;
    void cloudDocumentsControllerUpdateAvailable(MVCloudDocumentsController& controller, const QList<QUrl>& updatedURLs,
                                                 const QList<QUrl>& previousURLs) override;

    // The item's path without a folder's trailing "/".
    static QString filePath(const QUrl& url);
    // A listed URL for a path: folders end in "/", packages and files do not.
    static QUrl itemURL(const QString& path);
    // The items of a folder on disk, in listing order; with `recursive` also
    // those of its subfolders (packages are not entered).
    static QList<QUrl> listDirectory(const QUrl& directory, bool recursive);

private:
    void notify(Change change, const QList<QUrl>& items = {}) const;

    QUrl directoryURL_;
    mutable std::mutex listMutex_;
    QList<QUrl> list_;
    uint64_t generation_ = 0;
    std::optional<QList<QUrl>> preprocessed_;
    bool shouldReloadContent_ = false;
    unsigned sortingMode_ = SortByDate;
    bool reversedSortingOrder_ = false;
    BackgroundRunner backgroundRunner_;
    ChangeHandler changeHandler_;
    std::shared_ptr<MVDirectoryWatcher> watcher_;
};
