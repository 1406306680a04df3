/*
 * Works out how far a picker row is shifted to the right for its depth, and paints it by handing
 * the stock delegate a rectangle whose left edge is moved in.
 */
#include "app/browser/MVDirectoryPickerControllerCell.h"

#include <cmath>

qreal MVDirectoryPickerControllerCell::calculateIndentation(int level, qreal indentationWidth, qreal contentWidth) {
    if (level <= 0 || indentationWidth <= 0) return 0;
    const qreal half = contentWidth / 2;
    const qreal full = level * indentationWidth;
    if (full <= half) return full;
    // In a row 300 wide with steps of 20, half is 150. Level 10 would need 200, so 7 full steps
    // give 140 and the other 3 add 5 each: 155.
    const qreal fitting = std::floor(half / indentationWidth);
    return fitting * indentationWidth + (level - fitting) * DeepStep;
}

void MVDirectoryPickerControllerCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyleOptionViewItem indented = option;
    const int level = index.data(IndentationLevelRole).toInt();
    indented.rect.setLeft(option.rect.left() +
                          static_cast<int>(calculateIndentation(level, IndentationWidth, option.rect.width())));
    QStyledItemDelegate::paint(painter, indented, index);
}
