/*
 * Runs a dialog that lists a file's versions, puts an earlier one in its place or removes the
 * others. The first show starts loadVersions(), which splits the list into currentVersion_ and
 * fileVersions_ and rebuilds the table from them. restore() and remove() move state_ away from
 * Browsing, which locks the table and both actions, then hand the file work to fileAccessQueue_
 * and come back to the widgets through dispatchAsyncMain(). Closing by button or key ends in
 * finish(), which reports to the completion. Queued work can outlive the dialog, so it holds a
 * QPointer and copies of what it needs.
 */
#include "app/browser/MVDocumentVersionBrowserController.h"

#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentPackage.h"
#include "app/documents/MVDocumentVersions.h"
#include "foundation/KivDirectoryUtility.h"
#include "foundation/MVCoordinatedFileManager.h"
#include "foundation/NSFileVersionAdditions.h"
#include "platform/Dispatch.h"
#include "platform/FileVersionThinning.h"
#include "platform/SerialQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

const QString MVDocumentVersionBrowserController::CurrentVersionTitle = QStringLiteral("Current Version");
const QString MVDocumentVersionBrowserController::PreviousVersionsTitle = QStringLiteral("Previous Versions");

namespace {

// Role under which a row keeps its version's URL; rowForVersion() finds the row again by it.
constexpr int VersionRole = Qt::UserRole + 1;
constexpr int ThumbnailSide = 64;

QString dateText(const QDateTime& date) {
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

// The picture a version shows: its own thumbnail, the package's for the current version.
QIcon thumbnailOf(const FileVersion& version, const QIcon& fallback) {
    QString picture = version.hasThumbnail() ? version.thumbnailURL.toLocalFile() : QString();
    // A current version that is a folder takes the picture stored inside it, even if it has a
    // thumbnail URL of its own.
    if (version.current && QFileInfo(version.url.toLocalFile()).isDir())
        picture = QDir(version.url.toLocalFile())
                      .filePath(MVDocumentPackage::QuickLookDirectoryName + QLatin1Char('/') +
                                MVDocumentPackage::ThumbnailFileName);
    // An empty path and an unreadable picture both give a null pixmap, so the fallback covers a
    // version without a thumbnail and one that fails to load.
    const QPixmap pixmap(picture);
    return pixmap.isNull() ? fallback : QIcon(pixmap);
}

}  // namespace

MVDocumentVersionBrowserController::MVDocumentVersionBrowserController(const QUrl& fileURL,
                                                                       const std::shared_ptr<MVDocument>& document,
                                                                       QWidget* parent)
    : QDialog(parent),
      fileURL_(fileURL),
      document_(document),
      fileAccessQueue_(std::make_unique<SerialQueue>(KivDirectoryUtility::bundleIdentifier() +
                                                     QStringLiteral(".iCloud.versionBrowser.fileAccessOperationQueue"))) {
    setObjectName(QStringLiteral("MVDocumentVersionBrowserController"));
    setWindowModality(Qt::WindowModal);
    defaultThumbnail_ = style()->standardIcon(QStyle::SP_FileIcon);

    table_ = new QTreeWidget(this);
    table_->setHeaderHidden(true);
    table_->setColumnCount(2);
    table_->setRootIsDecorated(false);
    // The user cannot fold the sections; reloadTable() opens them from code, which this setting
    // does not prevent.
    table_->setItemsExpandable(false);
    table_->setIconSize(QSize(ThumbnailSide, ThumbnailSide));
    table_->setSelectionMode(QAbstractItemView::MultiSelection);
    table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    connect(table_, &QTreeWidget::itemSelectionChanged, this, [this] { updateSelectionState(); });

    messageLabel_ = new QLabel(this);
    messageLabel_->setWordWrap(true);
    keptLabel_ = new QLabel(this);
    keptLabel_->setObjectName(QStringLiteral("keptVersionsLabel"));
    keptLabel_->setWordWrap(true);
    doneButton_ = new QPushButton(QStringLiteral("Done"), this);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    removeButton_ = new QPushButton(QStringLiteral("Remove Other Versions"), this);
    restoreButton_ = new QPushButton(QStringLiteral("Restore"), this);
    restoreButton_->setDefault(true);
    connect(doneButton_, &QPushButton::clicked, this, [this] { done(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { remove(); });
    connect(restoreButton_, &QPushButton::clicked, this, [this] { restore(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(doneButton_);
    buttons->addWidget(cancelButton_);
    buttons->addStretch();
    buttons->addWidget(removeButton_);
    buttons->addWidget(restoreButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(keptLabel_);
    layout->addWidget(messageLabel_);
    layout->addLayout(buttons);
    resize(520, 480);
    // Comes last because it touches the table and all four buttons. Nothing is loaded yet, so
    // Remove and Restore both start disabled.
    updateState(Browsing);
}

// Drops the operations that have not started. One already past its isCancelled() check may still
// finish, and its main-queue step then sees through the QPointer that the dialog is gone.
MVDocumentVersionBrowserController::~MVDocumentVersionBrowserController() { fileAccessQueue_->cancelAllOperations(); }

MVDocumentVersionBrowserController* MVDocumentVersionBrowserController::present(const QUrl& fileURL,
                                                                                QWidget* presenting,
                                                                                Completion completion) {
    if (!fileURL.isLocalFile()) {
        if (completion) completion(false, Error());
        return nullptr;
    }
    auto* browser = new MVDocumentVersionBrowserController(
        fileURL, MVDocumentController::sharedDocumentController()->documentForURL(fileURL), presenting);
    browser->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), which does not wait for the dialog to close: this function returns while
    // the dialog is open, and the outcome arrives only through the completion.
    browser->setCompletion(std::move(completion));
    browser->show();
    return browser;
}

QString MVDocumentVersionBrowserController::titleForState(unsigned state) {
    switch (state) {
        case Browsing: return QStringLiteral("Version History");
        case Restoring: return QStringLiteral("Restoring...");
        case Removing: return QStringLiteral("Removing...");
        default: break;
    }
    throw std::invalid_argument(
        QStringLiteral("Unsupported enumeration value: %1 (in -titleForState:)").arg(state).toStdString());
}

void MVDocumentVersionBrowserController::updateState(unsigned state) {
    // The title is looked up first, so an unsupported state throws before state_ or any button has
    // changed.
    setWindowTitle(titleForState(state));
    state_ = state;
    const bool browsing = state == Browsing;
    table_->setEnabled(browsing);
    // Depends on the loaded list as well as the state, so loadVersions() calls this method again
    // after each read.
    removeButton_->setEnabled(browsing && !fileVersions_.isEmpty());
    doneButton_->setVisible(browsing);
    cancelButton_->setVisible(!browsing);
    updateSelectionState();
}

// Runs on a selection change and at the end of updateState(), because Restore needs both the
// Browsing state and a selected row.
void MVDocumentVersionBrowserController::updateSelectionState() {
    restoreButton_->setEnabled(state_ == Browsing && !selectedFileVersions().isEmpty());
}

void MVDocumentVersionBrowserController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again gets another show event; the flag keeps it from
    // starting a second read.
    if (loadRequested_) return;
    loadRequested_ = true;
    loadVersions();
}

void MVDocumentVersionBrowserController::loadVersions(std::function<void()> then) {
    const QPointer<MVDocumentVersionBrowserController> self(this);
    getVersionsOfItemAtURL(fileURL_, [self, then = std::move(then)](const QList<FileVersion>& versions, const Error&) {
        // The dialog may have been deleted while the versions were being read.
        if (!self) return;
        // Both results are emptied first, so a list without a current version leaves none behind
        // from the previous read.
        self->currentVersion_.reset();
        self->fileVersions_.clear();
        for (const FileVersion& version : versions) {
            if (version.current) {
                self->currentVersion_ = version;
            } else {
                self->fileVersions_.append(version);
            }
        }
        self->versionsLoaded_ = true;
        self->reloadTable();
        // Sets the same state again to work out the Remove button from the new list. During a
        // removal the state stays Removing here, and only the `then` callback returns it to
        // Browsing.
        self->updateState(self->state_);
        if (then) then();
    });
}

void MVDocumentVersionBrowserController::reloadTable() {
    table_->clear();
    if (!versionsLoaded_) return;
    const auto addSection = [this](const QString& title, const QList<FileVersion>& versions) {
        auto* section = new QTreeWidgetItem(table_, {title});
        section->setFlags(Qt::ItemIsEnabled);
        QFont font = section->font(0);
        font.setBold(true);
        section->setFont(0, font);
        // Rows follow the order of the list; selectedFileVersions() relies on child n of the
        // second section being fileVersions_[n].
        for (const FileVersion& version : versions) {
            auto* row = new QTreeWidgetItem(section, {version.localizedName(), dateText(version.modificationDate)});
            row->setIcon(0, thumbnailOf(version, defaultThumbnail_));
            row->setData(0, VersionRole, version.url);
            // The current version stays readable but cannot be selected, so it never counts as a
            // version to restore.
            row->setFlags(version.current ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        section->setExpanded(true);
    };
    addSection(CurrentVersionTitle, currentVersion_ ? QList<FileVersion>{*currentVersion_} : QList<FileVersion>{});
    // The current section is added even when empty, so the earlier versions, if there are any, are
    // always top-level item 1.
    if (!fileVersions_.isEmpty()) addSection(PreviousVersionsTitle, fileVersions_);
    table_->resizeColumnToContents(1);
    qint64 bytes = 0;
    for (const FileVersion& version : fileVersions_) bytes += FileVersionThinning::sizeOfVersion(version);
    keptLabel_->setText(
        QStringLiteral("Each save keeps the version it replaces: every one of the last hour, then one an hour for a "
                       "day, one a day for 30 days and one a week before that, together at most four times the "
                       "document's size (the oldest go first). Kept now: %1 (%2).")
            .arg(fileVersions_.size() == 1 ? QStringLiteral("1 earlier version")
                                           : QStringLiteral("%1 earlier versions").arg(fileVersions_.size()),
                 QLocale().formattedDataSize(bytes)));
}

QList<FileVersion> MVDocumentVersionBrowserController::selectedFileVersions() const {
    QList<FileVersion> selected;
    // With fewer than two sections there are no earlier versions to select. This also covers the
    // call from the constructor, when the table is still empty.
    if (table_->topLevelItemCount() < 2) return selected;
    const QTreeWidgetItem* section = table_->topLevelItem(1);
    for (int row = 0; row < section->childCount() && row < fileVersions_.size(); ++row)
        if (section->child(row)->isSelected()) selected.append(fileVersions_[row]);
    return selected;
}

QTreeWidgetItem* MVDocumentVersionBrowserController::rowForVersion(const FileVersion& version) const {
    for (int section = 0; section < table_->topLevelItemCount(); ++section) {
        QTreeWidgetItem* item = table_->topLevelItem(section);
        for (int row = 0; row < item->childCount(); ++row)
            if (item->child(row)->data(0, VersionRole).toUrl() == version.url) return item->child(row);
    }
    return nullptr;
}

void MVDocumentVersionBrowserController::restore() {
    const QList<FileVersion> selected = selectedFileVersions();
    // The state is checked here as well as on the button, so a direct call during a running
    // operation does not queue a second one.
    if (state_ != Browsing || selected.isEmpty()) return;
    // Several rows can be selected, but only the topmost counts: with the second and fourth
    // earlier versions selected, the second is restored.
    const FileVersion version = selected.first();
    messageLabel_->clear();
    // The progress text overwrites the row's date; after a failure restoreFinished() rebuilds the
    // table, which brings the date back.
    if (QTreeWidgetItem* row = rowForVersion(version)) row->setText(1, titleForState(Restoring));
    updateState(Restoring);
    const QPointer<MVDocumentVersionBrowserController> self(this);
    const QUrl url = fileURL_;
    const std::weak_ptr<MVDocument> document = document_;
    fileAccessQueue_->async([self, version, url, document](const SerialQueue::CancelQuery& isCancelled) {
        // Asked once, before the file is touched. A cancel that comes later does not interrupt the
        // replacement.
        if (isCancelled()) return;
        Error error;
        const bool restored = MVDocumentVersions::replaceItemWithVersion(version, url, &error);
        // Widgets and the document are used on the main queue only, so the job passes on its
        // result and `self` is not dereferenced before this point.
        dispatchAsyncMain([self, restored, error, url, document] {
            if (self) return self->restoreFinished(restored, error);
            // Cancelled while the file was replaced: the open document still follows its file.
            if (const std::shared_ptr<MVDocument> open = document.lock(); open && restored)
                open->revertToContentsOfURL(url, nullptr);
        });
    });
}

void MVDocumentVersionBrowserController::restoreFinished(bool restored, const Error& error) {
    if (!restored) {
        updateState(Browsing);
        // The rebuilt rows carry no selection, so a version has to be picked again before another
        // try.
        reloadTable();
        messageLabel_->setText(QStringLiteral("The version could not be restored: %1").arg(error.localizedDescription()));
        return;
    }
    // The open document is told to revert before the dialog closes and the completion reports
    // success. The weak reference is empty if no document was open or it has been closed since.
    if (const std::shared_ptr<MVDocument> open = document_.lock()) open->revertToContentsOfURL(fileURL_, nullptr);
    updateState(Browsing);
    finish(true, Error());
}

void MVDocumentVersionBrowserController::remove() {
    if (state_ != Browsing) return;
    messageLabel_->clear();
    updateState(Removing);
    const QPointer<MVDocumentVersionBrowserController> self(this);
    const QUrl url = fileURL_;
    fileAccessQueue_->async([self, url](const SerialQueue::CancelQuery& isCancelled) {
        if (isCancelled()) return;
        const Error error = MVCoordinatedFileManager::coordinateNow({url}, true, [&url] {
            Error removal;
            (void)FileVersion::removeOtherVersionsOfItemAtURL(url, &removal);
            return removal;
        });
        dispatchAsyncMain([self, error] {
            if (!self) return;
            // The list is read again whether or not the removal worked, so the table shows what is
            // really there. Browsing returns, and the failure text appears, only after that read.
            self->loadVersions([self, error] {
                if (!self) return;
                self->updateState(Browsing);
                if (error)
                    self->messageLabel_->setText(
                        QStringLiteral("The other versions could not be removed: %1").arg(error.localizedDescription()));
            });
        });
    });
}

void MVDocumentVersionBrowserController::done() { finish(false, Error()); }

void MVDocumentVersionBrowserController::cancel() {
    // Work that has not begun is dropped and the completion hears false. If a replacement is
    // already running, the last step queued by restore() reverts the open document once this
    // dialog is gone.
    fileAccessQueue_->cancelAllOperations();
    done();
}

// Escape and the window's close button arrive here through QDialog; they act like whichever of
// Done and Cancel is visible.
void MVDocumentVersionBrowserController::reject() {
    if (state_ == Browsing) {
        done();
    } else {
        cancel();
    }
}

void MVDocumentVersionBrowserController::finish(bool restored, const Error& error) {
    // Moved out and cleared before anything else, so a second finish() finds no completion to
    // call, and the call below uses a local rather than a member.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (restored) {
        QDialog::accept();
    } else {
        // The qualified call is needed: a plain reject() would enter the override above, which
        // leads back to finish() without end.
        QDialog::reject();
    }
    if (completion) completion(restored, error);
}
