/*
 * Joins a list model and a grid view into one widget and hands a clicked cell to the delegate as a
 * preset item. The container goes down into the model, while clicks come up from the view and are
 * turned into items through the model. The static sizing functions are called by the grid when its
 * width or mode changes, so the column count and the cell width follow from the same base size.
 */
#include "app/panels/presets/MVGenericPresetViewerController.h"

#include "app/panels/presets/MVGenericPresetViewerCell.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerDelegate.h"
#include "app/panels/presets/MVGenericPresetViewerModel.h"
#include "engine/properties/KivPresetContainer.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QSizeF cellBaseSize(int viewMode) {
    if (viewMode == 0) return {50, 50};
    if (viewMode == 1) return {80, 80};
    return {150, 50};
}

}  // namespace

MVGenericPresetViewerController::MVGenericPresetViewerController(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_ = new MVGenericPresetViewerModel(this);
    collectionView_ = new MVGenericPresetViewerCollectionView(this);
    collectionView_->setViewerModel(model_);
    layout->addWidget(collectionView_);
    QObject::connect(collectionView_, &QListView::clicked, this,
                     [this](const QModelIndex& index) { didSelectItemAtIndexPath(index.row()); });
}

MVGenericPresetViewerController::~MVGenericPresetViewerController() = default;

int MVGenericPresetViewerController::columnsForWidth(double width, int viewMode) {
    // In mode 0 the base cell is 50, so four columns begin at width 207, where 208 / 52 is 4; at
    // 206 there are three.
    const float w0 = float(cellBaseSize(viewMode).width());
    // A view narrower than one cell still has one column.
    return std::max(1, int(std::floor((float(width) + 1.0f) / (w0 + 2.0f))));
}

QSizeF MVGenericPresetViewerController::cellSizeForWidth(double width, int viewMode) {
    const QSizeF base = cellBaseSize(viewMode);
    const float w0 = float(base.width()), h0 = float(base.height()), W = float(width);
    const float n = float(columnsForWidth(width, viewMode));
    // The width left over is shared among the columns. At width 216 in mode 0: 50 + (218 - 208) /
    // 4 - 0.001 = 52.499, and the square height rounds to 52. The small subtraction keeps the row
    // just under the full width.
    const float w = w0 + (W + 2.0f - n * (w0 + 2.0f)) / n - 0.001f;
    const float h = w0 == h0 ? std::round(w) : h0;
    return {double(w), double(h)};
}

void MVGenericPresetViewerController::setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) {
    container_ = container;
    // The group is loaded before the model is reset, because the model reports no rows for a group
    // that is not loaded.
    if (container_) container_->loadCurrentGroup();
    model_->setPresetContainer(container_);
}

void MVGenericPresetViewerController::setViewMode(int mode) {
    viewMode_ = mode;
    collectionView_->setPresetViewMode(mode);
}

void MVGenericPresetViewerController::setCellBackgroundColor(const QColor& color) {
    cellBackgroundColor_ = color;
    collectionView_->setCellBackgroundColor(color);
}

std::shared_ptr<KivPresetItem> MVGenericPresetViewerController::itemAtRow(int row) const {
    return model_->itemAtRow(row);
}

int MVGenericPresetViewerController::numberOfItems() const { return model_->rowCount(); }

void MVGenericPresetViewerController::didSelectItemAtIndexPath(int row) {
    const auto item = itemAtRow(row);
    // A row without an item, or a viewer without a delegate, drops the click.
    if (item && delegate_) delegate_->didTapPresetItem(item);
}

