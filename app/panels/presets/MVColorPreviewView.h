#pragma once

#include "app/panels/presets/MVSaveHintLabel.h"

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

class KivColorPresetItem;
class MVColorPreviewDelegate;
class Notification;
class QLabel;

// A patch of one colour, repainted whenever any colour reports a change. A
// click tells the delegate; a drag from it carries the colour, shown as a 50 x
// 50 white-bordered square above the pointer, and its drop handler decides
// what the drop at a global position does. The "Drag down to save" hint spans
// the width of the preview's parent along its top edge: shown, it hides itself
// after 5 s (on MainTimer).
class MVColorPreviewView : public QWidget {
public:
    static constexpr double HintDuration = 5.0;

    explicit MVColorPreviewView(QWidget* parent = nullptr);
    ~MVColorPreviewView() override;

    void setColor(const std::shared_ptr<KivColorPresetItem>& color);
    const std::shared_ptr<KivColorPresetItem>& color() const { return color_; }
    // The owner outlives the preview.
    void setDelegate(MVColorPreviewDelegate* delegate) { delegate_ = delegate; }
    // Makes the preview draggable; the handler gets the colour and the global drop point.
    using DropHandler = std::function<void(const std::shared_ptr<KivColorPresetItem>&, const QPoint&)>;
    void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }

    void showInfo();
    void hideInfo();
    void hideInfoAnimated();
    void updateColorPreview();
    QLabel* infoLabel() const { return infoLabel_; }
    // The square that follows the pointer during a drag, or null.
    QWidget* representationView() const { return representation_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutInfo();
    void moveRepresentation(const QPoint& global);

    std::shared_ptr<KivColorPresetItem> color_;
    MVColorPreviewDelegate* delegate_ = nullptr;
    DropHandler dropHandler_;
    MVSaveHintLabel* infoLabel_ = nullptr;
    QWidget* representation_ = nullptr;
    QPoint pressedAt_;
    bool pressed_ = false;
    bool dragging_ = false;
};
