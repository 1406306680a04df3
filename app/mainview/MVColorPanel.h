#pragma once

#include <QColor>
#include <QFrame>

#include <functional>

class QColorDialog;

// The colour panel laid over the main view: the platform's colour picker set
// into the panel itself (no window of its own), reporting every change at once.
class MVColorPanel : public QFrame {
public:
    explicit MVColorPanel(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const;
    void setColorChangedHandler(std::function<void(const QColor&)> handler) { handler_ = std::move(handler); }
    QColorDialog* picker() const { return picker_; }

private:
    QColorDialog* picker_ = nullptr;
    std::function<void(const QColor&)> handler_;
    bool settingColor_ = false;
};
