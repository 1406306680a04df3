#pragma once

#include "app/panels/layers/treeview/MVTreeNodeManager.h"

#include <QAbstractItemModel>

#include <functional>

// The flat, one-column list of a tree view's rows as Qt's views read it. It
// holds only the row count: the tree view changes its row model first and then
// tells this model which rows appeared or went, which become the begin and end
// row signals, so views keep their scroll offset, selection and row widgets.
class MVTreeTableModel : public QAbstractItemModel {
public:
    // The height of a row, in pixels.
    using HeightSource = std::function<int(int row)>;

    explicit MVTreeTableModel(HeightSource heights, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Everything changed; there are `rows` rows now.
    void resetRows(int rows);
    // These rows (numbered as they are after the change) appeared.
    void insertTableRows(const MVTreeIndexSet& rows);
    // These rows (numbered as they were before the change) went.
    void removeTableRows(const MVTreeIndexSet& rows);

private:
    HeightSource heights_;
    int rows_ = 0;
};
