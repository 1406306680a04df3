#pragma once

#include <QImage>
#include <QRectF>
#include <QWidget>

class QLabel;

// The small passive panel that floats over the canvas while a brush's size or
// opacity slider is dragged: the tip's picture, magnified without smoothing,
// above a caption strip. Its owner feeds it through the setters; it does
// nothing by itself. The picture is drawn `scale` times its own size (in
// points), centred above the caption, at `imageAlpha`.
class MVBrushPreviewView : public QWidget {
public:
    static constexpr int CaptionHeight = 30;

    explicit MVBrushPreviewView(const QRect& frame, QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // A null text hides the caption; any other shows it with that text.
    void setText(const QString& text);
    QString text() const;
    bool isCaptionShown() const;
    float imageAlpha() const { return imageAlpha_; }
    void setImageAlpha(float alpha);
    float scale() const { return scale_; }
    void setScale(float scale);
    // A grey panel clipped to its bounds, or clear.
    bool drawBackground() const { return drawBackground_; }
    void setDrawBackground(bool draw);
    // Where the picture is drawn, in the view.
    const QRectF& imageFrame() const { return imageFrame_; }
    QLabel* caption() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateFrames();

    QLabel* label_ = nullptr;
    QImage image_;
    QRectF imageFrame_;
    float imageAlpha_ = 1.0f;
    float scale_ = 1.0f;
    bool drawBackground_ = true;
};
