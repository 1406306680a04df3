/*
 * Presents the loaded current group of a container as a flat Qt list. Row lookups pass through
 * rowCount, so a missing container or an unloaded group gives no rows and null items.
 */
#include "app/panels/presets/MVGenericPresetViewerModel.h"

#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"

void MVGenericPresetViewerModel::setPresetContainer(const std::shared_ptr<KivPresetContainer>& container) {
    beginResetModel();
    container_ = container;
    endResetModel();
}

void MVGenericPresetViewerModel::reload() {
    // The empty reset makes attached views discard their indexes and ask for the rows again.
    beginResetModel();
    endResetModel();
}

int MVGenericPresetViewerModel::rowCount(const QModelIndex& parent) const {
    // A list has no children, so a valid parent has no rows.
    if (parent.isValid() || !container_ || !container_->isCurrentGroupLoaded()) return 0;
    return int(container_->currentGroup()->countInSection(0));
}

std::shared_ptr<KivPresetItem> MVGenericPresetViewerModel::itemAtRow(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return container_->currentGroup()->itemAtIndex(row, 0);
}

QVariant MVGenericPresetViewerModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const auto item = itemAtRow(index.row());
    return item ? QVariant(item->name()) : QVariant();
}
