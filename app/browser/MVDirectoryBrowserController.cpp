/*
 * Shows one folder level as a grid with a sort header and a changing set of bar buttons. The
 * contents object owns the list; its change handler leads to contentsChanged, which refreshes
 * ItemModel and the selection state, while finished thumbnails repaint single rows. Levels are
 * stacked in a navigation controller, and activating a folder pushes a child that inherits sorting
 * and editing state. editingMode_ steers titles, buttons and clicks: 0 browses, 1 selects several
 * items, 2 picks one to share. viewDidAppear fills the list and starts watching; viewDidDisappear
 * stops that and marks the list for another reading.
 */
#include "app/browser/MVDirectoryBrowserController.h"

#include "app/browser/MVBasicNavigationController.h"
#include "app/browser/MVDirectoryBrowserAdd.h"
#include "app/browser/MVDirectoryBrowserDelete.h"
#include "app/browser/MVDirectoryBrowserDownload.h"
#include "app/browser/MVDirectoryBrowserDuplicate.h"
#include "app/browser/MVDirectoryBrowserRenameAndMove.h"
#include "app/browser/MVCloudDocumentsController.h"
#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryBrowserControllerCell.h"
#include "app/browser/MVDirectoryBrowserControllerDelegate.h"
#include "app/browser/MVDirectoryBrowserThumbnails.h"
#include "app/shell/MVDocumentControllerInterface.h"
#include "app/shell/MVDocumentInterface.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLFileSystemResource.h"
#include "foundation/NSURLFileURL.h"
#include "platform/MainQueue.h"

#include <QAbstractListModel>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Shared by every browser in the process and lost when it ends. They let a browser opened later
// return to the folder and scroll position left behind; viewDidAppear writes the one and uses up
// the other.
QUrl lastDirectory;
QPoint lastScroll;

QString withoutTrailingSlash(const QUrl& url) { return MVDirectoryBrowserContents::filePath(url); }

// Compares paths as text and takes no notice of a trailing "/", so a package's URL matches with or
// without it.
bool sameFile(const QUrl& a, const QUrl& b) { return withoutTrailingSlash(a) == withoutTrailingSlash(b); }

// A package is a folder on disk, so its size is the sum of the files at any depth inside it. The
// walk takes longer the more files there are; the cache in ItemModel saves repeating it at each
// paint.
qint64 totalSize(const QString& path) {
    qint64 size = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) size += QFileInfo(it.next()).size();
    return size;
}

// The open-document badge: a blue disc with a white dot.
const QImage& openBadge() {
    static const QImage image = [] {
        QImage badge(68, 68, QImage::Format_ARGB32_Premultiplied);
        badge.fill(Qt::transparent);
        QPainter painter(&badge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 4));
        painter.setBrush(QColor(0, 122, 255));
        // With its 4 wide pen the disc, 4 to 64, reaches from 2 to 66 and stays inside the 68
        // pixels. The dot is drawn with the same pen, so it comes out 20 wide instead of 16,
        // centred on 34.
        painter.drawEllipse(QRectF(4, 4, 60, 60));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(26, 26, 16, 16));
        return badge;
    }();
    return image;
}

