/*
 * Shows the current colour group as a scrolling grid of square swatches and answers the questions
 * a drag over it raises. A reload rebuilds the cells from the group, and a cell's place in cells_
 * is the row that clicks, hit tests and insert positions go by. Reloads come from the first show,
 * from the group's change notifications and from a drop. Points and frames of a drag are in
 * viewport coordinates, while the cells are placed in the content widget, so the drag methods map
 * between the two.
 */
#include "app/panels/presets/MVColorsCollectionController.h"

#include "app/panels/presets/MVColorCollectionCell.h"
#include "app/panels/presets/MVDroppedBundle.h"
#include "app/panels/presets/MVDroppedPositionBundle.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/presets/KivColorsPresetGroup.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/NotificationCenter.h"

#include <QScrollBar>

#include <algorithm>

MVColorsCollectionController::MVColorsCollectionController(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("MVColorsCollectionController"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is set by layoutCells, so the scroll area must not stretch it.
    setWidgetResizable(false);
    content_ = new QWidget;
    setWidget(content_);
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetGroup::ChangedNotification, nullptr,
        [this](const Notification& notification) { colorGroupChanged(notification); });
}

MVColorsCollectionController::~MVColorsCollectionController() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<KivColorsPresetContainer> MVColorsCollectionController::colorsContainer() {
    // Null if the manager's container is of another kind; the methods here test for that before
    // using it.
    return std::dynamic_pointer_cast<KivColorsPresetContainer>(KivPresetManager::sharedInstance()->colorsContainer());
}

int MVColorsCollectionController::numberOfItemsInSection(int section) const {
    const auto container = colorsContainer();
    const auto group = container ? container->currentGroup() : nullptr;
    return group ? static_cast<int>(group->countInSection(section)) : 0;
}

void MVColorsCollectionController::colorGroupChanged(const Notification& notification) {
    // Not shown yet: the first show reads the group as it is then.
    if (!loaded_) return;
    // Every library's groups say when they change (a first start fills them
    // all, hundreds of times): only a change of colours reloads the swatches.
    if (const auto* group = notification.senderAs<KivPresetGroup>(); group && !dynamic_cast<const KivColorsPresetGroup*>(group))
        return;
    // A notification that gives no KivPresetGroup as its sender passes the filter too, and
    // reloads.
    reloadData();
}

void MVColorsCollectionController::reloadData() {
    // Loading the group announces it, which would reload from inside this reload.
    if (reloading_) return;
    // From here on change notifications are acted on, even if the group turns out to be missing
    // and the grid stays empty.
    loaded_ = true;
    reloading_ = true;
    const auto container = colorsContainer();
    const auto group = container ? container->currentGroup() : nullptr;
    // The guard covers only the fetching of the group; the cells below are built from the group it
    // returned.
    reloading_ = false;
    // A swatch may be reloading from its own click: it goes once that is over.
    for (MVColorCollectionCell* cell : cells_) {
        // Deletion waits for the event loop, so the old swatch is hidden at once, or it would
        // still show among the new ones.
        cell->hide();
        cell->deleteLater();
    }
    cells_.clear();
    if (group) {
        const int count = static_cast<int>(group->countInSection(0));
        for (int row = 0; row < count; ++row) {
            const auto item = group->itemAtIndex(row, 0);
            if (!item) continue;
            auto* cell = new MVColorCollectionCell(content_);
            cell->setObjectName(QStringLiteral("ColorsCell"));
            cell->setPresetContainer(container);
            cell->setPresetItem(item);
            cell->setTag(item->uniqId());
            cell->setItemSelected(group->isItemSelected(*item));
            // Missing items are skipped, so this may differ from row: with items A, none, B the
            // swatch of B has row 2 but index 1, which is where cellForItem finds it.
            const int index = static_cast<int>(cells_.size());
            // The release that ends a drag is no click.
            cell->setTapHandler([this, index] {
                if (!draggedRow_) didSelectItem(index);
            });
            cell->show();
            cells_.push_back(cell);
        }
    }
    layoutCells();
}

// Null for a row outside the grid, which the callers rely on instead of checking the range
// themselves.
MVColorCollectionCell* MVColorsCollectionController::cellForItem(int row) const {
    return row >= 0 && row < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(row)] : nullptr;
}

void MVColorsCollectionController::didSelectItem(int row) {
    const MVColorCollectionCell* cell = cellForItem(row);
    if (!cell || !cell->presetItem()) return;
    // Held by a pointer of its own, as choosing the colour can reload the grid and replace the
    // cell.
    const auto item = cell->presetItem();
    // A tap handler takes the place of the default action: the tools' colour is then left alone
    // here.
    if (tapHandler_) return tapHandler_(item);
    const auto container = colorsContainer();
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    // The tools' new colour is not needed here: the group's selection report moves the frame.
    if (container && colour) (void)container->setColorInCurrentTool(colour);
}

int MVColorsCollectionController::columns() const {
    // At least 1, even for a viewport narrower than a swatch, because the layout divides by it.
    return std::max(1, viewport()->width() / MVColorCollectionCell::Side);
}

void MVColorsCollectionController::layoutCells() {
    const int side = MVColorCollectionCell::Side;
    const int available = viewport()->width();
    const int columns = this->columns();
    const int count = static_cast<int>(cells_.size());
    for (int i = 0; i < count; ++i) cells_[static_cast<std::size_t>(i)]->move((i % columns) * side, (i / columns) * side);
    // The line count is rounded up: 10 swatches in 4 columns take (10 + 3) / 4 = 3 lines, and an
    // empty group gives a height of 0.
    content_->resize(std::max(available, side), ((count + columns - 1) / columns) * side);
}

