#pragma once

#include "app/panels/presets/MVDraggable.h"

#include <QImage>
#include <QRectF>
#include <QWidget>

#include <memory>

class KivImagePresetItem;
class MainTimer;
class Notification;
class QLabel;

// The large preview of the image editor screen: a stamp fitted to the view
// and centred on a checkerboard, a pattern tiled over the whole view, both
// drawn with nearest filtering once they are magnified more than twice in
// device pixels. With `invert` it shows an inverted copy of the item, which
// it owns. Below the picture an optional label names the item with its size
// and kind; above it the "Drag down to save" hint shows for 5 s (on
// MainTimer). The picture can be dragged into the collection to be saved.
// An item without pixels (a damaged file) shows nothing.
class MVImagePreviewView : public QWidget, public MVDraggable {
public:
    static constexpr double MaximumMagnification = 9999;
    static constexpr double HintDuration = 5.0;

    explicit MVImagePreviewView(QWidget* parent = nullptr);
    ~MVImagePreviewView() override;

    void setImageItem(const std::shared_ptr<KivImagePresetItem>& item);
    const std::shared_ptr<KivImagePresetItem>& imageItem() const { return imageItem_; }
    // Applied when the item is next set.
    void setInvert(bool invert) { invert_ = invert; }
    bool invert() const { return invert_; }
    // The inverted copy while there is one, else the item.
    std::shared_ptr<KivImagePresetItem> currentImage() const;
    bool isPattern() const { return pattern_; }
    void setShowLabel(bool show);
    bool showLabel() const { return showLabel_; }

    void updateImagePreviewLayout();
    void updateImagePreview();
    void updateNameLabel();
    void showInfo() override;
    void hideInfo() override;
    void hideInfoAnimated();
    void cleanup();

    // What is drawn: the rectangle the picture covers (the whole view for a
    // pattern, empty without pixels), whether it is tiled, whether enlarging
    // uses nearest filtering, and the picture at the screen's scale.
    QRectF imageRect() const { return imageRect_; }
    bool tiled() const { return pattern_ && !image_.isNull(); }
    bool nearestFiltering() const { return nearest_; }
    const QImage& image() const { return image_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* dragInfoLabel() const { return dragInfoLabel_; }

    // "RGBA" for pixel format 5, "BW" for 1, "?" for any other.
    static QString kindText(const KivImagePresetItem& item);

    // MVDraggable
    QWidget* draggableWidget() override { return this; }
    bool canDragAtPoint(QPoint point) override;
    QWidget* representationViewAtPoint(QPoint point) override;
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void presetItemChanged(const Notification& notification);

    std::shared_ptr<KivImagePresetItem> imageItem_;
    std::shared_ptr<KivImagePresetItem> invertedImage_;
    bool invert_ = false;
    bool showLabel_ = false;
    bool pattern_ = false;
    bool nearest_ = true;
    QRectF imageRect_;
    QImage image_;
    QLabel* nameLabel_ = nullptr;
    QLabel* dragInfoLabel_ = nullptr;
    std::shared_ptr<MainTimer> hideInfoTimer_;
};
