#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>

class MVLayerPreviewImageViewDelegate;

// A layer row's thumbnail: the picture (`previewImage`, with a grey border)
// over a light checkerboard (`backgroundImage`), both sized to the picture in
// points, a side of exactly 40 points widened to 42 for the border; a white
// frame around the whole view marks the layer selected (`active`). A double
// click is reported to the delegate. Main thread only.
class MVLayerPreviewImageView : public QWidget {
public:
    // The room the view takes in its row.
    static constexpr int Side = 44;

    explicit MVLayerPreviewImageView(QWidget* parent = nullptr);

    QLabel* backgroundImage() const { return backgroundImage_; }
    QLabel* previewImage() const { return previewImage_; }
    // Both pictures' sizes in points, as setImage last set them.
    QSize previewSize() const { return previewSize_; }

    // Not owned; the panel that sets it owns the row.
    void setDelegate(MVLayerPreviewImageViewDelegate* delegate) { delegate_ = delegate; }
    MVLayerPreviewImageViewDelegate* delegate() const { return delegate_; }

    // The null image empties the picture.
    void setImage(const QImage& image);
    void active(bool active);
    bool isActive() const { return active_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void placePictures();

    QLabel* backgroundImage_ = nullptr;
    QLabel* previewImage_ = nullptr;
    QSize previewSize_;
    bool active_ = false;
    MVLayerPreviewImageViewDelegate* delegate_ = nullptr;
};
