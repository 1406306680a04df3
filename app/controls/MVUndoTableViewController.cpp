/*
 * Shows one row for undo and one for redo, each naming the step it would take and greyed when
 * there is none. viewDidLoad has to run first: it sizes the widget, observes the manager and
 * creates the rows, which reloadData then fills. A click only steps the manager; the rows catch up
 * through the change notifications, which updateUndoRedo turns into one delayed reload. The
 * manager is fetched from the source function at each fill and click.
 */
#include "app/controls/MVUndoTableViewController.h"

#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/KivObserver.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/MainTimer.h"
#include "platform/UndoManager.h"

#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QColor grey(double white) { return QColor::fromRgbF(float(white), float(white), float(white), 1.0f); }

}  // namespace

MVUndoTableViewController::MVUndoTableViewController(UndoManagerSource undoManager, Permission canShowMenu,
                                                     QWidget* parent)
    : QWidget(parent), undoManager_(std::move(undoManager)), canShowMenu_(std::move(canShowMenu)) {
    tableView_ = new QListWidget(this);
    tableView_->setFrameShape(QFrame::NoFrame);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
    connect(tableView_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { didSelectRowAtIndexPath(tableView_->row(item)); });
}

MVUndoTableViewController::~MVUndoTableViewController() {
    // Cancels a pending reload, so the timer does not outlive the list.
    if (updateUndoRedoTimer_) updateUndoRedoTimer_->invalidate();
}

void MVUndoTableViewController::viewDidLoad() {
    // The button calls this at every showing; without the guard each call would append two more
    // rows.
    if (loaded_) return;
    loaded_ = true;
    setFixedSize(PreferredWidth, PreferredHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, qColorFromColor(morvessanDarkGrayColor()));
    colours.setColor(QPalette::Base, qColorFromColor(morvessanDarkGrayColor()));
    colours.setColor(QPalette::Highlight, grey(0.5));
    setPalette(colours);
    setAutoFillBackground(true);
    tableView_->setPalette(colours);
    undoTitleArray_ = {QStringLiteral("Undo"), QStringLiteral("Redo")};
    // The manager of the document shown now, for as long as the list lives.
    const auto manager = undoManager_ ? undoManager_() : nullptr;
    if (manager) {
        // Bound to this one manager, so steps in other documents cause no reload. With no manager
        // the observers stay null and the rows show the bare words.
        undoManagerObserver_ = KivObserver::observeNotification(UndoManager::DidUndoChangeNotification, this,
                                                                manager.get(),
                                                                &MVUndoTableViewController::updateUndoRedo);
        redoManagerObserver_ = KivObserver::observeNotification(UndoManager::DidRedoChangeNotification, this,
                                                                manager.get(),
                                                                &MVUndoTableViewController::updateUndoRedo);
    }
    // The rows are made empty here, in the order of undoTitleArray_: row 0 is undo, row 1 redo.
    // Later refreshes reuse them.
    for (int row = 0; row < undoTitleArray_.size(); ++row) {
        auto* item = new QListWidgetItem(tableView_);
        item->setSizeHint(QSize(PreferredWidth, RowHeight));
    }
    reloadData();
}

void MVUndoTableViewController::reloadData() {
    for (int row = 0; row < tableView_->count(); ++row) cellForRowAtIndexPath(row);
}

void MVUndoTableViewController::cellForRowAtIndexPath(int row) {
    QListWidgetItem* cell = tableView_->item(row);
    if (!cell) return;
    const auto manager = undoManager_ ? undoManager_() : nullptr;
    const bool undo = row == 0;
    const std::optional<QString> title = manager ? (undo ? undoTitle(*manager) : redoTitle(*manager)) : std::nullopt;
    const bool possible = manager && (undo ? manager->canUndo() : manager->canRedo());
    const QString& word = undoTitleArray_.value(row);
    // A step titled "Typing" gives "Undo Typing" in row 0; a missing or empty title leaves just
    // "Undo", without a trailing space.
    cell->setText(title && !title->isEmpty() ? QStringLiteral("%1 %2").arg(word, *title) : word);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    font.setWeight(QFont::Light);
    cell->setFont(font);
    cell->setBackground(qColorFromColor(morvessanDarkGrayColor()));
    cell->setForeground(grey(possible ? 0.8 : 0.5));
    // A row with no step loses both flags, so it can't be selected.
    cell->setFlags(possible ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags);
}

void MVUndoTableViewController::didSelectRowAtIndexPath(int row) {
    // Asked at the click, since the document may have become busy after the list opened. An empty
    // function counts as permission.
    if (canShowMenu_ && !canShowMenu_()) return;
    const auto manager = undoManager_ ? undoManager_() : nullptr;
    if (!manager) return;
    if (row == 0) {
        manager->undo();
    } else if (row == 1) {
        manager->redo();
    }
}

void MVUndoTableViewController::updateUndoRedo(const Notification&) {
    // Each notification restarts the delay, so a burst of steps ends in a single reload,
    // ReloadDelay after the last one.
    if (updateUndoRedoTimer_) updateUndoRedoTimer_->invalidate();
    const QPointer<MVUndoTableViewController> self(this);
    updateUndoRedoTimer_ = MainTimer::scheduledTimer(ReloadDelay, [self] {
        if (self) self->updateUndoRedo2();
    });
}

void MVUndoTableViewController::updateUndoRedo2() {
    // Drops the fired timer first, so the next notification finds nothing to invalidate.
    updateUndoRedoTimer_.reset();
    reloadData();
}
