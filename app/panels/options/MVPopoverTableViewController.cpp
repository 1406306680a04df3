/*
 * Shows a list of named elements as a fixed-size popover and reports the chosen one. Presenting
 * loads the rows on first use, hands the widget to the shell and then places it near the source
 * point. A click is queued to selectRow, which tells the delegate and closes the list.
 */
#include "app/panels/options/MVPopoverTableViewController.h"

#include "app/panels/options/MVPopoverTableViewControllerDelegate.h"
#include "app/shell/MVAppController.h"

#include <QFont>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

MVPopoverTableViewController::MVPopoverTableViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MVPopoverTableViewController"));
}

void MVPopoverTableViewController::loadViewIfNeeded() {
    if (table_) return;
    // The count is frozen at load, while the list can still be replaced; selectRow therefore
    // checks a row against both.
    numberOfRows_ = static_cast<std::uint64_t>(listOfElements_.size());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    table_ = new QListWidget(this);
    table_->setObjectName(QStringLiteral("pickList"));
    table_->setFrameShape(QFrame::NoFrame);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setStyleSheet(QStringLiteral("QListWidget { background: rgb(89, 89, 89); color: rgb(204, 204, 204); }"
                                         "QListWidget::item:selected { background: rgb(128, 128, 128); }"));
    QFont font(QStringLiteral("KohinoorDevanagari-Light"));
    font.setPixelSize(14);
    for (const QVariant& element : listOfElements_) {
        auto* item = new QListWidgetItem(element.toMap().value(QStringLiteral("name")).toString(), table_);
        item->setSizeHint(QSize(Width, RowHeight));
        item->setFont(font);
    }
    // Chosen once the click has been handled: the choice closes the list.
    QObject::connect(table_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (table_) selectRow(table_->row(item));
    }, Qt::QueuedConnection);
    layout->addWidget(table_);
    // The scroll bars are off, so the widget must be tall enough for all its rows: three elements
    // give 200 by 150.
    setFixedSize(Width, RowHeight * static_cast<int>(numberOfRows_));
}

void MVPopoverTableViewController::presentAt(QWidget* sourceView, QPoint point) {
    loadViewIfNeeded();
    MVAppController* app = MVAppController::sharedInstance();
    QWidget* root = app ? app->view() : nullptr;
    if (!root) return;
    app->presentPanel(this, sourceView);
    if (!sourceView) return;
    const QPoint at = root->mapFrom(sourceView->window(), sourceView->mapTo(sourceView->window(), point));
    // Centres the list on the point and keeps it inside the root. In a root 1000 wide, a point at
    // x 950 gives 850, which is clamped to 800. The inner max keeps the upper bound from going
    // below 0 when the root is smaller than the list.
    move(std::clamp(at.x() - width() / 2, 0, std::max(0, root->width() - width())),
         std::clamp(at.y(), 0, std::max(0, root->height() - height())));
}

void MVPopoverTableViewController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(numberOfRows_) || row >= listOfElements_.size()) return;
    // A copy, so the element stays valid if the delegate replaces the list during the call.
    const QVariant element = listOfElements_.at(row);
    if (const auto delegate = delegate_.lock()) delegate->didSelectItem(element);
    close();
}

void MVPopoverTableViewController::close() {
    MVAppController* app = MVAppController::sharedInstance();
    // The shell dismisses the list only while it is the presented panel; otherwise hiding the
    // widget is enough.
    if (app && app->presentedPanel() == this) {
        app->dismissPopover(this, {});
        return;
    }
    hide();
}
