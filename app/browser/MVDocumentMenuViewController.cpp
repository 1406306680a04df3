/*
 * Shows the open documents as a list in which the user switches between, renames and closes them.
 * The document controller's list is the source: rows store no document, a row number is looked up
 * in that list when needed, and `reloadData` rebuilds the cells from it. Switching and closing
 * finish in callbacks, which hold guarded or weak pointers to the widgets because these may be
 * gone by then. `selectionAllowed_` holds back clicks and the context menu while
 * `closeDocumentForRow` waits for its result, and `editing_` is the mode passed on to the cells.
 * Notifications refresh the list between show and hide.
 */
#include "app/browser/MVDocumentMenuViewController.h"

#include "app/browser/MVDocumentMenuViewControllerCell.h"
#include "app/controls/MVTextField.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentFileController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVDocumentInterface.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/NSURLFilename.h"
#include "platform/NotificationCenter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fetched anew at each use; callers allow for null.
std::shared_ptr<MVDocumentController> documentController() {
    return MVDocumentController::sharedDocumentController();
}

QString localizedName(const std::shared_ptr<MVDocument>& document) {
    return document ? filename(document->fileURL()) : QString();
}

}  // namespace

MVDocumentMenuViewController::MVDocumentMenuViewController(MVAppController* app,
                                                           std::shared_ptr<MVDocumentFileController> fileController,
                                                           QWidget* parent)
    : QWidget(parent), app_(app), fileController_(std::move(fileController)) {
    setObjectName(QStringLiteral("MVDocumentMenuViewController"));
    setAutoFillBackground(true);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    barLayout->addStretch(1);
    editButton_ = new QToolButton(bar);
    editButton_->setObjectName(QStringLiteral("editButtonItem"));
    editButton_->setText(QStringLiteral("Edit"));
    barLayout->addWidget(editButton_);
    layout->addWidget(bar);

    table_ = new QListWidget(this);
    table_->setObjectName(QStringLiteral("documentsTable"));
    // The table's own selection is off. Clicks arrive through `itemClicked`, and the active
    // document is marked by its cell's accessory instead.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(table_, 1);

    toolbar_ = new QWidget(this);
    auto* toolbarLayout = new QHBoxLayout(toolbar_);
    toolbarLayout->setContentsMargins(8, 4, 8, 4);
    closeAllButton_ = new QToolButton(toolbar_);
    closeAllButton_->setObjectName(QStringLiteral("closeAllButton"));
    closeAllButton_->setText(QStringLiteral("Close All..."));
    toolbarLayout->addWidget(closeAllButton_);
    toolbarLayout->addStretch(1);
    toolbar_->hide();
    layout->addWidget(toolbar_);

    connect(editButton_, &QToolButton::clicked, this, [this] { editButtonTapped(); });
    connect(closeAllButton_, &QToolButton::clicked, this, [this] { closeAllTapped(); });
    connect(table_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Clicks are ignored in edit mode and while a close is pending. The context menu below
        // tests the pending close alone, so it also opens in edit mode.
        if (!editing_ && selectionAllowed_) selectDocumentForRow(table_->row(item));
    });
    connect(table_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QListWidgetItem* item = table_->itemAt(position);
        if (!item || !selectionAllowed_) return;
        // The requested position is relative to the viewport, not to the table's frame, so the
        // viewport must do the mapping.
        if (QMenu* menu = contextMenuForRow(table_->row(item))) menu->popup(table_->viewport()->mapToGlobal(position));
    });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive && isVisible()) dismissPopover();
        });
    }
    reloadData();
    applyNavigationItemAppearance();
}

MVDocumentMenuViewController::~MVDocumentMenuViewController() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MVDocumentMenuViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const auto center = NotificationCenter::defaultCenter();
    // Removing first keeps a second show without a hide in between from registering the same
    // observers twice.
    center->removeObserver(this);
    for (const QString& name :
         {MVDocumentInterface::DidBecomeActiveNotification, MVDocumentInterface::DidLoadKivImageNotification}) {
        center->addObserver(this, name, nullptr, [this](const Notification&) { reloadDataIfNecessary(); },
                            std::weak_ptr<const void>(alive_));
    }
    reloadData();
    applyNavigationItemAppearance();
}

void MVDocumentMenuViewController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    NotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<MVDocument> MVDocumentMenuViewController::documentAtRow(int row) const {
    const auto controller = documentController();
    if (!controller || row < 0) return nullptr;
    const auto& documents = controller->mvDocuments();
    // The row is an index into the controller's present list, so it names the right document as
    // long as the table and that list agree. A row past the end gives null, which callers treat as
    // nothing to do.
    return static_cast<std::size_t>(row) < documents.size() ? documents[static_cast<std::size_t>(row)] : nullptr;
}

