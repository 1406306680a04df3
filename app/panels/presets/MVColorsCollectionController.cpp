#include "app/panels/presets/MVColorsCollectionController.h"

#include "app/panels/presets/MVColorCollectionCell.h"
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
    setWidgetResizable(false);
    content_ = new QWidget;
    setWidget(content_);
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetGroup::ChangedNotification, nullptr,
        [this](const Notification& notification) { colorGroupChanged(notification); });
    reloadData();
}

MVColorsCollectionController::~MVColorsCollectionController() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<KivColorsPresetContainer> MVColorsCollectionController::colorsContainer() {
    return std::dynamic_pointer_cast<KivColorsPresetContainer>(KivPresetManager::sharedInstance()->colorsContainer());
}

int MVColorsCollectionController::numberOfItemsInSection(int section) const {
    const auto container = colorsContainer();
    const auto group = container ? container->currentGroup() : nullptr;
    return group ? static_cast<int>(group->countInSection(section)) : 0;
}

void MVColorsCollectionController::colorGroupChanged(const Notification& notification) {
    // Every library's groups say when they change (a first start fills them
    // all, hundreds of times): only a change of colours reloads the swatches.
    if (const auto* group = notification.senderAs<KivPresetGroup>(); group && !dynamic_cast<const KivColorsPresetGroup*>(group))
        return;
    reloadData();
}

void MVColorsCollectionController::reloadData() {
    // Loading the group announces it, which would reload from inside this reload.
    if (reloading_) return;
    reloading_ = true;
    const auto container = colorsContainer();
    const auto group = container ? container->currentGroup() : nullptr;
    reloading_ = false;
    // A swatch may be reloading from its own click: it goes once that is over.
    for (MVColorCollectionCell* cell : cells_) {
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
            const int index = static_cast<int>(cells_.size());
            cell->setTapHandler([this, index] { didSelectItem(index); });
            cell->show();
            cells_.push_back(cell);
        }
    }
    layoutCells();
}

MVColorCollectionCell* MVColorsCollectionController::cellForItem(int row) const {
    return row >= 0 && row < static_cast<int>(cells_.size()) ? cells_[static_cast<std::size_t>(row)] : nullptr;
}

void MVColorsCollectionController::didSelectItem(int row) {
    const MVColorCollectionCell* cell = cellForItem(row);
    if (!cell || !cell->presetItem()) return;
    const auto item = cell->presetItem();
    if (tapHandler_) return tapHandler_(item);
    const auto container = colorsContainer();
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(item);
    // The tools' new colour is not needed here: the group's selection report moves the frame.
    if (container && colour) (void)container->setColorInCurrentTool(colour);
}

void MVColorsCollectionController::layoutCells() {
    const int side = MVColorCollectionCell::Side;
    const int available = viewport()->width();
    const int columns = std::max(1, available / side);
    const int count = static_cast<int>(cells_.size());
    for (int i = 0; i < count; ++i) cells_[static_cast<std::size_t>(i)]->move((i % columns) * side, (i / columns) * side);
    content_->resize(std::max(available, side), ((count + columns - 1) / columns) * side);
}

void MVColorsCollectionController::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layoutCells();
}