// The items of one level for the grid. Texts are read once per item and
// kept until the list changes; thumbnails are asked for when an item is painted.
class ItemModel : public QAbstractListModel {
public:
    explicit ItemModel(MVDirectoryBrowserController* browser) : QAbstractListModel(browser), browser_(browser) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(browser_->contents()->count());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // The list can shrink between a layout and a paint; the row then gives an empty URL and
        // the item stays blank.
        const QUrl url = browser_->contents()->urlAtIndex(index.row());
        if (url.isEmpty()) return {};
        const bool folder = browser_->contents()->isDirectory(url);
        switch (role) {
        case MVDirectoryBrowserControllerCell::NameRole: {
            const QFileInfo info(withoutTrailingSlash(url));
            // A document of this program shows its name without the extension.
            return !folder && MVDirectoryBrowserContents::isNativeFileFormat(url) ? info.completeBaseName()
                                                                                  : info.fileName();
        }
        case MVDirectoryBrowserControllerCell::SecondaryTextRole: return texts(url, folder).first;
        case MVDirectoryBrowserControllerCell::TertiaryTextRole: return texts(url, folder).second;
        case MVDirectoryBrowserControllerCell::ThumbnailRole: {
            if (folder) return MVDirectoryBrowserThumbnails::directoryThumbnail();
            // The cache is tried first, then a request already under way, and a new request is
            // made when neither exists. Without the middle check, repaints during the wait would
            // ask for the same thumbnail again.
            const QImage cached = browser_->thumbnails()->cachedThumbnail(url);
            if (!cached.isNull()) return cached;
            if (browser_->thumbnails()->hasPendingRequest(url)) return MVDirectoryBrowserThumbnails::defaultThumbnail();
            return browser_->thumbnails()->requestThumbnailForURL(url, index.row());
        }
        case MVDirectoryBrowserControllerCell::IsPlaceholderRole: {
            if (folder) return true;
            const QImage cached = browser_->thumbnails()->cachedThumbnail(url);
            // Copies of a QImage share one cacheKey, so the shared default picture is recognised
            // without comparing pixels.
            return cached.isNull() || cached.cacheKey() == MVDirectoryBrowserThumbnails::defaultThumbnail().cacheKey();
        }
        case MVDirectoryBrowserControllerCell::StatusBadgeRole: return statusBadge(url);
        case MVDirectoryBrowserControllerCell::IsEditingRole: return browser_->isEditing();
        case MVDirectoryBrowserControllerCell::IsEnabledRole: return !(folder && browser_->editingMode() == 2);
        case Qt::ToolTipRole: return withoutTrailingSlash(url);
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const QUrl url = browser_->contents()->urlAtIndex(index.row());
        // While picking a document to share, folders cannot be chosen.
        if (browser_->editingMode() == 2 && browser_->contents()->isDirectory(url)) flags &= ~Qt::ItemIsSelectable;
        return flags;
    }

    // Resetting the model also clears the view's selection, and Qt sends no selectionChanged for
    // that, so callers run updateSelectionState afterwards.
    void reload() {
        beginResetModel();
        texts_.clear();
        endResetModel();
    }
    void reloadItems(const QList<QUrl>& urls) {
        for (const QUrl& url : urls) {
            texts_.remove(url);
            const QList<QUrl> list = browser_->contents()->directoryContentsURLs();
            const int row = static_cast<int>(list.indexOf(url));
            if (row >= 0) emit dataChanged(index(row), index(row));
        }
    }
    // Repaints without dropping cached texts or the selection, which suits changes that affect
    // drawing alone, such as the editing mode. An empty list has no first row to build an index
    // from, hence the check.
    void reloadAll() {
        if (rowCount({}) > 0) emit dataChanged(index(0), index(rowCount({}) - 1));
    }

private:
    // The date (or a folder's item count) and the size.
    std::pair<QString, QString> texts(const QUrl& url, bool folder) const {
        const auto found = texts_.constFind(url);
        if (found != texts_.cend()) return *found;
        std::pair<QString, QString> lines;
        const QFileInfo info(withoutTrailingSlash(url));
        // An item that is gone from disk gets two empty lines, and these too are kept until its
        // text is dropped.
        if (info.exists()) {
            if (folder) {
                // The count runs through the same listing and filters as opening the folder, so
                // hidden items are left out of it. One item gives "1 item", none gives "0 items".
                const auto& contents = browser_->contents();
                const qsizetype count =
                    contents->processDirectoryContents(contents->generateDirectoryContents(url), url).size();
                lines.first = count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
            } else {
                lines.first = QLocale().toString(info.lastModified(), QLocale::ShortFormat);
                const qint64 size = info.isDir() ? totalSize(info.filePath()) : info.size();
                lines.second = QLocale().formattedDataSize(size);
            }
        }
        texts_.insert(url, lines);
        return lines;
    }

    static QImage statusBadge(const QUrl& url) {
        if (!MVDirectoryBrowserContents::isNativeFileFormat(url)) return {};
        const auto documents = MVDocumentControllerInterface::shared();
        if (!documents) return {};
        for (const auto& document : documents->documents())
            if (document && sameFile(document->fileURL(), url)) return openBadge();
        // Every item is on this computer, so none waits for a download.
        return {};
    }

    MVDirectoryBrowserController* browser_;
    mutable QHash<QUrl, std::pair<QString, QString>> texts_;
};

}  // namespace

QUrl MVDirectoryBrowserController::lastDirectoryURL() { return lastDirectory; }
void MVDirectoryBrowserController::setLastDirectoryURL(const QUrl& url) { lastDirectory = url; }
QPoint MVDirectoryBrowserController::lastScrollPosition() { return lastScroll; }
void MVDirectoryBrowserController::setLastScrollPosition(const QPoint& position) { lastScroll = position; }

