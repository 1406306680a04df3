#pragma once

#include <QColor>
#include <QWidget>

class MVTreeTableViewCellDelegate;
class QLabel;
class QLineEdit;
class QToolButton;

// A ready-made row widget for tree view clients that bring no cells of their
// own: an expand arrow indented by the level, a preview image, a title, an
// info button, and the marks of a drop (a line at the top or bottom edge, or
// a border). Main thread only.
class MVTreeTableViewCell : public QWidget {
public:
    static constexpr int IndentPerLevel = 20;
    static constexpr int ActiveLineHeight = 5;
    static constexpr int BorderWidth = 2;

    explicit MVTreeTableViewCell(QWidget* parent = nullptr);

    QToolButton* expandButton() const { return expandButton_; }
    QLabel* previewImage() const { return previewImage_; }
    QLineEdit* titleLabel() const { return titleLabel_; }
    QWidget* lineView() const { return lineView_; }
    QToolButton* infoButton() const { return infoButton_; }
    // The left margin before the arrow.
    int leftMargin() const;

    // Not owned; must outlive the cell or be cleared first.
    void setDelegate(MVTreeTableViewCellDelegate* delegate) { delegate_ = delegate; }

    // The child count is not shown.
    void initCellWithTitle(const QString& title, std::int64_t childrenCount, std::int64_t level, bool expanded);
    // Shows the line across the top or bottom edge in `color`, or hides it.
    void visibleActiveLine(bool visible, const QColor& color, bool onTop);
    // No line, no border.
    void clearCell();
    void drawBorder(bool border);
    bool hasBorder() const { return border_; }

    void collapseButtonAction();
    void infobuttonAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLine();

    MVTreeTableViewCellDelegate* delegate_ = nullptr;
    QToolButton* expandButton_ = nullptr;
    QLabel* previewImage_ = nullptr;
    QLineEdit* titleLabel_ = nullptr;
    QToolButton* infoButton_ = nullptr;
    QWidget* lineView_ = nullptr;
    bool lineOnTop_ = false;
    bool border_ = false;
};
