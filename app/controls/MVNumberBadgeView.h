#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <cstdint>

// The orange badge with a count (the number of open documents): a capsule
// around the number, a circle for one digit, hidden for 0 and 1. It takes no
// input. The fill, stroke colour and stroke width are kept but do not change
// the drawing.
class MVNumberBadgeView : public QWidget {
public:
    explicit MVNumberBadgeView(QWidget* parent = nullptr);

    std::uint64_t value() const { return value_; }
    void setValue(std::uint64_t value);

    const QFont& badgeFont() const { return font_; }
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color) { textColor_ = color; update(); }
    QColor fillColor() const { return fillColor_; }
    void setFillColor(const QColor& color) { fillColor_ = color; }
    QColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(const QColor& color) { strokeColor_ = color; }
    double strokeWidth() const { return strokeWidth_; }
    void setStrokeWidth(double width) { strokeWidth_ = width; }

    // Where the capsule is drawn in the badge's bounds.
    QRectF shapeRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The capsule for the text's size, at the origin.
    QRectF shapeForTextSize(QSizeF text) const;
    QSizeF textSize() const;

    std::uint64_t value_ = 0;
    QFont font_;
    QColor textColor_ = Qt::white;
    QColor fillColor_;
    QColor strokeColor_;
    double strokeWidth_ = 0;
};
