/*
 * Lets the user pick which versions of a conflicted file survive, then applies that choice on a
 * serial queue. Showing the dialog loads the versions into the table; `keep` turns the selected
 * rows back into versions by index and queues `resolveConflict`, whose result returns to the main
 * queue and reaches `resolveFinished`. A failure reloads the rows and leaves the dialog open,
 * while success and cancelling both end in `finish`, which closes it and reports. The rows and
 * `conflictingVersions_` must stay in the same order, and `resolving_` keeps a second run from
 * starting meanwhile.
 */
#include "app/browser/MVDocumentConflictResolutionController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentVersions.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSURLFilename.h"
#include "foundation/NSURLUnique.h"
#include "platform/Dispatch.h"
#include "platform/SerialQueue.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QPointer<MVDocumentConflictResolutionController>& shownResolver() {
    // The guarded pointer goes null by itself when the dialog is destroyed, so a resolver deleted
    // along with its parent does not block the next one.
    static QPointer<MVDocumentConflictResolutionController> resolver;
    return resolver;
}

// Keeps the chosen versions of the document at `url` and discards the rest;
// the error of the first step that failed (nothing is discarded then), and
// whether the document's file was replaced.
Error resolveConflict(const QUrl& url, QList<FileVersion> kept, bool* replaced) {
    *replaced = false;
    const auto current = std::find_if(kept.begin(), kept.end(), [](const FileVersion& v) { return v.current; });
    // The current version already is the document's file, so it needs no copy. When it is not
    // kept, the first kept version takes over the file: keeping two conflict versions alone gives
    // one replacement and one new document.
    if (current != kept.end()) {
        kept.erase(current);
    } else if (!kept.isEmpty()) {
        Error error;
        if (!MVDocumentVersions::replaceItemWithVersion(kept.first(), url, &error)) return error;
        *replaced = true;
        kept.removeFirst();
    }
    const QFileInfo item(url.toLocalFile());
    const QUrl folder = QUrl::fromLocalFile(item.path());
    for (const FileVersion& version : kept) {
        Error error;
        // The name is looked up inside the loop, so each lookup takes place with the earlier
        // copies already in the folder.
        const QUrl copy = uniqueFileURL(filename(url), item.suffix(), folder, item.isDir(), false);
        if (!MVDocumentVersions::createDocumentFromVersion(version, copy, &error)) return error;
    }
    // Discarding comes last, because an error in a step above returns before it. Versions still
    // listed as unresolved after the removal are then marked resolved one by one, stopping at the
    // first error.
    return MVCoordinatedFileManager::coordinateNow({url}, true, [&url] {
        Error error;
        if (!FileVersion::removeOtherVersionsOfItemAtURL(url, &error)) return error;
        for (const FileVersion& left : FileVersion::unresolvedConflictVersionsOfItemAtURL(url))
            if (!FileVersion::setResolved(left, &error)) return error;
        return Error();
    });
}

}  // namespace

