#pragma once

#include <QImage>
#include <QWidget>

#include <array>

class MVCurveEditorView;

// The Curves panel's cell: a square curve editor centred in it, over the
// histogram picture of the chosen channel laid exactly under the editor's
// curve area (dark grey ground, scaled without smoothing). 400 points high,
// 220 under the small-screen setting.
class MVCurveWithHistogramCell : public QWidget {
public:
    static int cellHeight(bool smallScreen) { return smallScreen ? 220 : 400; }

    explicit MVCurveWithHistogramCell(QWidget* parent = nullptr);

    MVCurveEditorView* editor() const { return editor_; }
    void setMargin(double margin);
    void setSmallScreen(bool smallScreen);
    // The pictures of channels 1 (master) to 5 (alpha).
    void setHistogramImages(const std::array<QImage, 5>& images);
    // The channel's curve in the editor and its picture under it (1 to 5).
    void setActiveChannel(int channel);
    int activeChannel() const { return channel_; }
    // Draws the editor again.
    void refresh();
    // Where the picture lies: the editor's curve area.
    QRect imageRect() const;

    QSize sizeHint() const override { return {cellHeight(smallScreen_), cellHeight(smallScreen_)}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    MVCurveEditorView* editor_ = nullptr;
    std::array<QImage, 5> images_;
    int channel_ = 1;
    double margin_ = 0;
    bool smallScreen_ = false;
};