MVDocumentMenuViewControllerCell* MVDocumentMenuViewController::cellForRow(int row) const {
    QListWidgetItem* item = table_->item(row);
    // The cast relies on `reloadData`, which sets cells of this type as the item widgets.
    return item ? static_cast<MVDocumentMenuViewControllerCell*>(table_->itemWidget(item)) : nullptr;
}

void MVDocumentMenuViewController::fillCell(MVDocumentMenuViewControllerCell* cell, int row) const {
    const auto document = documentAtRow(row);
    if (!cell || !document) return;
    cell->setTextForTitle(localizedName(document));
    cell->setPreviewImage(document->thumbnailOfSize(CGSize{40, 40}));
    const auto controller = documentController();
    cell->setAccessoryChecked(controller && controller->activeMVDocument() == document);
    // A cell built while editing is on has to take up the mode here, since `setEditing` reached
    // just the cells that existed when it ran.
    cell->updateTitleWithEditingMode(editing_);
}

void MVDocumentMenuViewController::reloadData() {
    table_->clear();
    const auto controller = documentController();
    const int count = controller ? static_cast<int>(controller->mvDocuments().size()) : 0;
    for (int row = 0; row < count; ++row) {
        auto* item = new QListWidgetItem(table_);
        auto* cell = new MVDocumentMenuViewControllerCell(table_);
        fillCell(cell, row);
        item->setSizeHint(QSize(0, 52));
        table_->setItemWidget(item, cell);
        // The row is searched for when editing ends instead of being captured, so the handler does
        // not depend on an old number. A cell that is no longer in the table matches no row, and
        // nothing is renamed.
        connect(cell->editTitle(), &QLineEdit::editingFinished, this, [this, cell] {
            for (int r = 0; r < table_->count(); ++r)
                if (cellForRow(r) == cell) return textFieldDidEndEditing(r);
        });
    }
}

void MVDocumentMenuViewController::reloadDataIfNecessary() {
    // Fewer documents than rows: a close is removing its row itself.
    const auto controller = documentController();
    const int count = controller ? static_cast<int>(controller->mvDocuments().size()) : 0;
    // With 3 rows and 2 documents the table is left alone, so a row showing its close in progress
    // is not rebuilt under it. With 3 or 4 documents it is rebuilt, which also picks up a new
    // active document or thumbnail.
    if (count >= table_->count()) reloadData();
}

void MVDocumentMenuViewController::applyNavigationItemAppearance() {
    const auto controller = documentController();
    editButton_->setVisible(controller && !controller->mvDocuments().empty());
}

void MVDocumentMenuViewController::dismissPopover() {
    // Without an app controller the widget hides itself, which also ends its notifications through
    // `hideEvent`.
    if (app_) app_->dismissPopover(this, {});
    else hide();
}

void MVDocumentMenuViewController::setEditing(bool editing) {
    editing_ = editing;
    editButton_->setText(editing ? QStringLiteral("Done") : QStringLiteral("Edit"));
    toolbar_->setVisible(editing);
    for (int row = 0; row < table_->count(); ++row)
        if (MVDocumentMenuViewControllerCell* cell = cellForRow(row)) cell->updateTitleWithEditingMode(editing);
}

void MVDocumentMenuViewController::editButtonTapped() {
    setEditing(!editing_);
}

void MVDocumentMenuViewController::setSelectionAllowed(bool allowed) {
    selectionAllowed_ = allowed;
}

void MVDocumentMenuViewController::selectDocumentForRow(int row) {
    const auto controller = documentController();
    const auto document = documentAtRow(row);
    // Choosing the document that is already active changes nothing and leaves the list open.
    if (!controller || !document || controller->activeMVDocument() == document) return;
    for (int r = 0; r < table_->count(); ++r)
        if (MVDocumentMenuViewControllerCell* cell = cellForRow(r)) cell->setAccessoryChecked(r == row);
    dismissPopover();
    const QPointer<MVAppController> app = app_;
    const std::weak_ptr<MVDocument> weak = document;
    // The switch waits for the autosave callback and goes ahead whatever its result. The list has
    // been dismissed by then, so the callback captures no `this`, and the weak pointer does not
    // keep a document alive that is closed meanwhile.
    controller->autosaveActiveDocumentIfNecessary([app, weak](bool) {
        const auto chosen = weak.lock();
        const auto documents = documentController();
        if (!chosen || !documents) return;
        const auto& list = documents->mvDocuments();
        // The index is found again because the list may have changed during the save: a document
        // picked at index 2 sits at index 1 if the first one was closed.
        const auto found = std::find(list.begin(), list.end(), chosen);
        if (found == list.end()) return;
        const auto shown = documents->selectDocumentAtIndex(static_cast<std::size_t>(found - list.begin()));
        if (app && shown) app->showDocument(shown);
    });
}

