/*
 * Lays out preset cells in a grid sized to the viewport and takes part in drag and drop as both
 * source and target. A resize or a new view mode leads to a new box size, and a changed box resets
 * the model and lays the list out again. During a drag the view keeps the dragged row and whether
 * the item is outside; the cell delegate reads both while painting. A drop runs between
 * startDropping and stopDropping, during which group changes cause no reload, and dropBundle does
 * the reload itself.
 */
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"

#include "app/panels/presets/MVDroppedBundle.h"
#include "app/panels/presets/MVDroppedPositionBundle.h"
#include "app/panels/presets/MVGenericPresetViewerCell.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVGenericPresetViewerModel.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

#include <cmath>
#include <limits>

MVGenericPresetViewerCollectionView::MVGenericPresetViewerCollectionView(QWidget* parent) : QListView(parent) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setSpacing(0);
    setUniformItemSizes(true);
    // The selection mark is painted by the delegate from the group's own selection, and drags run
    // through the MVDraggable methods, so the list's versions of both are off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that came and went would change the width the cells are sized for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.25f, 0.25f, 0.25f));
    setPalette(palette);
    setItemDelegate(new MVGenericPresetViewerCell(this));
    // Both handlers capture this, so the destructor has to remove them. A changed group may have
    // other rows and needs a reload; a changed selection keeps the rows and needs a repaint.
    const auto center = NotificationCenter::defaultCenter();
    center->addObserver(this, KivPresetGroup::ChangedNotification, nullptr, [this](const Notification&) {
        if (!reloadingDisabled_) reloadData();
    });
    center->addObserver(this, KivPresetGroup::SelectionNotification, nullptr,
                        [this](const Notification&) { viewport()->update(); });
}

MVGenericPresetViewerCollectionView::~MVGenericPresetViewerCollectionView() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

// The typed pointer and the list's own model must name the same object: rows are looked up through
// the first and laid out through the second.
void MVGenericPresetViewerCollectionView::setViewerModel(MVGenericPresetViewerModel* model) {
    model_ = model;
    setModel(model);
}

void MVGenericPresetViewerCollectionView::setPresetViewMode(int mode) {
    viewMode_ = mode;
    updateCellSize();
}

bool MVGenericPresetViewerCollectionView::viewportEvent(QEvent* event) {
    // The cells are sized for the viewport, whatever changed its width.
    if (event->type() == QEvent::Resize) updateCellSize();
    return QListView::viewportEvent(event);
}

void MVGenericPresetViewerCollectionView::updateCellSize() {
    // The list lays out whole points: each box holds a cell and its gaps, and
    // the boxes of one row never overflow it.
    const int width = viewport()->width();
    const QSizeF cell = MVGenericPresetViewerController::cellSizeForWidth(width, viewMode_);
    const int columns = MVGenericPresetViewerController::columnsForWidth(width, viewMode_);
    const int gap = MVGenericPresetViewerCell::Gap;
    // Rounding down can still leave a row too wide. At width 206 in mode 0 there are 3 columns of
    // 67.332, so the box starts at 69; 3 times 69 is 207, and one step down gives 68. Without the
    // loop the third cell would wrap to the next line.
    int box = int(std::floor(cell.width())) + gap;
    while (box > 1 && box * columns > width) --box;
    const QSize newBox(box, int(std::lround(cell.height())) + gap);
    // A resize that leaves the box as it was, such as a change of height alone, ends here without
    // resetting the model.
    if (newBox == cellBox_) return;
    cellBox_ = newBox;
    reloadData();
}

void MVGenericPresetViewerCollectionView::setCellBackgroundColor(const QColor& color) {
    cellBackgroundColor_ = color;
    viewport()->update();
}

// The model is reset before the layout so that the layout counts the present rows. The dragged row
// is a plain number and survives the reset.
void MVGenericPresetViewerCollectionView::reloadData() {
    if (model_) model_->reload();
    doItemsLayout();
    viewport()->update();
}