MVDirectoryBrowserController::MVDirectoryBrowserController(const QUrl& directoryURL, QWidget* parent)
    : QWidget(parent), directoryURL_(directoryURL) {
    setObjectName(QStringLiteral("directoryBrowserLevel"));
    contents_ = std::make_shared<MVDirectoryBrowserContents>(directoryURL);
    const qreal scale = devicePixelRatioF();
    const int side = static_cast<int>(MVDirectoryBrowserControllerCell::ThumbnailSide * scale);
    thumbnails_ = std::make_shared<MVDirectoryBrowserThumbnails>(QSize(side, side));
    // Weak, so that the thumbnails do not keep the contents alive; once those are gone the reader
    // answers with an empty URL.
    const std::weak_ptr<MVDirectoryBrowserContents> weakContents = contents_;
    thumbnails_->setListReader([weakContents](qsizetype index) {
        const auto contents = weakContents.lock();
        return contents ? contents->urlAtIndex(index) : QUrl();
    });
    title_ = titleForEditingMode(0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 6, 12, 6);
    dateSegment_ = makeButton(QStringLiteral("dateSegment"), QStringLiteral("Date"));
    nameSegment_ = makeButton(QStringLiteral("nameSegment"), QStringLiteral("Name"));
    closeSegment_ = makeButton(QStringLiteral("closeSegment"), QStringLiteral("Close"));
    for (QToolButton* segment : {dateSegment_, nameSegment_}) {
        segment->setParent(header);
        segment->setCheckable(true);
        headerLayout->addWidget(segment);
    }
    headerLayout->addStretch(1);
    closeSegment_->setParent(header);
    headerLayout->addWidget(closeSegment_);
    connect(dateSegment_, &QToolButton::clicked, this, [this] { sortingSegmentChanged(0); });
    connect(nameSegment_, &QToolButton::clicked, this, [this] { sortingSegmentChanged(1); });
    connect(closeSegment_, &QToolButton::clicked, this, [this] { close(); });
    layout->addWidget(header);

    collectionView_ = new QListView(this);
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setViewMode(QListView::IconMode);
    collectionView_->setResizeMode(QListView::Adjust);
    collectionView_->setMovement(QListView::Static);
    // The view takes one item's size for the whole grid, so the delegate has to give the same size
    // for all items.
    collectionView_->setUniformItemSizes(true);
    collectionView_->setSpacing(6);
    collectionView_->setSelectionMode(QAbstractItemView::SingleSelection);
    collectionView_->setItemDelegate(new MVDirectoryBrowserControllerCell(collectionView_));
    collectionView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette colours = collectionView_->palette();
    colours.setColor(QPalette::Base, QColor(24, 24, 24));
    collectionView_->setPalette(colours);
    auto* model = new ItemModel(this);
    model_ = model;
    collectionView_->setModel(model);
    layout->addWidget(collectionView_, 1);
    connect(collectionView_, &QListView::activated, this, [this](const QModelIndex& index) { itemActivated(index.row()); });
    // Connected after setModel, because setting a model gives the view a new selection model and a
    // connection to the former one would stay silent.
    connect(collectionView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    connect(collectionView_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { cancelInvisibleThumbnails(); });

    // The handlers hold a bare this. The weak copy of alive_ expires once the controller lets go
    // of it, and a late call then returns before touching the controller.
    const std::weak_ptr<int> alive = alive_;
    contents_->setChangeHandler([this, alive](MVDirectoryBrowserContents::Change change, const QList<QUrl>& items) {
        if (!alive.expired()) contentsChanged(static_cast<int>(change), items);
    });
    thumbnails_->setReadyHandler([this, alive](qsizetype index, const QUrl&) {
        if (alive.expired()) return;
        // The row was noted when the thumbnail was requested and may no longer exist; isVisibleRow
        // answers false for such an index. Rows out of view need no repaint, as they look in the
        // cache when they are next painted.
        const QModelIndex item = model_->index(static_cast<int>(index));
        if (isVisibleRow(static_cast<int>(index))) emit model_->dataChanged(item, item);
    });

    closeButton_ = makeButton(QStringLiteral("closeButton"), QStringLiteral("Close"));
    editButton_ = makeButton(QStringLiteral("editButton"), QStringLiteral("Select"));
    shareButton_ = makeButton(QStringLiteral("shareButton"), QStringLiteral("Share"));
    addButton_ = makeButton(QStringLiteral("addButton"), QStringLiteral("Add"));
    duplicateButton_ = makeButton(QStringLiteral("duplicateButton"), QStringLiteral("Duplicate"));
    renameButton_ = makeButton(QStringLiteral("renameButton"), QStringLiteral("Rename"));
    moveButton_ = makeButton(QStringLiteral("moveButton"), QStringLiteral("Move"));
    versionsButton_ = makeButton(QStringLiteral("versionsButton"), QStringLiteral("Versions"));
    trashButton_ = makeButton(QStringLiteral("trashButton"), QStringLiteral("Delete"));
    cancelButton_ = makeButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"));
    connect(closeButton_, &QToolButton::clicked, this, [this] { close(); });
    connect(editButton_, &QToolButton::clicked, this, [this] { setEditing(!editing_); });
    connect(shareButton_, &QToolButton::clicked, this, [this] {
        // Set before setEditing, which changes the mode to 1 if it is still 0. In the other order
        // the share button would start multiple selection.
        editingMode_ = 2;
        setEditing(true);
    });
    connect(cancelButton_, &QToolButton::clicked, this, [this] { setEditing(false); });
    add_ = std::make_shared<MVDirectoryBrowserAdd>(*this);
    connect(addButton_, &QToolButton::clicked, this, [this] {
        setEditing(false);
        (void)add_->presentAddAlertController(addButton_);
    });
    delete_ = std::make_shared<MVDirectoryBrowserDelete>(*this);
    connect(trashButton_, &QToolButton::clicked, this,
            [this] { (void)delete_->presentDeleteAlertControllerForURLs(selectedURLs(), trashButton_); });
    download_ = std::make_shared<MVDirectoryBrowserDownload>(*this);
    duplicate_ = std::make_shared<MVDirectoryBrowserDuplicate>(*this);
    connect(duplicateButton_, &QToolButton::clicked, this, [this] { duplicate_->duplicateSelection(selectedURLs()); });
    renameAndMove_ = std::make_shared<MVDirectoryBrowserRenameAndMove>(*this);
    connect(renameButton_, &QToolButton::clicked, this,
            [this] { renameAndMove_->presentRenameControllerForSelection(selectedURLs()); });
    connect(moveButton_, &QToolButton::clicked, this,
            [this] { renameAndMove_->presentMoveControllerForSelection(selectedURLs()); });
    connect(versionsButton_, &QToolButton::clicked, this, [this] {
        // The button is enabled for exactly one document, so front is that choice. An empty
        // selection ends editing instead, as front needs a list that is not empty.
        const QList<QUrl> urls = selectedURLs();
        if (urls.isEmpty()) {
            setEditing(false);
            return;
        }
        download_->presentVersionBrowserControllerForItemAtURL(urls.front());
    });
    for (QToolButton* button : editingBarButtonItems()) button->setEnabled(false);
    updateHeader();
}

// A running background sort can hold the contents past this point, so the handlers that point at
// this controller are taken out and the folder is no longer watched.
MVDirectoryBrowserController::~MVDirectoryBrowserController() {
    contents_->setChangeHandler({});
    contents_->stopWatching();
    thumbnails_->setReadyHandler({});
}

QToolButton* MVDirectoryBrowserController::makeButton(const QString& name, const QString& text) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setText(text);
    button->setAutoRaise(true);
    button->hide();
    return button;
}

