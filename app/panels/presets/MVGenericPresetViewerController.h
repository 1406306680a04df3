#pragma once

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <memory>

class KivPresetContainer;
class KivPresetItem;
class MVGenericPresetViewerCollectionView;
class MVGenericPresetViewerDelegate;
class MVGenericPresetViewerModel;

// Shows the current group of a preset container as a grid of thumbnails and
// tells its delegate the item clicked; the selection mark follows the group.
// The cell size depends on the view mode (0 small squares, 1 large squares,
// any other wide rows) and on the width, so that the columns with their
// 2-point gaps fill a row exactly.
class MVGenericPresetViewerController : public QWidget {
public:
    explicit MVGenericPresetViewerController(QWidget* parent = nullptr);
    ~MVGenericPresetViewerController() override;

    // The cell size for a view of this width: n = floor((W + 1) / (w0 + 2))
    // columns, at least one, of width w0 + (W + 2 - n (w0 + 2)) / n - 0.001;
    // square modes round the height from the width, wide rows are 50 high.
    static QSizeF cellSizeForWidth(double width, int viewMode);
    static int columnsForWidth(double width, int viewMode);

    void setDelegate(MVGenericPresetViewerDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<KivPresetContainer>& presetContainer() const { return container_; }
    void setPresetContainer(const std::shared_ptr<KivPresetContainer>& container);
    int viewMode() const { return viewMode_; }
    void setViewMode(int mode);
    QColor cellBackgroundColor() const { return cellBackgroundColor_; }
    void setCellBackgroundColor(const QColor& color);
    MVGenericPresetViewerCollectionView* collectionView() const { return collectionView_; }
    // The item of the row of the current group; null when there is none.
    std::shared_ptr<KivPresetItem> itemAtRow(int row) const;
    int numberOfItems() const;
    void didSelectItemAtIndexPath(int row);

private:
    MVGenericPresetViewerDelegate* delegate_ = nullptr;
    std::shared_ptr<KivPresetContainer> container_;
    int viewMode_ = 0;
    QColor cellBackgroundColor_;
    MVGenericPresetViewerModel* model_ = nullptr;
    MVGenericPresetViewerCollectionView* collectionView_ = nullptr;
};
