/*
 * Paints the cells of the preset grid and holds the arithmetic that fits a thumbnail into a cell,
 * which the view also uses for the picture of a dragged item. Whatever a cell needs besides its
 * item comes from the view: the box size, the background colour, the dragged row and whether that
 * row is outside. Painting trims the gap off the laid-out box, clips to the rest, then draws
 * background, image or trash mark, and last the selection frame.
 */
#include "app/panels/presets/MVGenericPresetViewerCell.h"

#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVGenericPresetViewerModel.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetItem.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

MVGenericPresetViewerCell::MVGenericPresetViewerCell(MVGenericPresetViewerCollectionView* view)
    : QStyledItemDelegate(view), view_(view) {}

QImage MVGenericPresetViewerCell::imageForCell(KivPresetItem& item, QSize cell) {
    const CGSize size = CGSizeMake(std::round(double(cell.width())), std::round(double(cell.height())));
    // The height test guards the division. A 150 by 50 cell has ratio 3 and takes the big
    // thumbnail; 100 by 50 is exactly 2 and does not. The item is told the size first, since the
    // image is then asked for without one.
    if (cell.height() > 0 && float(cell.width()) / float(cell.height()) > 2.0f) {
        item.setBigThumbnailSize(size);
        return item.bigThumbnail();
    }
    // Brushes are drawn as strokes in wide cells only.
    if (item.className() == QStringLiteral("KivBrushPresetItem")) return {};
    item.setThumbnailSize(size);
    return item.thumbnail();
}

QRectF MVGenericPresetViewerCell::imageFrame(QSize image, QSize cell) {
    const double iw = image.width(), ih = image.height();
    const double w = cell.width(), h = cell.height();
    double scale = 99999;
    // The tighter side sets the scale: a 100 by 50 image in a 50 by 50 cell has ratio 2 against 1,
    // so it is scaled by 0.5 and lands at (0, 12.5), 50 by 25.
    if (iw > 0 && ih > 0 && h > 0) scale = iw / ih > w / h ? w / iw : h / ih;
    scale = std::min(scale, 99999.0);
    return QRectF((w - iw * scale) / 2, (h - ih * scale) / 2, iw * scale, ih * scale);
}

QSize MVGenericPresetViewerCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    (void)option;
    (void)index;
    return view_->cellBox();
}

void MVGenericPresetViewerCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = view_->viewerModel();
    const auto item = model ? model->itemAtRow(index.row()) : nullptr;
    if (!item) return;
    const QRect frame = cellFrame(option.rect);
    painter->save();
    painter->setClipRect(frame);
    if (const QColor background = view_->cellBackgroundColor(); background.isValid())
        painter->fillRect(frame, background);
    // With no drag the optional is empty and equals no row, so the cell takes the image branch.
    const bool dragged = view_->draggedIndexPath() == index.row();
    if (!dragged) {
        const QImage image = imageForCell(*item, frame.size());
        if (!image.isNull())
            painter->drawImage(imageFrame(image.size(), frame.size()).translated(frame.topLeft()), image);
    } else if (view_->draggedOut()) {
        // The trash mark: a bin drawn in white.
        const QRectF bin(frame.center().x() - 7, frame.center().y() - 7, 14, 16);
        painter->setPen(QPen(Qt::white, 1.5));
        painter->drawLine(QPointF(bin.left() - 2, bin.top() + 2), QPointF(bin.right() + 2, bin.top() + 2));
        painter->drawRect(bin.adjusted(1, 4, -1, 0));
        painter->drawLine(QPointF(bin.center().x() - 2, bin.top()), QPointF(bin.center().x() + 2, bin.top()));
    }
    // An item was found, so the model is known to be there.
    const auto container = model->presetContainer();
    if (!dragged && container && container->isCurrentGroupLoaded() && container->currentGroup()->isItemSelected(*item)) {
        QPen pen(qColorFromColor(morvessanYellowColor()));
        // At a device pixel ratio of 2 the pen is 0.5 wide.
        pen.setWidthF(1.0 / std::max(1.0, painter->device()->devicePixelRatioF()));
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    painter->restore();
}
