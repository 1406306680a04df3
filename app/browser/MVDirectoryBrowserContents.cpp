/*
 * Turns a folder's raw URLs into the list the browser shows and keeps that list current. Raw items
 * come from generateDirectoryContents, pass through filterDirectoryContents and sort, and are
 * stored under listMutex_ together with a rising generation_ number. A background sort notes that
 * number when it copies the list, and starts over if the number has moved by the time it is back
 * on the main thread. The folder watcher and the cloud callbacks feed in later changes, and notify
 * tells the view once the new list is in place.
 */
#include "app/browser/MVDirectoryBrowserContents.h"

#include "app/browser/MVCloudDocumentsController.h"
#include "app/documents/MVDirectoryWatcher.h"
#include "app/shell/MVSettings.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/NSURLFileSystemResource.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "platform/URLResourceValues.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <stdexcept>

namespace {

const QString NativeExtension = QStringLiteral("morvessan");

QString pathWithoutTrailingSlash(const QUrl& url) { return MVDirectoryBrowserContents::filePath(url); }

// The last path component, without a folder's trailing "/".
QString lastPathComponent(const QUrl& url) { return QFileInfo(pathWithoutTrailingSlash(url)).fileName(); }

// The file name without its extension; a leading dot starts the name, not an extension.
QString filename(const QUrl& url) {
    const QString name = lastPathComponent(url);
    // The last dot splits the name: "plan.v2.png" gives "plan.v2", while ".cache" has its dot at 0
    // and stays whole. isHidden depends on that, as it looks for the leading dot in this result.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool isDirectoryURL(const QUrl& url) { return url.path().endsWith(QLatin1Char('/')); }

// Folder URL of a directory, ending in "/".
QUrl asDirectoryURL(const QUrl& url) {
    return QUrl::fromLocalFile(pathWithoutTrailingSlash(url) + QLatin1Char('/'));
}

qsizetype pathComponentCount(const QUrl& url) {
    return pathWithoutTrailingSlash(url).split(QLatin1Char('/'), Qt::SkipEmptyParts).size();
}

bool isInside(const QUrl& item, const QUrl& directory) {
    // The "/" that asDirectoryURL adds keeps "/docs/Artwork/a.png" from counting as inside
    // "/docs/Art". A folder's URL contains its own text, so the path comparison below excludes the
    // folder itself.
    const QString directoryString = asDirectoryURL(directory).toString();
    return item.toString().contains(directoryString) &&
           pathWithoutTrailingSlash(item) != pathWithoutTrailingSlash(directory);
}

bool isHidden(const QUrl& url) { return filename(url).startsWith(QLatin1Char('.')); }

// The order a file manager shows: without case, runs of digits by their
// value, so "Sketch 2" comes before "Sketch 10". (The collator's numeric mode
// is not available in every locale.)
int localizedStandardCompare(const QString& a, const QString& b) {
    // Both names are walked in step, one run of digits or of text at a time, and the first unequal
    // pair of runs decides. For "Sketch 2" and "Sketch 10" the text runs are equal, then "2" is
    // shorter than "10" and the result is -1.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a.at(endA).isDigit()) ++endA;
            while (endB < b.size() && b.at(endB).isDigit()) ++endB;
            // Leading zeros do not count; then the longer run is the larger number.
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == u'0') runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == u'0') runB = runB.mid(1);
            // Lengths and characters are compared instead of converted numbers, so a long run
            // cannot overflow. "007" and "7" both shrink to "7" and compare equal; "0" keeps its
            // one digit.
            if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
            if (const int order = runA.compare(runB); order != 0) return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        qsizetype endA = i;
        qsizetype endB = j;
        while (endA < a.size() && !a.at(endA).isDigit()) ++endA;
        while (endB < b.size() && !b.at(endB).isDigit()) ++endB;
        const QString textA = a.mid(i, endA - i).toCaseFolded();
        const QString textB = b.mid(j, endB - j).toCaseFolded();
        if (const int order = QString::localeAwareCompare(textA, textB); order != 0) return order < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

}  // namespace

// A negative stored setting is raised to 0, date order, since the cast to unsigned would turn it
// into a huge mode. Modes above 1 pass through, and sort then leaves the order alone.
MVDirectoryBrowserContents::MVDirectoryBrowserContents(const QUrl& directoryURL)
    : directoryURL_(directoryURL),
      sortingMode_(static_cast<unsigned>(std::max(0, MVSettings::integerForKey(MVSettingFileSortingOrderKey)))),
      backgroundRunner_([](std::function<void()> task) { dispatchAsyncGlobal(std::move(task)); }) {}