void MVDocumentMenuViewController::showActiveDocument() {
    const auto controller = documentController();
    const auto active = controller ? controller->activeMVDocument() : nullptr;
    // Testing `active` first matters: with no active document, a row whose lookup gives null would
    // otherwise compare equal and be checked.
    for (int row = 0; row < table_->count(); ++row)
        if (MVDocumentMenuViewControllerCell* cell = cellForRow(row))
            cell->setAccessoryChecked(active && documentAtRow(row) == active);
    if (app_ && active) app_->showDocument(active);
}

QMenu* MVDocumentMenuViewController::contextMenuForRow(int row) {
    if (!documentAtRow(row)) return nullptr;
    auto* menu = new QMenu(this);
    // The menu is opened with `popup`, which returns at once, so it has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Close"), this, [this, row] { closeDocumentForRow(row); });
    menu->addAction(QStringLiteral("Close (without saving)"), this, [this, row] { closeDocumentWithoutSavingForRow(row); });
    return menu;
}

void MVDocumentMenuViewController::closeDocumentForRow(int row) {
    const auto document = documentAtRow(row);
    if (!document) return setEditing(false);
    if (MVDocumentMenuViewControllerCell* cell = cellForRow(row)) cell->activityIndicator()->show();
    // Clicks and context menus stay blocked until the completion handler allows them again, so
    // another row cannot be picked while this close is pending.
    setSelectionAllowed(false);
    setEditing(false);
    const auto controller = documentController();
    // Noted before the close, because afterwards the controller's active document may be a
    // different one or none.
    const bool wasActive = controller && controller->activeMVDocument() == document;
    const QPointer<MVDocumentMenuViewController> self = this;
    // The handler holds the document strongly, so that after a failed close the alert can still
    // read its last write error.
    document->closeWithCompletionHandler([self, document, wasActive](bool success) {
        if (!self) return;
        self->setSelectionAllowed(true);
        if (!success) {
            // The indicators of all rows are hidden, not just the one at `row`, as the table may
            // have been rebuilt since the close began.
            for (int r = 0; r < self->table_->count(); ++r)
                if (MVDocumentMenuViewControllerCell* cell = self->cellForRow(r)) cell->activityIndicator()->hide();
            return self->presentClosingErrorAlert(document);
        }
        self->reloadData();
        const auto documents = documentController();
        // Closing a background document leaves the shown one in place. Closing the active one
        // makes the app show whichever document the controller has made active.
        if (wasActive) {
            if (documents && !documents->mvDocuments().empty()) self->showActiveDocument();
            else self->setEditing(false);
        }
        self->applyNavigationItemAppearance();
    });
}

void MVDocumentMenuViewController::closeDocumentWithoutSavingForRow(int row) {
    const auto document = documentAtRow(row);
    if (!document) return;
    const auto controller = documentController();
    const bool wasActive = controller && controller->activeMVDocument() == document;
    const QPointer<MVDocumentMenuViewController> self = this;
    // Both ways of closing below share this ending: one calls it directly, the other from its
    // completion handler.
    const auto finish = [self, wasActive] {
        if (!self) return;
        self->reloadData();
        const auto documents = documentController();
        if (wasActive && documents && !documents->mvDocuments().empty()) self->showActiveDocument();
        self->applyNavigationItemAppearance();
    };
    // A document whose last save failed cannot close by saving: it leaves as it is.
    if (document->documentState() & Document::StateSavingError) {
        document->removeDocumentAndCleanUpAfterClosure();
        return finish();
    }
    // The result is not looked at: the rows are rebuilt from the controller's list, so a document
    // that is still there keeps its row.
    document->closeImmediatelyWithCompletionHandler([finish](bool) { finish(); });
}

