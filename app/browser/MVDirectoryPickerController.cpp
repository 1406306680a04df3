/*
 * Shows the provider's folders as an indented list in a window-modal dialog and passes the user's
 * choice to the delegate. present() fills the dialog from the directory, the selected items and
 * the provider, so these must be set beforehand. Rows and directoryTree_ share one order, which is
 * how a click finds its URL. A pick or a press of Cancel goes through dismissThen(), which hides
 * the dialog first and tells the delegate later from the main queue. Provider and delegate are
 * held weakly: without the first the list is empty, without the second nobody is told.
 */
#include "app/browser/MVDirectoryPickerController.h"

#include "app/browser/MVDirectoryBrowserContents.h"
#include "app/browser/MVDirectoryPickerControllerCell.h"
#include "app/browser/MVDirectoryPickerControllerDelegate.h"
#include "app/browser/MVDirectoryTreeProvider.h"
#include "platform/MainQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Empty parts are skipped, so leading and trailing slashes do not add to the depth.
QStringList components(const QUrl& url) {
    return QDir::cleanPath(MVDirectoryBrowserContents::filePath(url)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

MVDirectoryPickerController::MVDirectoryPickerController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MVDirectoryPickerController"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    resize(420, 480);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Push buttons in a dialog are auto-default, so without this the Enter key could trigger
    // Cancel.
    cancelButton_->setAutoDefault(false);
    bar->addWidget(cancelButton_);
    bar->addStretch(1);
    layout->addLayout(bar);
    promptLabel_ = new QLabel(this);
    promptLabel_->setObjectName(QStringLiteral("prompt"));
    promptLabel_->setStyleSheet(QStringLiteral("color: rgb(204, 204, 204);"));
    layout->addWidget(promptLabel_);
    tableView_ = new QListWidget(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setItemDelegate(new MVDirectoryPickerControllerCell(tableView_));
    layout->addWidget(tableView_, 1);
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(); });
    connect(tableView_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = tableView_->row(item);
        if (row >= 0 && row < directoryTree_.size()) pickDirectoryAtURL(directoryTree_.at(row));
    });
}

MVDirectoryPickerController::~MVDirectoryPickerController() = default;

void MVDirectoryPickerController::setSelectedItems(const QList<QUrl>& urls) {
    selectedItems_.clear();
    // Duplicates are dropped and the first occurrence keeps its place, so the prompt counts
    // distinct items and none is handed on twice.
    for (const QUrl& url : urls)
        if (!selectedItems_.contains(url)) selectedItems_.append(url);
}

void MVDirectoryPickerController::present() {
    viewDidLoad();
    // open() returns at once; the outcome arrives only through the delegate.
    open();
}

void MVDirectoryPickerController::viewDidLoad() {
    setWindowTitle(QFileInfo(MVDirectoryBrowserContents::filePath(directoryURL_)).fileName());
    const QString prompt = promptForSelection(selectedItems_.size());
    promptLabel_->setText(prompt);
    // Without selected items the prompt is empty, and the hidden label takes no room in the
    // layout.
    promptLabel_->setVisible(!prompt.isEmpty());
    const auto provider = provider_.lock();
    directoryTree_ = provider ? provider->getDirectoryTree() : QList<QUrl>();
    // Clearing first keeps the rows matched to the new tree if the dialog is filled again.
    tableView_->clear();
    for (const QUrl& url : directoryTree_) {
        auto* item = new QListWidgetItem(QFileInfo(MVDirectoryBrowserContents::filePath(url)).fileName(), tableView_);
        item->setData(MVDirectoryPickerControllerCell::IndentationLevelRole, calculateIndentationLevelForDirectory(url));
        item->setToolTip(MVDirectoryBrowserContents::filePath(url));
    }
}

QString MVDirectoryPickerController::promptForSelection(qsizetype count) {
    if (count <= 0) return {};
    return count == 1 ? QStringLiteral("Choose location to add this item to.")
                      : QStringLiteral("Choose location to add these items to.");
}

int MVDirectoryPickerController::calculateIndentationLevelForDirectory(const QUrl& url) const {
    // With "/docs/Stack" as the directory, "/docs/Stack/A/B" has four components against two and
    // is indented by 2; the directory itself gets 0.
    return static_cast<int>(components(url).size() - components(directoryURL_).size());
}

void MVDirectoryPickerController::pickDirectoryAtURL(const QUrl& url) {
    // The URL is captured by value because the call runs later than the click that supplied it.
    dismissThen([url](MVDirectoryPickerController& picker) {
        if (const auto delegate = picker.delegate_.lock()) delegate->directoryPickerDidPickDirectoryAtURL(picker, url);
    });
}

void MVDirectoryPickerController::cancel() {
    dismissThen([](MVDirectoryPickerController& picker) {
        if (const auto delegate = picker.delegate_.lock()) delegate->directoryPickerWasCancelled(picker);
    });
}

void MVDirectoryPickerController::dismissThen(std::function<void(MVDirectoryPickerController&)> told) {
    // The delegate hears of one outcome only; a second click before the queued call runs is
    // ignored.
    if (dismissing_) return;
    dismissing_ = true;
    // Hidden now, deleted after the delegate heard of it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    hide();
    const QPointer<MVDirectoryPickerController> self = this;
    // Queued so that the click handler has returned before the delegate acts. The guarded pointer
    // covers a picker that its owner deletes in the meantime.
    MainQueue::shared().async([self, told = std::move(told)] {
        if (!self) return;
        told(*self);
        // Checked again because the delegate's call may itself have led to the picker's deletion.
        if (self) self->deleteLater();
    });
}
