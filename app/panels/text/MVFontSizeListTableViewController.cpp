/*
 * Builds a panel with a style row above a list of sizes and hands the clicked row's text to the
 * delegate. It never writes the size itself; the properties serve the style row alone. The owner
 * sets the selected size before the panel is shown, because showing it queues the scroll that
 * compares each row's text with that size.
 */
#include "app/panels/text/MVFontSizeListTableViewController.h"

#include "app/controls/MVControlStyle.h"
#include "app/panels/text/MVFontSizeListTableViewControllerDelegate.h"
#include "app/panels/text/MVFontStyleView.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivStringObject.h"
#include "engine/tools/KivTextTool.h"
#include "platform/MainQueue.h"

#include <QListWidget>
#include <QVBoxLayout>

MVFontSizeListTableViewController::MVFontSizeListTableViewController(const std::shared_ptr<KivProperties>& properties,
                                                                     QWidget* parent)
    : QWidget(parent),
      sizeArray_{"9", "10", "11", "12", "13", "14", "18", "24", "36", "48", "64", "144", "288"} {
    setObjectName(QStringLiteral("fontSizeList"));
    // Without this the widget would not paint the Window colour set below.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, MVControlStyle::white(0.2));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fontStyleView_ = new MVFontStyleView(this);
    fontStyleView_->setFixedHeight(50);
    // The family is read once, here. Null properties, an empty slot or an object of another type
    // all end as an empty name, for which the style row disables bold and italic.
    const auto family = properties ? std::dynamic_pointer_cast<KivStringObject>(
                                         properties->objectNamed(KivTextTool::FontFamilyObjectName))
                                   : nullptr;
    fontStyleView_->configure(KivTextTool::FontUnderlineKey, KivTextTool::FontStrikethroughKey,
                              KivTextTool::FontTypefaceObjectName, family ? family->string : QString(), properties);
    layout->addWidget(fontStyleView_);
    tableView_ = new QListWidget(this);
    tableView_->setObjectName(QStringLiteral("MVFontSizeTableView"));
    tableView_->setFrameShape(QFrame::NoFrame);
    // Whole rows would keep the marked row off the middle.
    tableView_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableView_->setFont(MVControlStyle::semiboldFont(14));
    for (const QString& size : sizeArray_) {
        auto* row = new QListWidgetItem(size, tableView_);
        row->setTextAlignment(Qt::AlignCenter);
        // The height is what counts. Thirteen rows of 44 make 572 pixels, while the hinted height
        // of 400 leaves 350 under the style row, so the list has to scroll.
        row->setSizeHint(QSize(0, 44));
    }
    layout->addWidget(tableView_, 1);
    // The signal itemClicked comes from user clicks, so marking a row in scrollToSelectedItem does
    // not report a choice to the delegate.
    QObject::connect(tableView_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item && delegate_) delegate_->didSelectSize(item->text());
    });
}

void MVFontSizeListTableViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rows have their places once the layout ran.
    MainQueue::shared().async([self = this, alive = std::weak_ptr<int>(alive_)] {
        // The panel can be deleted before the queue's next turn; the token tells, and self is used
        // only while it is alive.
        if (alive.lock()) self->scrollToSelectedItem();
    });
}

void MVFontSizeListTableViewController::scrollToSelectedItem() {
    for (int row = 0; row < tableView_->count(); ++row) {
        QListWidgetItem* item = tableView_->item(row);
        // The match is on text, not on number: "24" finds its row, whereas "24.0" would not.
        if (item->text() != selectedSize_) continue;
        tableView_->setCurrentItem(item);
        // Rows near either end stop short of the middle, since the list cannot scroll past its
        // contents.
        tableView_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
        return;
    }
}