MVDirectoryBrowserContents::~MVDirectoryBrowserContents() { stopWatching(); }

QList<QUrl> MVDirectoryBrowserContents::directoryContentsURLs() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return list_;
}

// The new generation makes a background sort that started from the earlier list notice the change.
// Nobody is notified here; callers do that once the list is in place.
void MVDirectoryBrowserContents::setDirectoryContentsURLs(const QList<QUrl>& urls) {
    std::lock_guard<std::mutex> lock(listMutex_);
    list_ = urls;
    ++generation_;
}

QUrl MVDirectoryBrowserContents::urlAtIndex(qsizetype index) const {
    // Range check and read share one lock, so an index from a longer, earlier list gives an empty
    // URL instead of reading past the end.
    std::lock_guard<std::mutex> lock(listMutex_);
    return index >= 0 && index < list_.size() ? list_.at(index) : QUrl();
}

qsizetype MVDirectoryBrowserContents::count() const {
    std::lock_guard<std::mutex> lock(listMutex_);
    return list_.size();
}

void MVDirectoryBrowserContents::setSortingMode(unsigned mode) {
    sortingMode_ = mode;
    MVSettings::setInteger(static_cast<qint32>(mode), MVSettingFileSortingOrderKey);
}

bool MVDirectoryBrowserContents::usesLocalDocuments() const {
    const QString documents = pathWithoutTrailingSlash(KivDirectoryUtility::localDocumentsDirectory());
    // An empty path is contained in every string, so without the check a missing documents folder
    // would make any browser count as local.
    return !documents.isEmpty() && directoryURL_.toLocalFile().contains(documents);
}

bool MVDirectoryBrowserContents::hasNativeFileExtension(const QUrl& url) {
    return QFileInfo(pathWithoutTrailingSlash(url)).suffix().toLower() == NativeExtension;
}

bool MVDirectoryBrowserContents::isDirectory(const QUrl& url) const {
    if (!isDirectoryURL(url)) return false;
    // A document package is never a folder, also in cloud storage where only the URL is looked at.
    if (usesLocalDocuments()) return !isPackage(url);
    return !hasNativeFileExtension(url);
}

// With no cloud folder everything is external, and filterDirectoryContents then empties a cloud
// list.
bool MVDirectoryBrowserContents::isExternalDocument(const QUrl& url) {
    const QUrl documents = MVCloudDocumentsController::sharedController()->iCloudDocumentsURL();
    if (documents.isEmpty()) return true;
    return !url.toLocalFile().contains(asDirectoryURL(documents).toLocalFile());
}

QList<QUrl> MVDirectoryBrowserContents::specialDirectories() const {
    const QUrl documents = KivDirectoryUtility::localDocumentsDirectory();
    if (documents.isEmpty()) return {};
    const QDir folder(pathWithoutTrailingSlash(documents));
    QList<QUrl> directories{asDirectoryURL(KivDirectoryUtility::localDocumentsInboxDirectory())};
    // Named, not asked for: asking would create the folder.
    if (usesLocalDocuments()) directories.append(asDirectoryURL(QUrl::fromLocalFile(folder.filePath("User Resources"))));
    return directories;
}

QString MVDirectoryBrowserContents::filePath(const QUrl& url) {
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// Cleaning turns "/docs/Art/" into "/docs/Art", so adding the "/" back does not double it. A link
// to a folder gets no "/", which keeps a recursive listing from following links in a circle.
QUrl MVDirectoryBrowserContents::itemURL(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    const QFileInfo info(clean);
    if (info.isDir() && !info.isSymLink() && !isPackage(QUrl::fromLocalFile(clean)))
        return QUrl::fromLocalFile(clean + QLatin1Char('/'));
    return QUrl::fromLocalFile(clean);
}

QList<QUrl> MVDirectoryBrowserContents::listDirectory(const QUrl& directory, bool recursive) {
    QList<QUrl> urls;
    const QString path = pathWithoutTrailingSlash(directory);
    if (path.isEmpty()) return urls;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QUrl url = itemURL(it.next());
        urls.append(url);
        if (recursive && isDirectoryURL(url)) urls.append(listDirectory(url, true));
    }
    return urls;
}

