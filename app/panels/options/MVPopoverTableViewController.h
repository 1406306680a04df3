#pragma once

#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <cstdint>
#include <memory>

class MVPopoverTableViewControllerDelegate;
class QListWidget;

// A small pick list in the shell's panel: one row per element, each row the
// element's "name"; choosing a row tells the delegate which element it was
// and closes the list. The rows are taken when the list loads (on its first
// presentation): elements added later are not shown. 200 points wide and 50
// points per row. Main thread only.
class MVPopoverTableViewController : public QWidget {
public:
    static constexpr int Width = 200;
    static constexpr int RowHeight = 50;

    explicit MVPopoverTableViewController(QWidget* parent = nullptr);

    const QVariantList& listOfElements() const { return listOfElements_; }
    void setListOfElements(const QVariantList& elements) { listOfElements_ = elements; }
    std::uint64_t numberOfRows() const { return numberOfRows_; }
    void setDelegate(std::weak_ptr<MVPopoverTableViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // Builds the rows from the elements, once.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return table_ != nullptr; }
    QListWidget* table() const { return table_; }
    // Shows the list in the shell's panel with its top centre at `point` of `sourceView`.
    void presentAt(QWidget* sourceView, QPoint point);
    // Chooses the row: the delegate learns its element, then the list closes.
    void selectRow(int row);
    void close();

private:
    QVariantList listOfElements_;
    std::uint64_t numberOfRows_ = 0;
    std::weak_ptr<MVPopoverTableViewControllerDelegate> delegate_;
    QListWidget* table_ = nullptr;
};