void MVDirectoryBrowserController::setDirectoryContentsURLs(const QList<QUrl>& urls) {
    contents_->setPreprocessedDirectoryContentsURLs(urls);
}

MVBasicNavigationController* MVDirectoryBrowserController::navigationController() const {
    // Climbs the widget parents, so the answer is null for a level outside a navigation
    // controller; callers test for that.
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (auto* navigation = dynamic_cast<MVBasicNavigationController*>(widget)) return navigation;
    return nullptr;
}

// --- Editing -------------------------------------------------------------------------------------

QString MVDirectoryBrowserController::titleForEditingMode(unsigned mode) const {
    switch (mode) {
    case 0: return QFileInfo(withoutTrailingSlash(directoryURL_)).fileName();
    case 1: return QStringLiteral("Select Items");
    case 2: return QStringLiteral("Select a Document");
    default:
        throw std::invalid_argument(
            QStringLiteral("Unsupported enumeration value: %1 (in -titleForEditingMode)").arg(mode).toStdString());
    }
}

QList<QToolButton*> MVDirectoryBrowserController::editingBarButtonItems() const {
    // Every save keeps the version it replaces, in local storage as in the
    // synced folder, so every document has versions to browse.
    return {duplicateButton_, renameButton_, moveButton_, versionsButton_, trashButton_};
}

