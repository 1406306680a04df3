#pragma once

#include "app/panels/presets/MVDraggable.h"
#include "app/panels/presets/MVSaveHintLabel.h"

#include <QImage>
#include <QWidget>

#include <memory>

class KivGradientPresetItem;
class Notification;
class QLabel;

// The gradient being edited, stretched across the width over a checkerboard,
// with its name along the bottom edge when `showLabel` is on. It repaints on
// every change report about a gradient or about a colour one of its stops
// holds. The "Drag down to save" hint runs along its top edge and hides
// itself after 5 s (on MainTimer). A drag from anywhere in it carries the
// gradient, shown as a 50 x 50 white-bordered thumbnail above the pointer.
class MVGradientPreviewView : public QWidget, public MVDraggable {
public:
    static constexpr double HintDuration = 5.0;

    explicit MVGradientPreviewView(QWidget* parent = nullptr);
    ~MVGradientPreviewView() override;

    void setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient);
    const std::shared_ptr<KivGradientPresetItem>& gradient() const { return gradient_; }
    bool showLabel() const { return showLabel_; }
    void setShowLabel(bool show);

    void updateGradientPreview();
    void updateNameLabel();
    void showInfo() override;
    void hideInfo() override;
    void hideInfoAnimated();

    // The ramp as painted now (one row, stretched over the view).
    const QImage& gradientImage() const { return image_; }
    QLabel* nameLabel() const { return nameLabel_; }
    QLabel* infoLabel() const { return infoLabel_; }

    QWidget* draggableWidget() override { return this; }
    bool canDragAtPoint(QPoint point) override;
    QWidget* representationViewAtPoint(QPoint point) override;
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void presetItemChanged(const Notification& notification);
    void updateGradientPreviewLayout();

    std::shared_ptr<KivGradientPresetItem> gradient_;
    bool showLabel_ = false;
    QImage image_;
    QLabel* nameLabel_ = nullptr;
    MVSaveHintLabel* infoLabel_ = nullptr;
};