bool MVGenericPresetViewerCollectionView::isIndexPathValid(int row) const {
    return model_ && row >= 0 && row < model_->rowCount();
}

QRect MVGenericPresetViewerCollectionView::cellFrameAt(int row) const {
    if (!isIndexPathValid(row)) return {};
    return MVGenericPresetViewerCell::cellFrame(visualRect(model_->index(row)));
}

// Gives the rows in ascending order, partly visible cells included; closestIndexPathForRect relies
// on that order when two cells are equally near.
std::vector<int> MVGenericPresetViewerCollectionView::visibleRows() const {
    std::vector<int> rows;
    if (!model_) return rows;
    const QRect area = viewport()->rect();
    for (int row = 0; row < model_->rowCount(); ++row)
        if (cellFrameAt(row).intersects(area)) rows.push_back(row);
    return rows;
}

// Drag source -----------------------------------------------------------------------------------

QModelIndex MVGenericPresetViewerCollectionView::indexAt(const QPoint& point) const {
    // The list finds the whole box, gap included. Checking the cell frame as well makes a point in
    // the 2-point gap hit nothing, so neither a click nor a drag starts there.
    const QModelIndex index = QListView::indexAt(point);
    return index.isValid() && cellFrameAt(index.row()).contains(point) ? index : QModelIndex();
}

std::optional<int> MVGenericPresetViewerCollectionView::indexPathForItemAtPoint(QPoint point) {
    const QModelIndex index = indexAt(point);
    if (!index.isValid()) return std::nullopt;
    return index.row();
}

bool MVGenericPresetViewerCollectionView::canDragAtPoint(QPoint point) {
    return indexPathForItemAtPoint(point).has_value();
}

std::shared_ptr<KivPresetItem> MVGenericPresetViewerCollectionView::dataItemAtPoint(QPoint point) {
    const auto row = indexPathForItemAtPoint(point);
    return row && model_ ? model_->itemAtRow(*row) : nullptr;
}

// Builds the picture that follows the pointer, with the same image and fitting as the painted
// cell. The label has no parent: the caller has to place and own it, and its geometry is in
// viewport coordinates. For a cell at y 100 and 50 high it spans 75 to 135.
QWidget* MVGenericPresetViewerCollectionView::representationViewAtPoint(QPoint point) {
    const auto row = indexPathForItemAtPoint(point);
    const auto item = row && model_ ? model_->itemAtRow(*row) : nullptr;
    if (!item) return nullptr;
    const QRect cell = cellFrameAt(*row);
    // Grown by 5 on every side and lifted above the pointer so that it stays in sight.
    auto* floating = new QLabel;
    floating->setObjectName(QStringLiteral("draggedItem"));
    floating->setGeometry(cell.x() - 5, cell.y() - 25, cell.width() + 10, cell.height() + 10);
    floating->setAlignment(Qt::AlignCenter);
    floating->setStyleSheet(QStringLiteral("QLabel { border: 1px solid white; background: transparent; }"));
    QPixmap picture(cell.size());
    // A new pixmap has undefined contents, so it is filled even when there is no background
    // colour.
    picture.fill(cellBackgroundColor_.isValid() ? cellBackgroundColor_ : Qt::transparent);
    {
        // The inner scope ends the painter before the label takes the pixmap.
        QPainter painter(&picture);
        const QImage image = MVGenericPresetViewerCell::imageForCell(*item, cell.size());
        if (!image.isNull()) painter.drawImage(MVGenericPresetViewerCell::imageFrame(image.size(), cell.size()), image);
    }
    floating->setPixmap(picture);
    return floating;
}

// A point outside the cells leaves the dragged row empty, which the other methods read as no drag
// from this view.
void MVGenericPresetViewerCollectionView::startDraggingAtPoint(QPoint point) {
    draggedIndexPath_ = indexPathForItemAtPoint(point);
    viewport()->update();
}