void MVDocumentMenuViewController::presentClosingErrorAlert(const std::shared_ptr<MVDocument>& document) {
    if (!document) return;
    // An earlier alert is closed first, so that alerts from repeated failures do not pile up.
    if (closingErrorAlert_) closingErrorAlert_->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Document Error"),
                                  localizedFormattedMessage(document->lastWriteError()), QMessageBox::NoButton,
                                  window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* discard = alert->addButton(QStringLiteral("Close (without saving)"), QMessageBox::DestructiveRole);
    const QPointer<MVDocumentMenuViewController> self = this;
    // The alert may stay open for long, so it holds the document weakly; if the document has gone
    // by the time the button is clicked, just the list is refreshed.
    const std::weak_ptr<MVDocument> weak = document;
    connect(discard, &QPushButton::clicked, this, [self, weak] {
        if (const auto closing = weak.lock()) closing->removeDocumentAndCleanUpAfterClosure();
        if (self) {
            self->reloadData();
            self->applyNavigationItemAppearance();
        }
    });
    closingErrorAlert_ = alert;
    alert->open();
}

void MVDocumentMenuViewController::closeAllTapped() {
    const auto controller = documentController();
    const std::size_t count = controller ? controller->mvDocuments().size() : 0;
    // An in-place rename ends first.
    for (int row = 0; row < table_->count(); ++row)
        if (MVDocumentMenuViewControllerCell* cell = cellForRow(row)) cell->editTitle()->clearFocus();
    if (closeAllSheet_) closeAllSheet_->close();
    auto* sheet = new QMenu(this);
    sheet->setObjectName(QStringLiteral("closeAllSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->addAction(QStringLiteral("Cancel"));
    sheet->addAction(QStringLiteral("Close All"), this, [this] { closeAllOrOthers(false); });
    // With a single document there are no others to close, so the choice is left out.
    if (count > 1) sheet->addAction(QStringLiteral("Close Others"), this, [this] { closeAllOrOthers(true); });
    closeAllSheet_ = sheet;
    sheet->popup(closeAllButton_->mapToGlobal(QPoint(0, closeAllButton_->height())));
}

void MVDocumentMenuViewController::closeAllOrOthers(bool others) {
    const QPointer<MVDocumentMenuViewController> self = this;
    const QPointer<MVAppController> app = app_;
    // The steps run as a chain: `work` starts the closing, the controller calls `done` with the
    // result, and `done` has the progress alert hidden before `finish` updates the list. The app
    // pointer is captured apart from `self`, so the alert is hidden even when this widget has
    // gone.
    const auto done = [self, app](bool success) {
        const auto finish = [self, success] {
            if (!self) return;
            self->applyNavigationItemAppearance();
            // Edit mode ends before the reload, so the new cells are built in the normal mode.
            self->setEditing(false);
            self->reloadData();
            const auto documents = documentController();
            // After a successful "Close All" the list is empty and the popover goes. After "Close
            // Others", or when a failure left documents open, the active one is shown instead.
            if (success && (!documents || documents->mvDocuments().empty())) self->dismissPopover();
            else if (documents && !documents->mvDocuments().empty()) self->showActiveDocument();
        };
        if (app) app->hideProgressAlert(finish);
        else finish();
    };
    const auto work = [others, done] {
        const auto documents = documentController();
        if (!documents) return done(true);
        if (others) documents->closeOthers(done);
        else documents->closeAllDocuments(done);
    };
    // With an app controller, `work` is handed to the progress alert instead of being called here;
    // without one there is no alert, and the closing starts at once.
    if (!app_) return work();
    app_->showProgressAlertWithTitle(QStringLiteral("Closing documents..."), QString(), KivProgressAlertKind::Activity,
                                     {}, work);
}

void MVDocumentMenuViewController::textFieldDidEndEditing(int row) {
    MVDocumentMenuViewControllerCell* cell = cellForRow(row);
    const auto document = documentAtRow(row);
    if (!cell) return;
    const QString name = cell->editTitle()->text();
    const QString current = localizedName(document);
    // A name that cannot be used puts the present one back in the field. An unchanged name stops
    // here too, so leaving the field without typing starts no rename. For a row without a
    // document, the name put back is empty.
    if (!document || !fileController_ || name.isEmpty() ||
        MVDocumentFileController::directoryNameHasForbiddenCharacters(name) || name == current) {
        cell->setTextForTitle(current);
        return;
    }
    const QPointer<MVDocumentMenuViewControllerCell> guardCell = cell;
    const std::weak_ptr<MVDocumentFileController> files = fileController_;
    // The document is held strongly until the rename has finished, as its name is read again
    // below. The cell and the file controller are not: the table may be rebuilt or this widget
    // destroyed in the meantime.
    fileController_->renameDocument(document, name, [guardCell, files, document](const QUrl& url, const Error& error) {
        if (error) {
            if (const auto controller = files.lock()) controller->presentErrorAlertController(url, error);
        }
        // The title comes from the document's URL and not from the typed text, so after a failed
        // rename the field shows what the document is really called.
        if (guardCell) guardCell->setTextForTitle(localizedName(document));
    });
}
