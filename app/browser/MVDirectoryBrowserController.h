#pragma once

#include "platform/Error.h"

#include <QPoint>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class MVBasicNavigationController;
class MVDirectoryBrowserAdd;
class MVDirectoryBrowserContents;
class MVDirectoryBrowserDelete;
class MVDirectoryBrowserDownload;
class MVDirectoryBrowserDuplicate;
class MVDirectoryBrowserRenameAndMove;
class MVDirectoryBrowserControllerDelegate;
class MVDirectoryBrowserThumbnails;
class QAbstractListModel;
class QListView;
class QMenu;
class QMessageBox;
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

    // --- What the file operations share ------------------------------------------------------
    // The selected items in the order they were selected.
    QList<QUrl> selectedURLs() const;
    // The folder of the first level of the stack: the root of a move.
    QUrl topDirectoryURL() const { return topDirectoryBrowser()->directoryURL(); }
    // The level of the stack that shows `url`, or null.
    MVDirectoryBrowserController* directoryBrowserForDirectoryURL(const QUrl& url) const;
    // Filters and sorts `urls` as the level's list and shows them.
    void setProcessedDirectoryContents(const QList<QUrl>& urls);
    // Redraws the items (their thumbnails and texts).
    void reloadItems(const QList<QUrl>& urls);
    // Remembers where the level was scrolled, then closes the whole browser.
    void dismiss(std::function<void()> completion = {});
    // A menu of choices for the operation of the button `sender`: it ends with
    // "Cancel", pops up under the button and deletes itself once closed.
    QMenu* makeActionSheet(const QString& name) ;
    void presentActionSheet(QMenu* menu, QWidget* sender);
    // An alert with the title, the error's message (none without an error) and "OK".
    QMessageBox* presentDirectoryErrorAlertController(const QString& title, const Error& error = Error());
    QMessageBox* errorAlert() const;

    // The operations of the bar buttons.
    const std::shared_ptr<MVDirectoryBrowserAdd>& addOperation() const { return add_; }
    const std::shared_ptr<MVDirectoryBrowserDelete>& deleteOperation() const { return delete_; }
    const std::shared_ptr<MVDirectoryBrowserDuplicate>& duplicateOperation() const { return duplicate_; }
    const std::shared_ptr<MVDirectoryBrowserRenameAndMove>& renameAndMoveOperation() const { return renameAndMove_; }
    const std::shared_ptr<MVDirectoryBrowserDownload>& downloadOperation() const { return download_; }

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
    QPointer<QMessageBox> errorAlert_;
    std::shared_ptr<MVDirectoryBrowserAdd> add_;
    std::shared_ptr<MVDirectoryBrowserDelete> delete_;
    std::shared_ptr<MVDirectoryBrowserDuplicate> duplicate_;
    std::shared_ptr<MVDirectoryBrowserRenameAndMove> renameAndMove_;
    std::shared_ptr<MVDirectoryBrowserDownload> download_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
