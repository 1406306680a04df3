#pragma once

#include <QPoint>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class MVBasicNavigationController;
class MVDirectoryBrowserContents;
class MVDirectoryBrowserControllerDelegate;
class MVDirectoryBrowserThumbnails;
class QAbstractListModel;
class QListView;
class QToolButton;

// One level of the document browser: the documents and folders of one folder
// as a grid of cells with thumbnails, under a header with the date and name
// sort segments (and, below the top level, a close segment). A folder opens
// as the next level of the navigation stack; a document is picked, which
// closes the browser and then hands the document to the delegate. Three
// editing modes: browsing (0), selecting items (1) and selecting a document
// to share (2), each with its title and bar buttons. The browser remembers
// the folder it last showed and where it was scrolled when closed, and the
// next browser opens there again. Main thread.
class MVDirectoryBrowserController : public QWidget {
public:
    explicit MVDirectoryBrowserController(const QUrl& directoryURL, QWidget* parent = nullptr);
    ~MVDirectoryBrowserController() override;

    // The folder the last browser showed, and where it was scrolled when closed; for the life of the process.
    static QUrl lastDirectoryURL();
    static void setLastDirectoryURL(const QUrl& url);
    static QPoint lastScrollPosition();
    static void setLastScrollPosition(const QPoint& position);

    const QUrl& directoryURL() const { return directoryURL_; }
    const std::shared_ptr<MVDirectoryBrowserContents>& contents() const { return contents_; }
    const std::shared_ptr<MVDirectoryBrowserThumbnails>& thumbnails() const { return thumbnails_; }
    QListView* collectionView() const { return collectionView_; }
    void setDelegate(const std::weak_ptr<MVDirectoryBrowserControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::weak_ptr<MVDirectoryBrowserControllerDelegate>& delegate() const { return delegate_; }
    // The raw list handed over by the creator, processed once the level is shown.
    void setDirectoryContentsURLs(const QList<QUrl>& urls);
    MVBasicNavigationController* navigationController() const;

    // Editing.
    unsigned editingMode() const { return editingMode_; }
    void setEditingMode(unsigned mode) { editingMode_ = mode; }
    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    QString titleForEditingMode(unsigned mode) const;
    QString title() const { return title_; }
    QList<QToolButton*> leftBarButtonItemsForEditingMode(unsigned mode) const;
    QList<QToolButton*> rightBarButtonItemsForEditingMode(unsigned mode) const;
    QList<QToolButton*> editingBarButtonItems() const;
    void updateSelectionState();

    // The buttons.
    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* editButton() const { return editButton_; }
    QToolButton* shareButton() const { return shareButton_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* duplicateButton() const { return duplicateButton_; }
    QToolButton* renameButton() const { return renameButton_; }
    QToolButton* moveButton() const { return moveButton_; }
    QToolButton* versionsButton() const { return versionsButton_; }
    QToolButton* trashButton() const { return trashButton_; }
    QToolButton* cancelButton() const { return cancelButton_; }
    // The header's segments: date (0) and name (1), and close.
    QToolButton* sortingSegment(unsigned mode) const { return mode == 0 ? dateSegment_ : nameSegment_; }
    QToolButton* closeSegment() const { return closeSegment_; }

    // Navigation.
    bool isTopDirectoryBrowser() const;
    MVDirectoryBrowserController* topDirectoryBrowser() const;
    bool doesTopDirectoryBrowserContainDirectories() const;
    // Opens `url` as the next level.
    MVDirectoryBrowserController* presentDirectoryAtURL(const QUrl& url, bool animated = false);
    // Picks the document: the browser closes, then the delegate hears of it.
    void showItemAtURL(const QUrl& url);
    // Closes the browser, then tells the delegate it was cancelled.
    void close();
    void sortingSegmentChanged(unsigned segment);
    bool shouldRestorePreviouslyShownDirectory() const;
    // Opens the levels from this folder down to the last shown one.
    void restorePreviouslyShownDirectory();

    // The level came on screen: its list is read, the scroll position
    // restored, the folder remembered; it went off screen: thumbnail work is dropped.
    void viewDidAppear();
    void viewDidDisappear();

private:
    void prepareChildDirectoryBrowserController(MVDirectoryBrowserController* child, const QUrl& url) const;
    void itemActivated(int row);
    void selectionChanged();
    void contentsChanged(int change, const QList<QUrl>& items);
    void cancelInvisibleThumbnails();
    bool isVisibleRow(int row) const;
    QToolButton* makeButton(const QString& name, const QString& text);
    void updateBar();
    void updateHeader();

    QUrl directoryURL_;
    std::shared_ptr<MVDirectoryBrowserContents> contents_;
    std::shared_ptr<MVDirectoryBrowserThumbnails> thumbnails_;
    std::weak_ptr<MVDirectoryBrowserControllerDelegate> delegate_;
    unsigned editingMode_ = 0;
    bool editing_ = false;
    QString title_;
    QListView* collectionView_ = nullptr;
    QAbstractListModel* model_ = nullptr;
    QToolButton* dateSegment_ = nullptr;
    QToolButton* nameSegment_ = nullptr;
    QToolButton* closeSegment_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QToolButton* shareButton_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* duplicateButton_ = nullptr;
    QToolButton* renameButton_ = nullptr;
    QToolButton* moveButton_ = nullptr;
    QToolButton* versionsButton_ = nullptr;
    QToolButton* trashButton_ = nullptr;
    QToolButton* cancelButton_ = nullptr;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
