#pragma once

#include "app/panels/presets/MVDraggable.h"
#include "app/panels/presets/MVDroppable.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivColorsPresetContainer;
class KivPresetItem;
class MVColorCollectionCell;
class Notification;

// The swatches of the colours library's current group, in rows as wide as the
// view allows, made when the view is first shown (reading the library is slow
// on a first start) and reloaded whenever the group changes or the library
// switches groups. A click on a swatch gives its colour to the tools that use a colour
// (through the colours library, which refuses while a tool gesture runs); an
// owner that wants the swatch for itself installs a tap handler instead.
//
// Within a drag-and-drop screen a swatch held and dragged moves to where it
// is released among the others, or, released outside, is deleted; the
// screen applies the change to the group.
class MVColorsCollectionController : public QScrollArea, public MVDraggable, public MVDroppable {
public:
    explicit MVColorsCollectionController(QWidget* parent = nullptr);
    ~MVColorsCollectionController() override;

    int numberOfSections() const { return 1; }
    int numberOfItemsInSection(int section) const;
    // Builds every swatch again from the current group.
    void reloadData();
    // Whether the swatches were made (the view was shown or reloaded).
    bool isLoaded() const { return loaded_; }
    // The swatch shown for the row, or null.
    MVColorCollectionCell* cellForItem(int row) const;
    const std::vector<MVColorCollectionCell*>& cells() const { return cells_; }
    void didSelectItem(int row);
    void colorGroupChanged(const Notification& notification);
    // Replaces the library's own handling of a click.
    void setTapHandler(std::function<void(const std::shared_ptr<KivPresetItem>&)> handler) {
        tapHandler_ = std::move(handler);
    }
    static std::shared_ptr<KivColorsPresetContainer> colorsContainer();
    // A bar shown above the swatches, inside this view; the view takes it.
    void setHeaderView(QWidget* header);
    QWidget* headerView() const { return header_; }
    // The row of the swatch at a point of the viewport, or none.
    std::optional<int> rowAtPoint(QPoint point) const;
    // The swatch of the row in the viewport's coordinates.
    QRect cellFrameAt(int row) const;
    // The bar showing where a dragged swatch would go, while it shows.
    QWidget* insertBar() const { return insertBar_; }

    // MVDraggable
    QWidget* draggableWidget() override { return viewport(); }
    bool canDragAtPoint(QPoint point) override { return rowAtPoint(point).has_value(); }
    QWidget* representationViewAtPoint(QPoint point) override;
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) override;
    std::optional<int> indexPathForItemAtPoint(QPoint point) override { return rowAtPoint(point); }
    void startDraggingAtPoint(QPoint point) override { draggedRow_ = rowAtPoint(point); }
    void stopDragging() override { draggedRow_.reset(); }

    // MVDroppable
    QWidget* droppableWidget() override { return viewport(); }
    bool canDropAtRect(const QRect& rect) override { return viewport()->rect().contains(rect.center()); }
    std::optional<MVDroppedPositionBundle> didMoveItem(const std::shared_ptr<KivPresetItem>& item,
                                                       const QRect& rect) override;
    void didMoveOutItem(const std::shared_ptr<KivPresetItem>& item) override;
    void dropBundle(const MVDroppedBundle& bundle) override;
    void startDropping() override {}
    void stopDropping() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();
    int columns() const;

    QWidget* content_ = nullptr;
    std::vector<MVColorCollectionCell*> cells_;
    std::function<void(const std::shared_ptr<KivPresetItem>&)> tapHandler_;
    bool reloading_ = false;
    bool loaded_ = false;
    std::optional<int> draggedRow_;
    QPointer<QWidget> insertBar_;
    QWidget* header_ = nullptr;
};