MVDocumentConflictResolutionController::MVDocumentConflictResolutionController(const QUrl& fileURL, QWidget* parent)
    : QDialog(parent),
      fileURL_(fileURL),
      fileAccessQueue_(std::make_unique<SerialQueue>(
          KivDirectoryUtility::bundleIdentifier() + QStringLiteral(".iCloud.conflictResolver.fileAccessOperationQueue"))) {
    setObjectName(QStringLiteral("MVDocumentConflictResolutionController"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Resolve Conflict"));
    tableHeaderLabel_ = new QLabel(headerTextForURL(fileURL), this);
    tableHeaderLabel_->setWordWrap(true);
    table_ = new QListWidget(this);
    table_->setSelectionMode(QAbstractItemView::MultiSelection);
    connect(table_, &QListWidget::itemSelectionChanged, this, [this] { updateSelectionState(); });
    messageLabel_ = new QLabel(this);
    messageLabel_->setWordWrap(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    keepButton_ = new QPushButton(keepButtonTitleForSelectionCount(0), this);
    keepButton_->setDefault(true);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(keepButton_, &QPushButton::clicked, this, [this] { keep(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(keepButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableHeaderLabel_);
    layout->addWidget(table_);
    layout->addWidget(messageLabel_);
    layout->addLayout(buttons);
    resize(480, 360);
    updateSelectionState();
}

MVDocumentConflictResolutionController::~MVDocumentConflictResolutionController() {
    fileAccessQueue_->cancelAllOperations();
}

MVDocumentConflictResolutionController* MVDocumentConflictResolutionController::present(const QUrl& fileURL,
                                                                                        QWidget* presenting,
                                                                                        Completion completion) {
    if (shownResolver()) return nullptr;
    if (!fileURL.isLocalFile()) {
        if (completion) completion(false, Error());
        return nullptr;
    }
    auto* resolver = new MVDocumentConflictResolutionController(fileURL, presenting);
    // Deletion on close is set here and not in the constructor, so a resolver built directly does
    // not delete itself.
    resolver->setAttribute(Qt::WA_DeleteOnClose);
    resolver->setCompletion(std::move(completion));
    shownResolver() = resolver;
    resolver->show();
    return resolver;
}

MVDocumentConflictResolutionController* MVDocumentConflictResolutionController::presented() { return shownResolver(); }

QString MVDocumentConflictResolutionController::keepButtonTitleForSelectionCount(int count) {
    if (count == 0) return QStringLiteral("Keep");
    if (count == 2) return QStringLiteral("Keep Both");
    return QStringLiteral("Keep %1").arg(count);
}

QString MVDocumentConflictResolutionController::headerTextForURL(const QUrl& url) {
    return QStringLiteral("Modifications of \"%1\" aren't in sync. Choose which documents to keep.").arg(filename(url));
}

void MVDocumentConflictResolutionController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The versions are read at each show rather than at construction.
    reloadUnresolvedConflictingVersions();
}

void MVDocumentConflictResolutionController::reloadUnresolvedConflictingVersions() {
    conflictingVersions_ = FileVersion::unresolvedConflictVersionsOfItemAtURL(fileURL_);
    if (const std::optional<FileVersion> current = FileVersion::currentVersionOfItemAtURL(fileURL_))
        conflictingVersions_.append(*current);
    // The sort is stable: with equal dates, conflict versions stay ahead of the current one, which
    // was appended last.
    std::stable_sort(conflictingVersions_.begin(), conflictingVersions_.end(),
                     [](const FileVersion& a, const FileVersion& b) { return b.modificationDate < a.modificationDate; });
    table_->clear();
    for (const FileVersion& version : conflictingVersions_) {
        // The two-argument `arg` fills both places in one pass, so a "%2" inside the computer's
        // name is not taken for a place marker. The item appends itself to the table, which gives
        // row n the version at index n.
        auto* row = new QListWidgetItem(
            QStringLiteral("Modified on %1\n%2")
                .arg(version.localizedNameOfSavingComputer(),
                     QLocale().toString(version.modificationDate.toLocalTime(), QLocale::ShortFormat)),
            table_);
        row->setData(Qt::UserRole, version.current);
    }
    // The rebuilt rows start unselected, so this turns the button back to "Keep" and disables it.
    updateSelectionState();
}

void MVDocumentConflictResolutionController::updateSelectionState() {
    int selected = 0;
    for (int row = 0; row < table_->count(); ++row) {
        QListWidgetItem* item = table_->item(row);
        // The tick mirrors the selection, which is what `keep` reads. Setting it leaves the
        // selection alone, so the signal does not lead back here.
        item->setCheckState(item->isSelected() ? Qt::Checked : Qt::Unchecked);
        if (item->isSelected()) ++selected;
    }
    keepButton_->setText(keepButtonTitleForSelectionCount(selected));
    keepButton_->setEnabled(selected > 0 && !resolving_);
}

void MVDocumentConflictResolutionController::keep() {
    QList<FileVersion> kept;
    for (int row = 0; row < table_->count() && row < conflictingVersions_.size(); ++row)
        if (table_->item(row)->isSelected()) kept.append(conflictingVersions_[row]);
    if (kept.isEmpty() || resolving_) return;
    // Set before `updateSelectionState`, which reads it to disable the button while the work runs.
    resolving_ = true;
    messageLabel_->clear();
    table_->setEnabled(false);
    updateSelectionState();
    const QPointer<MVDocumentConflictResolutionController> self(this);
    const QUrl url = fileURL_;
    fileAccessQueue_->async([self, url, kept](const SerialQueue::CancelQuery& isCancelled) {
        // Cancellation is checked before the files are touched and not again, so a resolution that
        // has begun runs through.
        if (isCancelled()) return;
        bool replaced = false;
        const Error error = resolveConflict(url, kept, &replaced);
        dispatchAsyncMain([self, url, replaced, error] {
            // The open document reads the version that became its file.
            if (replaced) {
                // This runs before the dialog is checked and whatever the error: the file may have
                // been replaced although a later copy failed or the dialog has gone.
                if (const std::shared_ptr<MVDocument> open =
                        MVDocumentController::sharedDocumentController()->documentForURL(url))
                    open->revertToContentsOfURL(url, nullptr);
            }
            if (self) self->resolveFinished(error);
        });
    });
}

void MVDocumentConflictResolutionController::resolveFinished(const Error& error) {
    // Cleared on both outcomes. After a failure the user can choose again, and
    // `updateSelectionState` would keep the button disabled if this were still set.
    resolving_ = false;
    table_->setEnabled(true);
    if (error) {
        reloadUnresolvedConflictingVersions();
        messageLabel_->setText(QStringLiteral("The conflict could not be resolved: %1 Every version was kept.")
                                   .arg(error.localizedDescription()));
        return;
    }
    finish(true, Error());
}

void MVDocumentConflictResolutionController::cancel() {
    fileAccessQueue_->cancelAllOperations();
    finish(false, Error());
}

void MVDocumentConflictResolutionController::reject() { cancel(); }

void MVDocumentConflictResolutionController::finish(bool resolved, const Error& error) {
    // Moving the completion out first means a second `finish` has none left to call, and the call
    // below does not depend on the dialog's members. The shown slot is also emptied before that
    // call, so the completion can present another resolver.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (shownResolver() == this) shownResolver() = nullptr;
    if (resolved) {
        QDialog::accept();
    } else {
        // The base class must be named: the override of `reject` calls `cancel`, which would come
        // back here without end.
        QDialog::reject();
    }
    if (completion) completion(resolved, error);
}