QList<QToolButton*> MVDirectoryBrowserController::leftBarButtonItemsForEditingMode(unsigned mode) const {
    switch (mode) {
    // The first level closes from the bar; deeper levels have closeSegment_ in their header
    // instead.
    case 0: return isTopDirectoryBrowser() ? QList<QToolButton*>{closeButton_} : QList<QToolButton*>{};
    case 1: return editingBarButtonItems();
    case 2: return {cancelButton_};
    default:
        throw std::invalid_argument(QStringLiteral("Unsupported enumeration value: %1 (in -leftBarButtonItemsForEditingMode)")
                                        .arg(mode)
                                        .toStdString());
    }
}

QList<QToolButton*> MVDirectoryBrowserController::rightBarButtonItemsForEditingMode(unsigned mode) const {
    switch (mode) {
    case 0: return {editButton_, shareButton_, addButton_};
    // In mode 1 the same button reads "Done" and ends editing; mode 2 is left through Cancel on
    // the left side.
    case 1: return {editButton_};
    case 2: return {};
    default:
        throw std::invalid_argument(QStringLiteral("Unsupported enumeration value: %1 (in -rightBarButtonItemsForEditingMode)")
                                        .arg(mode)
                                        .toStdString());
    }
}

void MVDirectoryBrowserController::setEditing(bool editing) {
    editing_ = editing;
    if (editing) {
        // Mode 2, set by the share button, survives; a plain start of editing turns 0 into 1.
        if (editingMode_ == 0) editingMode_ = 1;
    } else {
        editingMode_ = 0;
    }
    editButton_->setText(editing ? QStringLiteral("Done") : QStringLiteral("Select"));
    collectionView_->setSelectionMode(editingMode_ == 1 ? QAbstractItemView::MultiSelection
                                                        : QAbstractItemView::SingleSelection);
    if (!editing) {
        // The mode is 0 by now, so the selectionChanged that this sets off does nothing and the
        // state is brought up to date once, further down.
        collectionView_->clearSelection();
        for (QToolButton* button : editingBarButtonItems()) button->setEnabled(false);
    }
    title_ = titleForEditingMode(editingMode_);
    static_cast<ItemModel*>(model_)->reloadAll();
    updateSelectionState();
    // Comes last, so that the bar finds the mode, title and button states in their final form.
    if (MVBasicNavigationController* navigation = navigationController()) navigation->updateBar();
}

void MVDirectoryBrowserController::updateSelectionState() {
    const QModelIndexList selected = collectionView_->selectionModel()->selectedIndexes();
    if (editingMode_ == 1) {
        title_ = selected.isEmpty()      ? titleForEditingMode(1)
                 : selected.size() == 1 ? QStringLiteral("1 Item Selected")
                                        : QStringLiteral("%1 Items Selected").arg(selected.size());
    } else {
        title_ = titleForEditingMode(editingMode_);
    }
    bool containsFolder = false;
    for (const QModelIndex& index : selected) {
        const QUrl url = contents_->urlAtIndex(index.row());
        if (url.path().endsWith(QLatin1Char('/')) && isDirectory(url) && !isPackage(url)) containsFolder = true;
    }
    // One selected folder can be renamed, moved or deleted but not duplicated or browsed for
    // versions. With two items Rename goes off as well, while Move and Delete remain, Move on
    // condition that there is a folder to move to.
    const bool one = selected.size() == 1;
    duplicateButton_->setEnabled(one && !containsFolder);
    versionsButton_->setEnabled(one && !containsFolder);
    renameButton_->setEnabled(one);
    moveButton_->setEnabled(!selected.isEmpty() && doesTopDirectoryBrowserContainDirectories());
    trashButton_->setEnabled(!selected.isEmpty());
    if (MVBasicNavigationController* navigation = navigationController()) navigation->titleLabel()->setText(title_);
}