QList<QUrl> MVDirectoryBrowserContents::generateDirectoryContents(const QUrl& directory) const {
    if (usesLocalDocuments()) return listDirectory(directory, false);
    return filterDirectoryContentsForDirectory(MVCloudDocumentsController::sharedController()->generateUpToDateURLs(),
                                               directory);
}

// In local storage the passed URLs are not used: the folder is listed anew. Filtering comes before
// sorting, so dates are read just for items that will be shown.
QList<QUrl> MVDirectoryBrowserContents::processDirectoryContents(const QList<QUrl>& urls, const QUrl& directory) const {
    QList<QUrl> items;
    if (usesLocalDocuments()) {
        items = generateDirectoryContents(directory);
    } else {
        // Cloud items arrive from any depth, and the direct children are wanted. For "/docs/Art/"
        // the depth is 2 + 1 = 3, which keeps "/docs/Art/a" and drops "/docs/Art/Old/b" with its 4
        // parts.
        const qsizetype depth = pathComponentCount(directory) + 1;
        for (const QUrl& url : filterDirectoryContentsForDirectory(urls, directory))
            if (pathComponentCount(url) == depth) items.append(url);
    }
    return sort(filterDirectoryContents(items));
}

QList<QUrl> MVDirectoryBrowserContents::filterDirectoryContentsForDirectory(const QList<QUrl>& urls,
                                                                            const QUrl& directory) {
    QList<QUrl> inside;
    for (const QUrl& url : urls)
        if (isInside(url, directory)) inside.append(url);
    return inside;
}

QList<QUrl> MVDirectoryBrowserContents::removeDirectories(const QList<QUrl>& directories, const QList<QUrl>& urls) {
    QList<QUrl> kept;
    for (const QUrl& url : urls) {
        const bool removed = std::any_of(directories.begin(), directories.end(), [&](const QUrl& directory) {
            return url == directory || isInside(url, directory);
        });
        if (!removed) kept.append(url);
    }
    return kept;
}

QList<QUrl> MVDirectoryBrowserContents::filterDirectoryContents(const QList<QUrl>& urls) const {
    QList<QUrl> items = removeDirectories(specialDirectories(), urls);
    // Hidden items are gathered first and then used as folders to remove, so that
    // "/docs/.tmp/a.png" goes along with "/docs/.tmp/" although its own name is not hidden.
    QList<QUrl> hidden;
    for (const QUrl& url : items)
        if (isHidden(url)) hidden.append(url);
    items = removeDirectories(hidden, items);
    items.removeIf([](const QUrl& url) { return isHidden(url); });
    if (!usesLocalDocuments()) {
        items.removeIf([this](const QUrl& url) {
            return isExternalDocument(url) || !(isNativeFileFormat(url) || isDirectory(url));
        });
    }
    return items;
}

std::optional<QDateTime> MVDirectoryBrowserContents::readDocumentModificationDateFromMetadata(const QUrl& url) {
    QVariant value;
    Error error;
    const QUrl file = QUrl::fromLocalFile(pathWithoutTrailingSlash(url));
    if (!URLResourceValues::getResourceValue(file, URLResourceValues::ContentModificationDateKey, &value, &error) ||
        !value.canConvert<QDateTime>())
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    if (!date.isValid()) return std::nullopt;
    return date;
}

int MVDirectoryBrowserContents::compareNames(const QString& a, const QString& b) {
    return localizedStandardCompare(a, b);
}

// Names are compared without extensions, so "a.png" and "a.txt" tie and the stable sort leaves
// them in their incoming order.
QList<QUrl> MVDirectoryBrowserContents::sortByName(const QList<QUrl>& urls) {
    QList<QUrl> sorted = urls;
    std::stable_sort(sorted.begin(), sorted.end(), [](const QUrl& a, const QUrl& b) {
        return localizedStandardCompare(filename(a), filename(b)) < 0;
    });
    return sorted;
}

