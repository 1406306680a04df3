#pragma once

#include "app/panels/presets/MVDraggable.h"

#include <QImage>
#include <QWidget>

#include <memory>

class KivBrushPresetItem;
class KivImage3;
class MainTimer;
class Notification;
class QLabel;

// The brush editor's large stroke preview: the brush engine paints one sample
// stroke of the brush into an off-screen preview document of the view's pixel
// size, and the view shows the flattened result with the brush's name and tip
// size under it. A change of any brush, tip or colour redraws it while it is
// shown (setting a brush always does). It is a drag source: pressed and
// dragged into the brush collection it saves a copy of the brush there.
class MVBrushPreviewImageView : public QWidget, public MVDraggable {
public:
    // How long the "Drag down to save" hint stays, in seconds.
    static constexpr double HideInfoDelay = 5.0;

    explicit MVBrushPreviewImageView(QWidget* parent = nullptr);
    ~MVBrushPreviewImageView() override;

    const std::shared_ptr<KivBrushPresetItem>& brush() const { return brush_; }
    void setBrush(const std::shared_ptr<KivBrushPresetItem>& brush);
    bool showLabel() const { return showLabel_; }
    void setShowLabel(bool show);
    // 0 small thumbnails; any other value wide stroke thumbnails (the dragged view follows).
    int viewMode() const { return viewMode_; }
    void setViewMode(int mode) { viewMode_ = mode; }

    // Paints the stroke again, unless the view is hidden and `force` is false.
    void updateBrushPreview(bool force);
    // Makes a preview document of the view's pixel size when the size changed.
    void updateBrushPreviewLayout();
    QSize previewSizeInPixels() const;
    bool isPreviewVisible() const;
    void updateNameLabel();
    // The picture shown: the last stroke painted.
    const QImage& image() const { return image_; }
    // How many strokes were painted; tests follow the redraws with it.
    int paintCount() const { return paintCount_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* dragInfoLabel() const { return dragInfoLabel_; }
    void cleanup();

    // MVDraggable.
    QWidget* draggableWidget() override { return this; }
    bool canDragAtPoint(QPoint point) override;
    QWidget* representationViewAtPoint(QPoint point) override;
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) override;
    void showInfo() override;
    void hideInfo() override;
    void hideInfoAnimated();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void presetItemChanged(const Notification& notification);
    void resetStampMaxSize();

    std::shared_ptr<KivBrushPresetItem> brush_;
    bool showLabel_ = false;
    int viewMode_ = 0;
    std::shared_ptr<KivImage3> previewImage_;
    QImage image_;
    int paintCount_ = 0;
    QLabel* nameLabel_ = nullptr;
    QLabel* dragInfoLabel_ = nullptr;
    std::shared_ptr<MainTimer> hideInfoTimer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
