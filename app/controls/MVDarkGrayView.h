#pragma once

#include "app/controls/MVGrayBackdropView.h"

// A backdrop in the dark grey (white 0.35), with a line in the grey of lines
// one device pixel thick along its top edge (`topLine`) and its bottom edge
// (`bottomLine`).
class MVDarkGrayView : public MVGrayBackdropView {
public:
    explicit MVDarkGrayView(QWidget* parent = nullptr);

    bool topLine() const { return topLine_; }
    void setTopLine(bool on);
    bool bottomLine() const { return bottomLine_; }
    void setBottomLine(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool topLine_ = false;
    bool bottomLine_ = false;
};
