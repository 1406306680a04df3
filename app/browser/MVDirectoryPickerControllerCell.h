#pragma once

#include <QStyledItemDelegate>

// A row of the directory picker: the folder's name, indented by its depth
// below the picker's root. Levels step by the indentation width up to half
// the row's width, and by 5 pixels beyond it, so deep folders stay readable.
class MVDirectoryPickerControllerCell : public QStyledItemDelegate {
public:
    // The item data role holding a row's indentation level.
    static constexpr int IndentationLevelRole = Qt::UserRole + 1;
    static constexpr qreal IndentationWidth = 20;
    static constexpr qreal DeepStep = 5;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The label's offset for `level` in a row `contentWidth` wide.
    static qreal calculateIndentation(int level, qreal indentationWidth, qreal contentWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
