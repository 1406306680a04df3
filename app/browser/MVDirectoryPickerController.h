#pragma once

#include <QDialog>
#include <QList>
#include <QUrl>

#include <memory>

class MVDirectoryPickerControllerDelegate;
class MVDirectoryTreeProvider;
class QLabel;
class QListWidget;
class QPushButton;

// The dialog in which the user chooses the folder items move to: the
// provider's folders, each indented by its depth below the root, under a
// prompt that says whether one item or several move. Choosing a row or
// "Cancel" closes the dialog, and the delegate hears of it once it has gone.
// Whether a folder is a valid destination is the delegate's decision. The
// presenter sets the root, the delegate, the provider and the items before
// `present`. Window-modal; deletes itself once closed; main thread.
class MVDirectoryPickerController : public QDialog {
public:
    explicit MVDirectoryPickerController(QWidget* parent = nullptr);
    ~MVDirectoryPickerController() override;

    const QUrl& directoryURL() const { return directoryURL_; }
    void setDirectoryURL(const QUrl& url) { directoryURL_ = url; }
    void setDelegate(const std::weak_ptr<MVDirectoryPickerControllerDelegate>& delegate) { delegate_ = delegate; }
    void setProvider(const std::weak_ptr<MVDirectoryTreeProvider>& provider) { provider_ = provider; }
    const QList<QUrl>& selectedItems() const { return selectedItems_; }
    // The items being moved; each counts once.
    void setSelectedItems(const QList<QUrl>& urls);
    const QList<QUrl>& directoryTree() const { return directoryTree_; }

    // Fills the title, the prompt and the rows, then shows the dialog.
    void present();
    void viewDidLoad();

    // None for no item, "Choose location to add this item to." for one,
    // "Choose location to add these items to." for more.
    static QString promptForSelection(qsizetype count);
    // Path components below the root: the root is at 0.
    int calculateIndentationLevelForDirectory(const QUrl& url) const;

    void pickDirectoryAtURL(const QUrl& url);
    void cancel();

    QListWidget* tableView() const { return tableView_; }
    QLabel* promptLabel() const { return promptLabel_; }
    QPushButton* cancelButton() const { return cancelButton_; }

protected:
    // Escape and the window's close button cancel.
    void reject() override { cancel(); }

private:
    // Closes the dialog; `told` runs on a later turn while the dialog still exists.
    void dismissThen(std::function<void(MVDirectoryPickerController&)> told);

    QUrl directoryURL_;
    std::weak_ptr<MVDirectoryPickerControllerDelegate> delegate_;
    std::weak_ptr<MVDirectoryTreeProvider> provider_;
    QList<QUrl> selectedItems_;
    QList<QUrl> directoryTree_;
    QLabel* promptLabel_ = nullptr;
    QListWidget* tableView_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool dismissing_ = false;
};
