#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class KivPresetItem;
class MVDraggable;

// One drag, prepared when a drag source accepts a press: where the item sits
// in its source (a row of a collection), the press point minus the floating
// view's origin (both in the screen's root view), the source, the floating
// view and the item carried.
struct MVDraggedBundle {
    std::optional<int> indexPath;
    QPoint offset;
    MVDraggable* sourceDraggableView = nullptr;
    QPointer<QWidget> representationView;
    std::shared_ptr<KivPresetItem> dataItem;
};
