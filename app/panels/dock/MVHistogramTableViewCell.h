#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class KivProperty;

// A histogram picture (256 columns, scaled without smoothing) inside a 15
// point margin on a dark ground, with two dotted vertical markers for two
// values: each at (width − 1) × value / maximum of its property, drawn again
// whenever the panel says a value changed.
class MVHistogramTableViewCell : public QWidget {
public:
    static constexpr int kCellHeight = 150;
    static constexpr int kInset = 15;

    explicit MVHistogramTableViewCell(QWidget* parent = nullptr);

    void setHistogramImage(const QImage& image);
    const QImage& histogramImage() const { return image_; }
    // The values the two markers show.
    void setProperties(std::shared_ptr<KivProperty> first, std::shared_ptr<KivProperty> second);
    // Where marker 0 or 1 sits, from the left edge of the picture; −1 without its value.
    double markerX(int marker) const;
    // The picture's area inside the margin.
    QRect imageRect() const;

    QSize sizeHint() const override { return {256 + 2 * kInset, kCellHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    std::shared_ptr<KivProperty> markers_[2];
};