// Two stable passes: the first orders everything by date, oldest first, the second moves folders
// to the front by name. Documents compare as equal in the second pass and so keep their date
// order.
QList<QUrl> MVDirectoryBrowserContents::sortByDate(const QList<QUrl>& urls) const {
    // Each date is read once per sort; an unreadable date counts as the earliest.
    QHash<QUrl, QDateTime> dates;
    const auto dateOf = [&dates](const QUrl& url) {
        const auto found = dates.constFind(url);
        if (found != dates.cend()) return *found;
        const std::optional<QDateTime> date = readDocumentModificationDateFromMetadata(url);
        if (!date) return QDateTime();
        dates.insert(url, *date);
        return *date;
    };
    QList<QUrl> sorted = urls;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QUrl& a, const QUrl& b) {
        const QDateTime da = dateOf(a);
        const QDateTime db = dateOf(b);
        // An undated item precedes a dated one and two undated items tie, which gives
        // std::stable_sort the consistent ordering it requires.
        if (!da.isValid() || !db.isValid()) return !da.isValid() && db.isValid();
        return da < db;
    });
    const auto isFolder = [](const QUrl& url) { return isDirectoryURL(url) && !hasNativeFileExtension(url); };
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QUrl& a, const QUrl& b) {
        const bool folderA = isFolder(a);
        const bool folderB = isFolder(b);
        if (folderA != folderB) return folderA;
        if (!folderA) return false;
        return localizedStandardCompare(lastPathComponent(a), lastPathComponent(b)) < 0;
    });
    return sorted;
}

QList<QUrl> MVDirectoryBrowserContents::sort(const QList<QUrl>& urls, unsigned mode, bool reverse) const {
    QList<QUrl> sorted = mode == SortByDate ? sortByDate(urls) : mode == SortByName ? sortByName(urls) : urls;
    // The whole result is turned round, so a reversed date sort puts the newest document first and
    // the folders last.
    if (reverse) std::reverse(sorted.begin(), sorted.end());
    return sorted;
}

bool MVDirectoryBrowserContents::directoryContentsAreReady() const {
    return usesLocalDocuments() || MVCloudDocumentsController::sharedController()->areCloudDocumentsReady();
}

void MVDirectoryBrowserContents::processInitialDirectoryContents() {
    if (!preprocessed_) return;
    // The exchange empties preprocessed_ first, so a handed-over list is consumed once and later
    // calls do nothing until another is set.
    const QList<QUrl> raw = *std::exchange(preprocessed_, std::nullopt);
    setDirectoryContentsURLs(processDirectoryContents(raw));
    notify(Change::Reload);
}

// Leaves a fresh raw list in preprocessed_ and goes no further; processInitialDirectoryContents
// has to follow to filter, sort and show it.
void MVDirectoryBrowserContents::prepareContentToBeReloaded() {
    if (!shouldReloadContent_) return;
    preprocessed_ = generateDirectoryContents(directoryURL_);
    shouldReloadContent_ = false;
}

void MVDirectoryBrowserContents::updateDirectoryContents(const QList<QUrl>& updatedURLs,
                                                         const QList<QUrl>& previousURLs) {
    QList<QUrl> list = directoryContentsURLs();
    // URLs are paired by position, and surplus entries in the longer list are ignored. With [A, B,
    // C], previous [B] and updated [D] the list becomes [A, D, C].
    for (qsizetype i = 0; i < previousURLs.size() && i < updatedURLs.size(); ++i) {
        const qsizetype at = list.indexOf(previousURLs.at(i));
        if (at >= 0) list[at] = updatedURLs.at(i);
    }
    setDirectoryContentsURLs(list);
}

void MVDirectoryBrowserContents::sortingSegmentChanged(unsigned segment) {
    // Must run before setSortingMode, which overwrites the mode compared here. In date order a
    // click on 0 flips the direction; a click on 1 starts name order unreversed.
    reversedSortingOrder_ = segment == sortingMode_ ? !reversedSortingOrder_ : false;
    setSortingMode(segment);
    sortAndReloadDirectoryContents(segment, reversedSortingOrder_);
}

void MVDirectoryBrowserContents::sortAndReloadDirectoryContents(unsigned mode, bool reverse) {
    if (mode != SortByDate && mode != SortByName)
        throw std::invalid_argument(
            QStringLiteral("Unsupported enumeration value: %1 (in -sortAndReloadDirectoryContents)").arg(mode).toStdString());
    QList<QUrl> copy;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        copy = list_;
        generation = generation_;
    }
    // Between the steps just a weak pointer is held: if the browser is gone when a step starts,
    // that step does nothing. This works because the object lives in a shared_ptr.
    const std::weak_ptr<MVDirectoryBrowserContents> weak = weak_from_this();
    backgroundRunner_([weak, copy, generation, mode, reverse] {
        const auto self = weak.lock();
        if (!self) return;
        QList<QUrl> sorted = mode == SortByDate ? self->sortByDate(copy) : sortByName(copy);
        if (reverse) std::reverse(sorted.begin(), sorted.end());
        MainQueue::shared().async([weak, sorted = std::move(sorted), generation, mode, reverse] {
            const auto self = weak.lock();
            if (!self) return;
            {
                // A unique_lock, because the retry has to unlock early:
                // sortAndReloadDirectoryContents takes the same mutex and would block on itself.
                std::unique_lock<std::mutex> lock(self->listMutex_);
                if (self->generation_ != generation) {
                    // The list changed while it was sorted: sort what is there now.
                    lock.unlock();
                    self->sortAndReloadDirectoryContents(mode, reverse);
                    return;
                }
                self->list_ = sorted;
                // Counted up here too, so another sort that started from the same list finds its
                // number outdated.
                ++self->generation_;
            }
            // Called after the lock is released, since a handler that reads the list takes the
            // same mutex.
            self->notify(Change::Reload);
        });
    });
}

