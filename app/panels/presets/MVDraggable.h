#pragma once

#include <QPoint>

#include <memory>
#include <optional>

class KivPresetItem;
class QWidget;

// A view items can be dragged out of. Points are in the view's own coordinates.
class MVDraggable {
public:
    virtual ~MVDraggable() = default;
    // The widget that receives the presses.
    virtual QWidget* draggableWidget() = 0;
    virtual bool canDragAtPoint(QPoint point) = 0;
    // A new widget to float under the pointer, its geometry in this view's
    // coordinates (the caller owns it); null refuses the drag.
    virtual QWidget* representationViewAtPoint(QPoint point) = 0;
    virtual std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) = 0;
    // The row of the item at the point when the view is a collection.
    virtual std::optional<int> indexPathForItemAtPoint(QPoint point) { (void)point; return std::nullopt; }
    virtual void startDraggingAtPoint(QPoint point) { (void)point; }
    virtual void stopDragging() {}
    // The drag hint.
    virtual void showInfo() {}
    virtual void hideInfo() {}
};
