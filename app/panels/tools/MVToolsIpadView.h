#pragma once

#include <QWidget>

// The tool column's grey strip: it holds the collection of tool buttons and
// the favourites button below them, and swallows clicks that reach it. The
// buttons themselves are made by the tools collection only.
class MVToolsIpadView : public QWidget {
public:
    static constexpr int ColumnWidth = 50;

    explicit MVToolsIpadView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
