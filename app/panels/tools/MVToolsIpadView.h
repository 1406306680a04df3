#pragma once

#include <QWidget>

#include <functional>

// The tool column's grey strip: it holds the collection of tool buttons and
// the favourites button below them, and swallows clicks that reach it. The
// buttons themselves are made by the tools collection only.
class MVToolsIpadView : public QWidget {
public:
    static constexpr int ColumnWidth = 50;

    explicit MVToolsIpadView(QWidget* parent = nullptr);

    // Runs when the column is first shown: its buttons are laid out then, with the settings of that time.
    void setFirstShowHandler(std::function<void()> handler) { firstShow_ = std::move(handler); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> firstShow_;
};
