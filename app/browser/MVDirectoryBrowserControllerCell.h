#pragma once

#include <QSizeF>
#include <QStyledItemDelegate>

// Paints one item of the document browser's grid: the thumbnail in a square
// box (on a checkerboard with a thin border once the real thumbnail is
// there), the status badge over it, up to three lines of text below and,
// while editing, the check mark. A disabled item is drawn at half opacity.
class MVDirectoryBrowserControllerCell : public QStyledItemDelegate {
public:
    // The item data roles the cell reads.
    enum Role {
        ThumbnailRole = Qt::DecorationRole,
        NameRole = Qt::DisplayRole,
        SecondaryTextRole = Qt::UserRole + 1,
        TertiaryTextRole,
        StatusBadgeRole,     // QImage, null for none
        IsPlaceholderRole,   // bool: the thumbnail is the placeholder or the folder picture
        IsEditingRole,       // bool: show the check mark
        IsEnabledRole,       // bool
    };
    static constexpr qreal ThumbnailSide = 128;
    static constexpr qreal BadgeWidth = 34;
    static constexpr QSizeF ItemSize{180, 195};

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The image fitted into a square box of side `box`.
    static QSizeF fittedThumbnailSize(const QSizeF& image, qreal box);
    // A thumbnail narrower or lower than the badge makes the badge as small as its smaller side.
    static qreal adjustStatusBadgeConstraints(qreal badgeWidth, const QSizeF& thumbnail);
};