void MVGenericPresetViewerCollectionView::stopDragging() {
    if (!draggedIndexPath_) return;
    draggedIndexPath_.reset();
    draggedOut_ = false;
    viewport()->update();
}

// Drop target -----------------------------------------------------------------------------------

bool MVGenericPresetViewerCollectionView::canDropAtRect(const QRect& rect) {
    // The centre of the moving rectangle decides, not its overlap with the viewport.
    return viewport()->rect().contains(rect.center());
}

// Searches in two passes: the first finds the line of cells whose middle is vertically nearest,
// the second the horizontally nearest cell with the same top. A single distance over both axes
// could pick a cell from a neighbouring line. On a tie the lower row stays, as the comparison is
// strict.
std::optional<int> MVGenericPresetViewerCollectionView::closestIndexPathForRect(const QRect& rect) const {
    const auto rows = visibleRows();
    if (rows.empty()) return std::nullopt;
    const double midY = QRectF(rect).center().y(), midX = QRectF(rect).center().x();
    int closest = rows.front();
    double best = std::numeric_limits<double>::max();
    for (int row : rows) {
        const double distance = std::abs(QRectF(cellFrameAt(row)).center().y() - midY);
        if (distance < best) best = distance, closest = row;
    }
    const int rowY = cellFrameAt(closest).y();
    best = std::numeric_limits<double>::max();
    for (int row : rows) {
        if (cellFrameAt(row).y() != rowY) continue;
        const double distance = std::abs(QRectF(cellFrameAt(row)).center().x() - midX);
        if (distance < best) best = distance, closest = row;
    }
    return closest;
}

// Works out where the item would land and shows the matching mark. The result holds true with an
// insertion position or false with the row to replace; no value means that a drop here changes
// nothing.
std::optional<MVDroppedPositionBundle> MVGenericPresetViewerCollectionView::didMoveItem(
    const std::shared_ptr<KivPresetItem>& item, const QRect& rect) {
    (void)item;
    // The first move after the item was outside just clears the trash mark and gives no position;
    // the bar or frame comes with the next move.
    if (draggedOut_) {
        draggedOut_ = false;
        viewport()->update();
        return std::nullopt;
    }
    // With no cell to measure against, the item goes to position 0.
    if (visibleRows().empty()) {
        showInsertHelperAtIndexPath(0, false);
        return MVDroppedPositionBundle{true, 0};
    }
    const auto closest = closestIndexPathForRect(rect);
    hideHelpers();
    // Over its own cell a dragged item has nowhere to go. For an item from elsewhere the dragged
    // row is empty and differs from the row found.
    if (!closest || closest == draggedIndexPath_) return std::nullopt;
    const int row = *closest;
    const QRect cell = cellFrameAt(row);
    // The fraction across the cell is not clamped: left of the cell it is negative and means
    // before, right of it above 1 and means after. For a cell at x 100, 50 wide, a centre at 110
    // gives 0.2.
    const double x = (QRectF(rect).center().x() - cell.x()) / cell.width();
    // An item from elsewhere replaces from 0.25 up to 0.75. For an own item both limits are 0.5,
    // which leaves no replace zone: at 0.5 it goes after the cell.
    const double low = draggedIndexPath_ ? 0.5 : 0.25, high = draggedIndexPath_ ? 0.5 : 0.75;
    if (x < low) {
        // Before the next cell is the gap the item already borders: with row 3 dragged, the left
        // half of row 4 would give position 4, which moves nothing. The right half of row 2 is the
        // same case on the other side.
        if (draggedIndexPath_ && row == *draggedIndexPath_ + 1) return std::nullopt;
        showInsertHelperAtIndexPath(row, false);
        return MVDroppedPositionBundle{true, row};
    }
    if (x < high) {
        showReplaceHelperAtIndexPath(row);
        return MVDroppedPositionBundle{false, row};
    }
    if (draggedIndexPath_ && row == *draggedIndexPath_ - 1) return std::nullopt;
    showInsertHelperAtIndexPath(row, true);
    // Positions count the rows as they stand, with the dragged item still in place, so after the
    // last of 5 rows is position 5.
    return MVDroppedPositionBundle{true, row + 1};
}

