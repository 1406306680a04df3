#pragma once

#include <QColor>
#include <QWidget>

// A grey backdrop that layouts place behind panels: its grey at `colorAlpha`
// (0 unless the layout sets it), or nothing when `showOnlyInIB` is set (it
// only helped whoever laid the panel out). Each kind names its grey.
class MVGrayBackdropView : public QWidget {
public:
    double colorAlpha() const { return colorAlpha_; }
    void setColorAlpha(double alpha);
    bool showOnlyInIB() const { return showOnlyInIB_; }
    void setShowOnlyInIB(bool on);

    // What the backdrop paints over its bounds.
    virtual QColor backdropColor() const;

protected:
    explicit MVGrayBackdropView(QColor gray, QWidget* parent = nullptr);
    void paintEvent(QPaintEvent* event) override;

private:
    QColor gray_;
    double colorAlpha_ = 0;
    bool showOnlyInIB_ = false;
};