bool MVDirectoryBrowserContents::startWatching() {
    stopWatching();
    watcher_ = MVDirectoryWatcher::watchDirectoryWithURL(QUrl::fromLocalFile(pathWithoutTrailingSlash(directoryURL_)),
                                                         weak_from_this());
    return watcher_ != nullptr;
}

void MVDirectoryBrowserContents::stopWatching() {
    if (watcher_) watcher_->invalidate();
    watcher_.reset();
}

// Handles renames first, then compares the list with a fresh reading of the folder. Without the
// first step a rename would look like one item removed and another added, and the whole list would
// be sorted again.
void MVDirectoryBrowserContents::directoryDidChange(MVDirectoryWatcher& watcher) {
    // A renamed item is found by its old name in this list and keeps its place.
    const QDir folder(pathWithoutTrailingSlash(directoryURL_));
    QList<QUrl> list = directoryContentsURLs();
    QList<QUrl> updated;
    QList<QUrl> previous;
    for (const auto& [from, to] : watcher.takeRenamedEntries()) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const QUrl& url) { return lastPathComponent(url) == from; });
        if (found == list.end()) continue;
        previous.append(*found);
        updated.append(itemURL(folder.filePath(to)));
    }
    updateDirectoryContents(updated, previous);
    list = directoryContentsURLs();

    const QList<QUrl> fresh = filterDirectoryContents(generateDirectoryContents(directoryURL_));
    // Three outcomes: a new item means storing the fresh list sorted, a missing one means dropping
    // it while the rest keep their order, and a mere rename repaints the renamed items. An item
    // renamed to a hidden name is absent from fresh and so counts as missing.
    QList<QUrl> kept = list;
    kept.removeIf([&](const QUrl& url) { return !fresh.contains(url); });
    const bool added = std::any_of(fresh.begin(), fresh.end(), [&](const QUrl& url) { return !kept.contains(url); });
    if (added) {
        setDirectoryContentsURLs(sort(fresh));
        notify(Change::Reload);
    } else if (kept.size() != list.size()) {
        setDirectoryContentsURLs(kept);
        notify(Change::Reload);
    } else if (!updated.isEmpty()) {
        notify(Change::ReloadItems, updated);
    }
}

void MVDirectoryBrowserContents::cloudDocumentsControllerFirstUpdateAvailable(MVCloudDocumentsController&,
                                                                              const QList<QUrl>& urls) {
    // A list already filled is left as it is. When it is filled here, the handed-over raw list is
    // discarded, or processInitialDirectoryContents would later overwrite this one with it.
    if (count() == 0) {
        setDirectoryContentsURLs(processDirectoryContents(urls));
        preprocessed_.reset();
    }
    notify(Change::Reload);
}

void MVDirectoryBrowserContents::cloudDocumentsControllerUpdateAvailable(MVCloudDocumentsController&,
                                                                         const QList<QUrl>& updatedURLs,
                                                                         const QList<QUrl>& previousURLs) {
    updateDirectoryContents(updatedURLs, previousURLs);
    // Updates for items outside this folder's list are neither added nor reported; the view hears
    // about URLs that are now in the list.
    const QList<QUrl> list = directoryContentsURLs();
    QList<QUrl> shown;
    for (const QUrl& url : updatedURLs)
        if (list.contains(url)) shown.append(url);
    if (!shown.isEmpty()) notify(Change::ReloadItems, shown);
}

void MVDirectoryBrowserContents::notify(Change change, const QList<QUrl>& items) const {
    if (changeHandler_) changeHandler_(change, items);
}
