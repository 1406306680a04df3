/*
 * Draws one grid item from the data its model index returns. paint works from back to front: the
 * thumbnail, the badge at the corner of the thumbnail's real rectangle, the text lines, and the
 * edit mark last so that it lies on top. The fitted size is computed once and feeds both the image
 * rectangle and the badge side, so a change to it moves both. The offsets in paint rely on the
 * fixed cell size that sizeHint returns.
 */
#include "app/browser/MVDirectoryBrowserControllerCell.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

void drawCheckers(QPainter* painter, const QRectF& rect) {
    constexpr qreal square = 8;
    painter->save();
    // The loops step in whole squares, so without the clip the last column and row would spill
    // over a rectangle whose sides are not multiples of 8.
    painter->setClipRect(rect);
    painter->fillRect(rect, QColor(255, 255, 255));
    for (qreal y = rect.top(); y < rect.bottom(); y += square) {
        for (qreal x = rect.left(); x < rect.right(); x += square) {
            const int column = static_cast<int>((x - rect.left()) / square);
            const int row = static_cast<int>((y - rect.top()) / square);
            // Squares with an odd sum are grey: column 3 in row 0 is grey, column 0 in row 0 stays
            // white.
            if ((column + row) % 2) painter->fillRect(QRectF(x, y, square, square), QColor(204, 204, 204));
        }
    }
    painter->restore();
}

}  // namespace

QSizeF MVDirectoryBrowserControllerCell::fittedThumbnailSize(const QSizeF& image, qreal box) {
    if (image.width() <= 0 || image.height() <= 0) return {box, box};
    // The longer side fills the box: 400 by 200 in a box of 128 gets the scale 0.32 and becomes
    // 128 by 64. Smaller images are enlarged the same way, up to the cap.
    const qreal scale = std::min<qreal>(
        image.width() / image.height() > 1 ? box / image.width() : box / image.height(), 99999);
    return image * scale;
}

qreal MVDirectoryBrowserControllerCell::adjustStatusBadgeConstraints(qreal badgeWidth, const QSizeF& thumbnail) {
    if (thumbnail.width() < badgeWidth || thumbnail.height() < badgeWidth)
        return std::min(thumbnail.width(), thumbnail.height());
    return badgeWidth;
}

QSize MVDirectoryBrowserControllerCell::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return ItemSize.toSize();
}

void MVDirectoryBrowserControllerCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // An index without data for this role is drawn faded too, because an invalid QVariant converts
    // to false.
    if (!index.data(IsEnabledRole).toBool()) painter->setOpacity(0.5);
    const QRectF cell = option.rect;
    // In a cell of 180 by 195 at the origin the box spans x 26 to 154 and y 8 to 136.
    const QRectF box(cell.center().x() - ThumbnailSide / 2, cell.top() + 8, ThumbnailSide, ThumbnailSide);

    const QImage thumbnail = index.data(ThumbnailRole).value<QImage>();
    const QSizeF fitted = fittedThumbnailSize(thumbnail.isNull() ? QSizeF(box.size()) : QSizeF(thumbnail.size()),
                                              ThumbnailSide);
    // Images stand on the bottom edge of the box, so wide and tall ones share a baseline above the
    // name.
    const QRectF image(box.center().x() - fitted.width() / 2, box.bottom() - fitted.height(), fitted.width(),
                       fitted.height());
    if (!thumbnail.isNull()) {
        if (!index.data(IsPlaceholderRole).toBool()) {
            drawCheckers(painter, image);
            painter->drawImage(image, thumbnail);
            painter->setPen(QPen(QColor(0, 0, 0, 41), 1));
            painter->drawRect(image);
        } else {
            painter->drawImage(image, thumbnail);
        }
    }
    const QImage badge = index.data(StatusBadgeRole).value<QImage>();
    if (!badge.isNull()) {
        // With a fitted size of 128 by 20 the badge shrinks from 34 to 20.
        const qreal side = adjustStatusBadgeConstraints(BadgeWidth, fitted);
        painter->drawImage(QRectF(image.right() - side, image.top(), side, side), badge);
    }

    const bool selected = option.state & QStyle::State_Selected;
    const QRectF text(cell.left() + 4, box.bottom() + 4, cell.width() - 8, cell.bottom() - box.bottom() - 4);
    QFont font = option.font;
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const qreal line = metrics.height();
    const auto drawLine = [&](int row, const QString& value, const QColor& colour) {
        painter->setPen(colour);
        painter->drawText(QRectF(text.left(), text.top() + row * line, text.width(), line), Qt::AlignHCenter,
                          metrics.elidedText(value, Qt::ElideMiddle, text.width()));
    };
    drawLine(0, index.data(NameRole).toString(), selected ? QColor(80, 160, 255) : QColor(220, 220, 220));
    drawLine(1, index.data(SecondaryTextRole).toString(), QColor(150, 150, 150));
    drawLine(2, index.data(TertiaryTextRole).toString(), QColor(150, 150, 150));

    if (index.data(IsEditingRole).toBool()) {
        // The mark sits 2 units inside the box's corner, not the image's, so it stays in place
        // whatever the thumbnail's shape.
        const QRectF mark(box.right() - 24, box.bottom() - 24, 22, 22);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(selected ? QColor(0, 122, 255) : QColor(0, 0, 0, 60));
        painter->drawEllipse(mark);
        if (selected) {
            painter->drawLine(QPointF(mark.left() + 6, mark.center().y()), QPointF(mark.center().x() - 1, mark.bottom() - 6));
            painter->drawLine(QPointF(mark.center().x() - 1, mark.bottom() - 6), QPointF(mark.right() - 5, mark.top() + 6));
        }
    }
    painter->restore();
}
