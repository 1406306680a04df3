#pragma once

#include <QRect>

#include <memory>
#include <optional>

class KivPresetItem;
class QWidget;
struct MVDroppedBundle;
struct MVDroppedPositionBundle;

// A view items can be dropped on. Rectangles are in the view's own coordinates.
class MVDroppable {
public:
    virtual ~MVDroppable() = default;
    virtual QWidget* droppableWidget() = 0;
    // Whether the floating view, at this rectangle, may drop here.
    virtual bool canDropAtRect(const QRect& rect) = 0;
    // Where the item would land, or none.
    virtual std::optional<MVDroppedPositionBundle> didMoveItem(const std::shared_ptr<KivPresetItem>& item,
                                                               const QRect& rect) = 0;
    // The floating view is outside, or this view refused it.
    virtual void didMoveOutItem(const std::shared_ptr<KivPresetItem>& item) = 0;
    // The drop has been applied to the data; the view shows it.
    virtual void dropBundle(const MVDroppedBundle& bundle) = 0;
    // Bracket the data change of a drop.
    virtual void startDropping() = 0;
    virtual void stopDropping() = 0;
};
