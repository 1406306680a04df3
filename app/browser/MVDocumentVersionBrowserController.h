#pragma once

#include "platform/Error.h"
#include "platform/FileVersion.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class MVDocument;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class SerialQueue;

// The saved versions of one document file, window-modal over the window
// that asked: the current version, then the earlier ones newest first (the
// current one never among them), each with its thumbnail and save time.
// "Restore" puts the first selected earlier version in place of the file and
// reverts the open document, if any, to it; "Remove Other Versions" leaves the
// current version only. File work runs on the dialog's serial queue, one
// operation after another; results come back on the main queue. While busy
// the left button is "Cancel", which drops the queued work and closes; a
// restore or removal that failed says so in the dialog and changes nothing.
class MVDocumentVersionBrowserController : public QDialog {
public:
    enum State : unsigned { Browsing = 0, Restoring = 1, Removing = 2 };
    // Called once: whether a version was restored, and the error of a failure.
    using Completion = std::function<void(bool restored, const Error& error)>;

    static const QString CurrentVersionTitle;    // "Current Version"
    static const QString PreviousVersionsTitle;  // "Previous Versions"

    MVDocumentVersionBrowserController(const QUrl& fileURL, const std::shared_ptr<MVDocument>& document,
                                       QWidget* parent = nullptr);
    ~MVDocumentVersionBrowserController() override;

    // Shows the browser for the file over `presenting` (the open document for
    // it found through the document controller); it deletes itself once
    // closed. A URL that is not a file URL shows nothing and reports (false,
    // no error) at once.
    static MVDocumentVersionBrowserController* present(const QUrl& fileURL, QWidget* presenting,
                                                       Completion completion);

    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    const QUrl& fileURL() const { return fileURL_; }
    // The earlier versions, newest first; empty until loaded.
    const QList<FileVersion>& fileVersions() const { return fileVersions_; }
    const std::optional<FileVersion>& currentVersion() const { return currentVersion_; }
    bool versionsLoaded() const { return versionsLoaded_; }
    unsigned state() const { return state_; }

    // "Version History", "Restoring..." or "Removing..."; any other value
    // throws std::invalid_argument "Unsupported enumeration value: <n> (in -titleForState:)".
    static QString titleForState(unsigned state);
    void updateState(unsigned state);
    // Reads the versions again and fills the table.
    void loadVersions(std::function<void()> then = {});
    // The earlier versions at the selected rows, in the table's order.
    QList<FileVersion> selectedFileVersions() const;

    void restore();
    void remove();
    void done();
    void cancel();

    QTreeWidget* table() const { return table_; }
    QPushButton* restoreButton() const { return restoreButton_; }
    QPushButton* removeButton() const { return removeButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    // Says why the last restore or removal failed; empty otherwise.
    QLabel* messageLabel() const { return messageLabel_; }
    // Which earlier versions are kept, and how many there are now and their size.
    QLabel* keptVersionsLabel() const { return keptLabel_; }
    SerialQueue& fileAccessQueue() const { return *fileAccessQueue_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void reloadTable();
    void updateSelectionState();
    void restoreFinished(bool restored, const Error& error);
    void finish(bool restored, const Error& error);
    QTreeWidgetItem* rowForVersion(const FileVersion& version) const;

    QUrl fileURL_;
    std::weak_ptr<MVDocument> document_;
    Completion completion_;
    QList<FileVersion> fileVersions_;
    std::optional<FileVersion> currentVersion_;
    bool versionsLoaded_ = false;
    bool loadRequested_ = false;
    unsigned state_ = Browsing;
    QIcon defaultThumbnail_;
    std::unique_ptr<SerialQueue> fileAccessQueue_;
    QTreeWidget* table_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QLabel* keptLabel_ = nullptr;
    QPushButton* restoreButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