void MVDirectoryBrowserController::selectionChanged() {
    // The running count in the title and the button states belong to mode 1; in the other modes a
    // click on an item leaves them alone.
    if (editingMode_ == 1) updateSelectionState();
}

// --- Navigation ----------------------------------------------------------------------------------

MVDirectoryBrowserController* MVDirectoryBrowserController::topDirectoryBrowser() const {
    MVBasicNavigationController* navigation = navigationController();
    const auto levels = navigation ? navigation->viewControllers() : QList<MVDirectoryBrowserController*>{};
    return levels.isEmpty() ? const_cast<MVDirectoryBrowserController*>(this) : levels.first();
}

bool MVDirectoryBrowserController::isTopDirectoryBrowser() const { return topDirectoryBrowser() == this; }

bool MVDirectoryBrowserController::doesTopDirectoryBrowserContainDirectories() const {
    const MVDirectoryBrowserController* top = topDirectoryBrowser();
    for (const QUrl& url : top->contents()->directoryContentsURLs())
        if (url.path().endsWith(QLatin1Char('/')) && isDirectory(url) && !isPackage(url)) return true;
    // Below the top level there is at least the top folder to move to, so no listed folder is
    // needed.
    return !isTopDirectoryBrowser();
}

void MVDirectoryBrowserController::prepareChildDirectoryBrowserController(MVDirectoryBrowserController* child,
                                                                          const QUrl& url) const {
    child->setDelegate(delegate_);
    child->setDirectoryContentsURLs(contents_->generateDirectoryContents(url));
    // Sorting has to be copied before the child appears, because its list is sorted then.
    // updateHeader runs once more at the end because the constructor ran it before these values
    // were in.
    child->contents()->setSortingMode(contents_->sortingMode());
    child->contents()->setReversedSortingOrder(contents_->reversedSortingOrder());
    child->setEditingMode(editingMode_);
    child->editing_ = editing_;
    child->title_ = child->titleForEditingMode(child->editingMode_);
    child->updateHeader();
}

MVDirectoryBrowserController* MVDirectoryBrowserController::presentDirectoryAtURL(const QUrl& url, bool) {
    MVBasicNavigationController* navigation = navigationController();
    if (!navigation || url.isEmpty()) return nullptr;
    // Prepared before the push, so that the child has its raw list and modes when it appears. Null
    // comes back without a navigation controller or URL, and restorePreviouslyShownDirectory stops
    // on it.
    auto* child = new MVDirectoryBrowserController(url, navigation);
    prepareChildDirectoryBrowserController(child, url);
    navigation->pushViewController(child);
    return child;
}

void MVDirectoryBrowserController::itemActivated(int row) {
    const QUrl url = contents_->urlAtIndex(row);
    if (url.isEmpty()) return;
    // While sharing, a document is shared; folders cannot be chosen.
    if (editingMode_ == 2 && !contents_->isDirectory(url)) {
        download_->shareItemAtURL(url);
        return;
    }
    // In mode 1 a click merely selects, and in mode 2 a folder ends up here too; neither opens
    // anything.
    if (editingMode_ != 0) return;
    if (contents_->isDirectory(url)) {
        presentDirectoryAtURL(url);
    } else {
        showItemAtURL(url);
    }
}

void MVDirectoryBrowserController::showItemAtURL(const QUrl& url) {
    MVBasicNavigationController* navigation = navigationController();
    // A second activation while the browser is closing would otherwise start another dismissal and
    // report a second pick.
    if (!navigation || navigation->isBeingDismissed()) return;
    setLastScrollPosition(QPoint(collectionView_->horizontalScrollBar()->value(),
                                 collectionView_->verticalScrollBar()->value()));
    // The callback can run after the browser or its delegate is gone, so both are held weakly and
    // tested when it runs.
    const std::weak_ptr<MVDirectoryBrowserControllerDelegate> delegate = delegate_;
    const std::weak_ptr<int> alive = alive_;
    navigation->dismiss([this, delegate, alive, url] {
        // Told only while the browser is still there.
        if (alive.expired()) return;
        if (const auto told = delegate.lock()) told->directoryBrowserDidPickDocumentAtURL(*this, url);
    });
}

