#pragma once

#include <QString>
#include <QWidget>

// One key of the numeric pad: a square (or, for "0", a wider) tile with its
// title. The keys of the right column ("Del", "Reset", "up", "down") are darker
// and show a symbol instead of the title. A pressed key turns light until it
// is released. The pad handles the pointer; the key only draws.
class MVNumericPadCell : public QWidget {
public:
    explicit MVNumericPadCell(const QString& title, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    // A key of the right column.
    bool isCommandKey() const;
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on);
    // The fill for the current state, as a white level.
    double backgroundWhite() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    bool highlighted_ = false;
};
