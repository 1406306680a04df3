#pragma once

#include "platform/Error.h"
#include "platform/FileVersion.h"

#include <QDialog>
#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class SerialQueue;

// The choice between two (or more) changed copies of one document, window-
// modal over the window that asked: the current version and the unresolved
// conflict versions, newest first, each "Modified on <computer>" with its
// time. The user ticks what to keep: the first kept version becomes the
// document (the current one stays when it is among them), every further one
// a new document beside it named after it, and then every other version is
// discarded. The file work runs on the dialog's serial queue; the result
// comes back on the main queue. A version that could not replace the document
// or become one keeps every version, says so in the dialog and resolves nothing.
class MVDocumentConflictResolutionController : public QDialog {
public:
    // Called once: true when the conflict was resolved, false when cancelled.
    using Completion = std::function<void(bool resolved, const Error& error)>;

    explicit MVDocumentConflictResolutionController(const QUrl& fileURL, QWidget* parent = nullptr);
    ~MVDocumentConflictResolutionController() override;

    // Shows the resolver for the file over `presenting`; it deletes itself
    // once closed. Nothing happens while a resolver is shown (the completion is
    // not called); a URL that is not a file URL reports (false, no error) at once.
    static MVDocumentConflictResolutionController* present(const QUrl& fileURL, QWidget* presenting,
                                                           Completion completion);
    // The resolver shown by `present`, if any.
    static MVDocumentConflictResolutionController* presented();

    void setCompletion(Completion completion) { completion_ = std::move(completion); }
    const QUrl& fileURL() const { return fileURL_; }
    // The rows: the current version and the conflicts, newest first.
    const QList<FileVersion>& conflictingVersions() const { return conflictingVersions_; }
    void reloadUnresolvedConflictingVersions();

    // "Keep" for none, "Keep Both" for two, "Keep <n>" otherwise.
    static QString keepButtonTitleForSelectionCount(int count);
    // The header: Modifications of "<name>" aren't in sync. Choose which documents to keep.
    static QString headerTextForURL(const QUrl& url);

    void keep();
    void cancel();

    QListWidget* table() const { return table_; }
    QLabel* tableHeaderLabel() const { return tableHeaderLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QPushButton* keepButton() const { return keepButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    SerialQueue& fileAccessQueue() const { return *fileAccessQueue_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void updateSelectionState();
    void resolveFinished(const Error& error);
    void finish(bool resolved, const Error& error);

    QUrl fileURL_;
    Completion completion_;
    QList<FileVersion> conflictingVersions_;
    bool resolving_ = false;
    std::unique_ptr<SerialQueue> fileAccessQueue_;
    QLabel* tableHeaderLabel_ = nullptr;
    QListWidget* table_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* keepButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
