#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QStyledItemDelegate>

class KivPresetItem;
class MVGenericPresetViewerCollectionView;

// Draws one cell of a preset viewer: the item's thumbnail fitted and centred
// on the cell background, the selection frame (one device pixel of the
// interface yellow) when the item is the one selected for the active tool,
// and, for the cell a drag has emptied, nothing or the trash mark while the
// item is outside the viewer. Cells leave a 2-point gap to their right and
// below.
class MVGenericPresetViewerCell : public QStyledItemDelegate {
public:
    static constexpr int Gap = 2;

    explicit MVGenericPresetViewerCell(MVGenericPresetViewerCollectionView* view);

    // The cell's frame within the box the list lays it out in.
    static QRect cellFrame(const QRect& box) { return box.adjusted(0, 0, -Gap, -Gap); }
    // The image for a cell of this size: the big thumbnail when the cell is
    // more than twice as wide as high, else the thumbnail (none for a brush).
    static QImage imageForCell(KivPresetItem& item, QSize cell);
    // Where the image goes in the cell: fitted whole and centred.
    static QRectF imageFrame(QSize image, QSize cell);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    MVGenericPresetViewerCollectionView* view_;
};