void MVGenericPresetViewerCollectionView::didMoveOutItem(const std::shared_ptr<KivPresetItem>& item) {
    (void)item;
    hideHelpers();
    if (!draggedOut_) {
        draggedOut_ = true;
        viewport()->update();
    }
}

void MVGenericPresetViewerCollectionView::dropBundle(const MVDroppedBundle& bundle) {
    (void)bundle;
    // The group has changed already; the grid shows it as it is now.
    reloadData();
}

void MVGenericPresetViewerCollectionView::stopDropping() {
    // Changes reported while the flag was set are not replayed here; dropBundle has to make up for
    // them.
    reloadingDisabled_ = false;
    removeHelpers();
}

void MVGenericPresetViewerCollectionView::showReplaceHelperAtIndexPath(int row) {
    if (!replaceHelper_) {
        // The frame is made on first use and then moved about. As a child of the viewport it
        // shares the coordinates of cellFrameAt, and it lets the mouse through to the cells below.
        replaceHelper_ = new QWidget(viewport());
        replaceHelper_->setObjectName(QStringLiteral("replaceFrame"));
        replaceHelper_->setAttribute(Qt::WA_TransparentForMouseEvents);
        replaceHelper_->setStyleSheet(QStringLiteral("border: 2px solid white; background: transparent;"));
    }
    replaceHelper_->setGeometry(cellFrameAt(row));
    replaceHelper_->show();
    replaceHelper_->raise();
}

void MVGenericPresetViewerCollectionView::showInsertHelperAtIndexPath(int row, bool after) {
    if (!insertHelper_) {
        insertHelper_ = new QWidget(viewport());
        insertHelper_->setObjectName(QStringLiteral("insertBar"));
        insertHelper_->setAttribute(Qt::WA_TransparentForMouseEvents);
        insertHelper_->setAutoFillBackground(true);
        QPalette palette = insertHelper_->palette();
        palette.setColor(QPalette::Window, Qt::white);
        insertHelper_->setPalette(palette);
    }
    // These values serve a row that does not exist, as in an empty grid: the bar then starts at x
    // -1.5, at the top, 50 high.
    QRectF cell(3, 0, 6, 50);
    double gap = 3;
    if (isIndexPathValid(row)) {
        cell = cellFrameAt(row);
        // The real gap is measured just when the neighbour stands on the same line; at the edge of
        // a line the assumed gap of 3 stays.
        const int neighbour = after ? row + 1 : row - 1;
        if (isIndexPathValid(neighbour) && cellFrameAt(neighbour).y() == cell.toRect().y()) {
            const QRectF other = cellFrameAt(neighbour);
            gap = after ? other.x() - (cell.x() + cell.width()) : cell.x() - (other.x() + cell.width());
        }
    }
    // The bar is centred in the gap. With cells 50 wide at x 0 and 52 the gap is 2, and both after
    // the first and before the second give x 48, so the 6-point bar is centred on 51.
    const double x = after ? cell.x() + cell.width() - 3 + gap / 2 : cell.x() - 3 - gap / 2;
    insertHelper_->setGeometry(QRectF(x, cell.y(), InsertBarWidth, cell.height()).toRect());
    insertHelper_->show();
    insertHelper_->raise();
}

void MVGenericPresetViewerCollectionView::hideHelpers() {
    if (insertHelper_) insertHelper_->hide();
    if (replaceHelper_) replaceHelper_->hide();
}

void MVGenericPresetViewerCollectionView::removeHelpers() {
    // The pointers are QPointers and turn null on deletion, so the next show builds new widgets;
    // deleting a null one does nothing.
    delete insertHelper_;
    delete replaceHelper_;
}