void MVDirectoryBrowserController::close() {
    MVBasicNavigationController* navigation = navigationController();
    if (!navigation || navigation->isBeingDismissed()) return;
    setEditing(false);
    setLastScrollPosition(QPoint(collectionView_->horizontalScrollBar()->value(),
                                 collectionView_->verticalScrollBar()->value()));
    const std::weak_ptr<MVDirectoryBrowserControllerDelegate> delegate = delegate_;
    const std::weak_ptr<int> alive = alive_;
    navigation->dismiss([this, delegate, alive] {
        if (alive.expired()) return;
        if (const auto told = delegate.lock()) told->directoryBrowserWasCancelled(*this);
    });
}

void MVDirectoryBrowserController::sortingSegmentChanged(unsigned segment) {
    // The mode changes at once while the sort may still be running, so updateHeader already marks
    // the right segment.
    contents_->sortingSegmentChanged(segment);
    updateHeader();
}

void MVDirectoryBrowserController::updateHeader() {
    // A checkable button toggles itself when clicked, so a second click on the current segment
    // would leave it unchecked. Setting both from the mode corrects that, and setChecked does not
    // emit clicked, so no further sort starts.
    dateSegment_->setChecked(contents_->sortingMode() == 0);
    nameSegment_->setChecked(contents_->sortingMode() == 1);
    dateSegment_->show();
    nameSegment_->show();
    closeSegment_->setVisible(!isTopDirectoryBrowser());
}

bool MVDirectoryBrowserController::shouldRestorePreviouslyShownDirectory() const {
    // Restoring applies to the first level alone, with a remembered folder that still exists and
    // lies below this one. The "/" in the last test keeps "/docs/Artwork" from passing as part of
    // "/docs/Art".
    const QUrl last = lastDirectoryURL();
    if (last.isEmpty() || !QFileInfo::exists(withoutTrailingSlash(last))) return false;
    if (sameFile(last, directoryURL_) || !isTopDirectoryBrowser()) return false;
    // Only a folder inside this one can be reached from here.
    return withoutTrailingSlash(last).startsWith(withoutTrailingSlash(directoryURL_) + QLatin1Char('/'));
}

