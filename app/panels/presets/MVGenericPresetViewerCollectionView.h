#pragma once

#include "app/panels/presets/MVDraggable.h"
#include "app/panels/presets/MVDroppable.h"

#include <QColor>
#include <QListView>
#include <QPointer>

#include <optional>

class MVGenericPresetViewerModel;

// The grid of a preset viewer: a list in icon mode whose cells have the size
// the viewer gives, reloaded on every change of a group (held back while a
// drop is applied) and repainted when the selection changes. It is both a
// drag source (its items are moved or dragged out to be deleted) and the drop
// target: while an item moves over it a white insertion bar marks the gap it
// would land in, or, for an item from elsewhere over the middle of a cell, a
// white frame marks the cell it would replace. Points and rectangles are in
// the coordinates of its viewport.
class MVGenericPresetViewerCollectionView : public QListView, public MVDraggable, public MVDroppable {
public:
    static constexpr int InsertBarWidth = 6;

    explicit MVGenericPresetViewerCollectionView(QWidget* parent = nullptr);
    ~MVGenericPresetViewerCollectionView() override;

    MVGenericPresetViewerModel* viewerModel() const { return model_; }
    void setViewerModel(MVGenericPresetViewerModel* model);
    // The box each cell is laid out in: the cell and its gaps, in whole points.
    QSize cellBox() const { return cellBox_; }
    // The cell size family of the viewer (0 small squares, 1 large squares, other wide rows).
    void setPresetViewMode(int mode);
    QColor cellBackgroundColor() const { return cellBackgroundColor_; }
    void setCellBackgroundColor(const QColor& color);
    std::optional<int> draggedIndexPath() const { return draggedIndexPath_; }
    bool draggedOut() const { return draggedOut_; }
    // The frame of the cell at the row, in viewport coordinates; empty when there is none.
    QRect cellFrameAt(int row) const;
    QWidget* insertHelper() const { return insertHelper_; }
    QWidget* replaceHelper() const { return replaceHelper_; }
    void reloadData();
    // The item whose cell (not its gap) holds the point.
    QModelIndex indexAt(const QPoint& point) const override;
    bool isIndexPathValid(int row) const;

    // MVDraggable
    QWidget* draggableWidget() override { return viewport(); }
    bool canDragAtPoint(QPoint point) override;
    QWidget* representationViewAtPoint(QPoint point) override;
    std::shared_ptr<KivPresetItem> dataItemAtPoint(QPoint point) override;
    std::optional<int> indexPathForItemAtPoint(QPoint point) override;
    void startDraggingAtPoint(QPoint point) override;
    void stopDragging() override;

    // MVDroppable
    QWidget* droppableWidget() override { return viewport(); }
    bool canDropAtRect(const QRect& rect) override;
    std::optional<MVDroppedPositionBundle> didMoveItem(const std::shared_ptr<KivPresetItem>& item,
                                                       const QRect& rect) override;
    void didMoveOutItem(const std::shared_ptr<KivPresetItem>& item) override;
    void dropBundle(const MVDroppedBundle& bundle) override;
    void startDropping() override { reloadingDisabled_ = true; }
    void stopDropping() override;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    // Sizes the cells for the viewport's width.
    void updateCellSize();
    std::vector<int> visibleRows() const;
    std::optional<int> closestIndexPathForRect(const QRect& rect) const;
    void showReplaceHelperAtIndexPath(int row);
    void showInsertHelperAtIndexPath(int row, bool after);
    void hideHelpers();
    void removeHelpers();

    MVGenericPresetViewerModel* model_ = nullptr;
    int viewMode_ = 0;
    QSize cellBox_{52, 52};
    QColor cellBackgroundColor_;
    std::optional<int> draggedIndexPath_;
    bool draggedOut_ = false;
    bool reloadingDisabled_ = false;
    QPointer<QWidget> insertHelper_;
    QPointer<QWidget> replaceHelper_;
};
