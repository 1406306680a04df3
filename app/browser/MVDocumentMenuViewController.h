#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <memory>

class MVAppController;
class MVDocument;
class MVDocumentFileController;
class MVDocumentMenuViewControllerCell;
class QListWidget;
class QToolButton;
class QWidget;

// The open-documents menu: the open documents with a small preview and their
// names, a check mark on the active one. A click switches documents; a row's
// context menu closes it ("Close", "Close (without saving)"); while editing
// the names are renamed in place and the bottom bar offers "Close All" and,
// with more than one document, "Close Others". Main thread only.
class MVDocumentMenuViewController : public QWidget {
public:
    MVDocumentMenuViewController(MVAppController* app, std::shared_ptr<MVDocumentFileController> fileController,
                                 QWidget* parent = nullptr);
    ~MVDocumentMenuViewController() override;

    QListWidget* tableView() const { return table_; }
    QToolButton* editButtonItem() const { return editButton_; }
    QToolButton* closeAllButton() const { return closeAllButton_; }
    // The close-all sheet and the close-failure alert on screen, or null.
    QMenu* closeAllSheet() const { return closeAllSheet_; }
    QMessageBox* closingErrorAlert() const { return closingErrorAlert_; }
    MVDocumentMenuViewControllerCell* cellForRow(int row) const;
    // The row's context menu ("Close", "Close (without saving)").
    QMenu* contextMenuForRow(int row);

    bool isEditing() const { return editing_; }
    void setEditing(bool editing);
    void editButtonTapped();
    void closeAllTapped();
    void applyNavigationItemAppearance();
    void dismissPopover();
    void reloadData();
    void reloadDataIfNecessary();

    void selectDocumentForRow(int row);
    void closeDocumentForRow(int row);
    void closeDocumentWithoutSavingForRow(int row);
    void showActiveDocument();
    void presentClosingErrorAlert(const std::shared_ptr<MVDocument>& document);
    // The in-place rename of the row's document, when its name field is done.
    void textFieldDidEndEditing(int row);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::shared_ptr<MVDocument> documentAtRow(int row) const;
    void fillCell(MVDocumentMenuViewControllerCell* cell, int row) const;
    void closeAllOrOthers(bool others);
    void setSelectionAllowed(bool allowed);

    MVAppController* app_ = nullptr;
    std::shared_ptr<MVDocumentFileController> fileController_;
    QListWidget* table_ = nullptr;
    QToolButton* editButton_ = nullptr;
    QWidget* toolbar_ = nullptr;
    QToolButton* closeAllButton_ = nullptr;
    QPointer<QMenu> closeAllSheet_;
    QPointer<QMessageBox> closingErrorAlert_;
    bool editing_ = false;
    bool selectionAllowed_ = true;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