void MVColorsCollectionController::setHeaderView(QWidget* header) {
    header_ = header;
    if (!header_) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    header_->setParent(this);
    // The header is a child of the scroll area, not of the content, so it stays put while the
    // swatches scroll; the top margin keeps the viewport clear of it.
    setViewportMargins(0, header_->sizeHint().height(), 0, 0);
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    header_->show();
}

void MVColorsCollectionController::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // Only the first show loads; after that the notifications keep the grid up to date, shown or
    // not.
    if (!loaded_) reloadData();
}

void MVColorsCollectionController::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (header_) header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    // The number of columns depends on the width, so the swatches are placed anew.
    layoutCells();
}

// --- Dragging swatches -------------------------------------------------------------------------

QRect MVColorsCollectionController::cellFrameAt(int row) const {
    const MVColorCollectionCell* cell = cellForItem(row);
    // Mapped through the content's position, so the frame is right for the current scroll offset.
    // A missing row gives an empty rectangle, which contains no point.
    return cell ? QRect(content_->mapTo(viewport(), cell->pos()), cell->size()) : QRect();
}

std::optional<int> MVColorsCollectionController::rowAtPoint(QPoint point) const {
    for (int row = 0; row < static_cast<int>(cells_.size()); ++row)
        if (cellFrameAt(row).contains(point)) return row;
    return std::nullopt;
}

QWidget* MVColorsCollectionController::representationViewAtPoint(QPoint point) {
    const auto row = rowAtPoint(point);
    const MVColorCollectionCell* cell = row ? cellForItem(*row) : nullptr;
    if (!cell) return nullptr;
    // Made without a parent and not kept here, so it is the caller's to place and delete. Its
    // geometry is the swatch's frame in viewport coordinates.
    auto* floating = new QWidget;
    floating->setObjectName(QStringLiteral("draggedSwatch"));
    floating->setAutoFillBackground(true);
    QPalette palette = floating->palette();
    palette.setColor(QPalette::Window, cell->swatchColor());
    floating->setPalette(palette);
    floating->setGeometry(cellFrameAt(*row));
    return floating;
}

std::shared_ptr<KivPresetItem> MVColorsCollectionController::dataItemAtPoint(QPoint point) {
    const auto row = rowAtPoint(point);
    const MVColorCollectionCell* cell = row ? cellForItem(*row) : nullptr;
    return cell ? cell->presetItem() : nullptr;
}

// Turns the centre of the dragged rectangle into an insert slot from 0 to the number of swatches,
// shows a bar there and returns the slot.
std::optional<MVDroppedPositionBundle> MVColorsCollectionController::didMoveItem(const std::shared_ptr<KivPresetItem>&,
                                                                                 const QRect& rect) {
    const int count = static_cast<int>(cells_.size());
    const int side = MVColorCollectionCell::Side;
    const QPoint centre = content_->mapFrom(viewport(), rect.center());
    // A centre beyond the last column counts as in that column, and so falls in its right half.
    const int column = std::clamp(centre.x() / side, 0, columns() - 1);
    const int line = std::max(0, centre.y() / side);
    int slot = line * columns() + column;
    // The left half of a swatch puts the dragged one before it, the right half after it.
    if (centre.x() - column * side >= side / 2) ++slot;
    // Below the last swatch the slot becomes the count, which means appending.
    slot = std::clamp(slot, 0, count);
    // Back where it came from: no move.
    if (draggedRow_ && (slot == *draggedRow_ || slot == *draggedRow_ + 1)) {
        didMoveOutItem(nullptr);
        return std::nullopt;
    }
    // Made at the first need and kept for the rest of the drag. It must let the mouse through, as
    // it lies over the swatches.
    if (!insertBar_) {
        insertBar_ = new QWidget(viewport());
        insertBar_->setObjectName(QStringLiteral("insertBar"));
        insertBar_->setAttribute(Qt::WA_TransparentForMouseEvents);
        insertBar_->setAutoFillBackground(true);
        QPalette palette = insertBar_->palette();
        palette.setColor(QPalette::Window, Qt::white);
        insertBar_->setPalette(palette);
    }
    // The bar stands at the left edge of the swatch now in the slot. The end slot has none, so the
    // right edge of the last swatch serves; in an empty grid before is -1 and a square at the
    // origin stands in.
    const int before = std::min(slot, count - 1);
    const QRect anchor = before >= 0 ? cellFrameAt(before) : QRect(0, 0, side, side);
    // The bar is 3 wide and straddles the edge. Slot 4 in a grid of 4 columns is drawn at the
    // start of the second line, even when the pointer is at the end of the first.
    const int x = slot == count && count > 0 ? anchor.right() - 1 : anchor.left() - 1;
    insertBar_->setGeometry(x, anchor.top(), 3, anchor.height());
    insertBar_->show();
    insertBar_->raise();
    return MVDroppedPositionBundle{true, slot};
}

void MVColorsCollectionController::didMoveOutItem(const std::shared_ptr<KivPresetItem>&) {
    if (insertBar_) insertBar_->hide();
}

// The bundle is not read: the grid is rebuilt from the group as it stands after the drop.
void MVColorsCollectionController::dropBundle(const MVDroppedBundle&) { reloadData(); }

// Deleting the bar clears the guarded pointer, so the next drag makes a new one; with no bar this
// does nothing.
void MVColorsCollectionController::stopDropping() { delete insertBar_.data(); }