void MVDirectoryBrowserController::restorePreviouslyShownDirectory() {
    const QStringList top = withoutTrailingSlash(directoryURL_).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Read once before the loop, since a level that appears overwrites the remembered folder.
    const QStringList last = withoutTrailingSlash(lastDirectoryURL()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = withoutTrailingSlash(directoryURL_);
    MVDirectoryBrowserController* level = this;
    // From "/docs" to "/docs/Art/Old" the counts are 1 and 3, so k takes 1 and 2 and pushes
    // "/docs/Art", then "/docs/Art/Old". Each level opens the next one, and a null level ends the
    // walk. The remembered folder must lie below this one, which
    // shouldRestorePreviouslyShownDirectory checks.
    for (qsizetype k = top.size(); k < last.size() && level; ++k) {
        path += QLatin1Char('/') + last.at(k);
        level = level->presentDirectoryAtURL(QUrl::fromLocalFile(path + QLatin1Char('/')));
    }
}

// --- What the file operations share --------------------------------------------------------------

QList<QUrl> MVDirectoryBrowserController::selectedURLs() const {
    QList<QUrl> urls;
    for (const QModelIndex& index : collectionView_->selectionModel()->selectedIndexes()) {
        const QUrl url = contents_->urlAtIndex(index.row());
        if (!url.isEmpty()) urls.append(url);
    }
    return urls;
}

MVDirectoryBrowserController* MVDirectoryBrowserController::directoryBrowserForDirectoryURL(const QUrl& url) const {
    MVBasicNavigationController* navigation = navigationController();
    const auto levels = navigation ? navigation->viewControllers() : QList<MVDirectoryBrowserController*>{};
    for (MVDirectoryBrowserController* level : levels)
        if (level && isEqualToFileURL(level->directoryURL(), url)) return level;
    return nullptr;
}

void MVDirectoryBrowserController::setProcessedDirectoryContents(const QList<QUrl>& urls) {
    // Storing the list this way sends no notification, so the model is reloaded by hand.
    contents_->setDirectoryContentsURLs(contents_->processDirectoryContents(urls));
    static_cast<ItemModel*>(model_)->reload();
    updateSelectionState();
}

void MVDirectoryBrowserController::reloadItems(const QList<QUrl>& urls) {
    static_cast<ItemModel*>(model_)->reloadItems(urls);
}

void MVDirectoryBrowserController::dismiss(std::function<void()> completion) {
    MVBasicNavigationController* navigation = navigationController();
    // The completion is dropped uncalled when there is nothing to dismiss or a dismissal is
    // already under way, so a caller cannot count on it running.
    if (!navigation || navigation->isBeingDismissed()) return;
    setLastScrollPosition(QPoint(collectionView_->horizontalScrollBar()->value(),
                                 collectionView_->verticalScrollBar()->value()));
    navigation->dismiss(std::move(completion));
}

QMenu* MVDirectoryBrowserController::makeActionSheet(const QString& name) {
    auto* menu = new QMenu(this);
    menu->setObjectName(name);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

void MVDirectoryBrowserController::presentActionSheet(QMenu* menu, QWidget* sender) {
    menu->addSeparator();
    // Cancel needs no handler, as choosing an entry closes the menu. popup returns at once, so the
    // caller goes on while the menu is open.
    menu->addAction(QStringLiteral("Cancel"));
    const QWidget* anchor = sender ? sender : this;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QMessageBox* MVDirectoryBrowserController::presentDirectoryErrorAlertController(const QString& title,
                                                                                const Error& error) {
    // A new error replaces the alert still on screen, so they do not pile up. open does not wait
    // for an answer, and the alert deletes itself when closed, which limits how long the returned
    // pointer may be used.
    if (errorAlert_) errorAlert_->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, title, error ? localizedFormattedMessage(error) : QString(),
                                  QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("directoryErrorAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    errorAlert_ = alert;
    alert->open();
    return alert;
}

QMessageBox* MVDirectoryBrowserController::errorAlert() const { return errorAlert_; }

void MVDirectoryBrowserController::viewDidAppear() {
    // Order matters: the first call puts down a fresh raw list if the level was hidden before, the
    // second turns the waiting list into the shown one. On a first appearance the second uses what
    // setDirectoryContentsURLs left.
    contents_->prepareContentToBeReloaded();
    contents_->processInitialDirectoryContents();
    MVBasicNavigationController* navigation = navigationController();
    const bool isLast = !navigation || navigation->topViewController() == this;
    // A null point stands for nothing saved. The layout is forced first because the scroll bars
    // limit a value to their range, and that range is not known until the items are laid out.
    if (isLast && lastScrollPosition() != QPoint()) {
        collectionView_->doItemsLayout();
        collectionView_->horizontalScrollBar()->setValue(lastScrollPosition().x());
        collectionView_->verticalScrollBar()->setValue(lastScrollPosition().y());
    }
    setLastDirectoryURL(directoryURL_);
    // Used up, so that a level opened later starts at its top unless a new position is saved.
    setLastScrollPosition(QPoint());
    const std::shared_ptr<MVDirectoryBrowserContents> contents = contents_;
    MVCloudDocumentsController::sharedController()->setDelegate(contents);
    if (contents_->usesLocalDocuments() && !contents_->startWatching())
        qWarning("The folder %s is not followed for changes.", qPrintable(withoutTrailingSlash(directoryURL_)));
}

void MVDirectoryBrowserController::viewDidDisappear() {
    thumbnails_->cancelAll();
    contents_->stopWatching();
    // Shown again, the level reads its folder afresh.
    contents_->setShouldReloadContent(true);
}

void MVDirectoryBrowserController::contentsChanged(int change, const QList<QUrl>& items) {
    auto* model = static_cast<ItemModel*>(model_);
    // Reload resets the model and with it the selection, while ReloadItems repaints single rows
    // and leaves the selection standing.
    if (change == static_cast<int>(MVDirectoryBrowserContents::Change::Reload)) {
        model->reload();
    } else {
        model->reloadItems(items);
    }
    updateSelectionState();
}

bool MVDirectoryBrowserController::isVisibleRow(int row) const {
    // visualRect gives an empty rectangle for a row that does not exist, so such a row counts as
    // not visible.
    const QRect rect = collectionView_->visualRect(model_->index(row));
    return rect.isValid() && rect.intersects(collectionView_->viewport()->rect());
}

void MVDirectoryBrowserController::cancelInvisibleThumbnails() {
    // Works on one copy, so rows and URLs stay matched during the loop. A cancelled item is asked
    // for again when it is next painted, if it is then neither cached nor pending.
    const QList<QUrl> list = contents_->directoryContentsURLs();
    for (int row = 0; row < list.size(); ++row)
        if (thumbnails_->hasPendingRequest(list.at(row)) && !isVisibleRow(row))
            thumbnails_->cancelThumbnailForURL(list.at(row));
}
