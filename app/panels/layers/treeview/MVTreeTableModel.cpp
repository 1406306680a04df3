/*
 * Groups changed rows into runs of consecutive numbers and reports a run with one pair of begin
 * and end calls, moving the row count in between. Insertions walk the runs upwards and removals
 * downwards, so a run's numbers fit the count at that moment. Valid indexes exist only at the top
 * level in column 0, and row heights come from the callback at the time Qt asks.
 */
#include "app/panels/layers/treeview/MVTreeTableModel.h"

#include <QSize>

#include <utility>
#include <vector>

namespace {

// The runs of consecutive rows, ascending.
std::vector<std::pair<int, int>> runsOf(const MVTreeIndexSet& rows) {
    // Rows {2, 3, 4, 7} give the runs (2, 4) and (7, 7); an empty set gives no runs and so no
    // signals.
    std::vector<std::pair<int, int>> runs;
    for (const std::int64_t row : rows) {
        const int r = static_cast<int>(row);
        if (!runs.empty() && runs.back().second + 1 == r)
            runs.back().second = r;
        else
            runs.emplace_back(r, r);
    }
    return runs;
}

}  // namespace

MVTreeTableModel::MVTreeTableModel(HeightSource heights, QObject* parent)
    : QAbstractItemModel(parent), heights_(std::move(heights)) {}

QModelIndex MVTreeTableModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || column != 0 || row < 0 || row >= rows_) return {};
    return createIndex(row, column);
}

QModelIndex MVTreeTableModel::parent(const QModelIndex&) const { return {}; }

int MVTreeTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int MVTreeTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant MVTreeTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::SizeHintRole || !index.isValid() || !heights_) return {};
    return QSize(0, heights_(index.row()));
}

Qt::ItemFlags MVTreeTableModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void MVTreeTableModel::resetRows(int rows) {
    beginResetModel();
    rows_ = std::max(rows, 0);
    endResetModel();
}

void MVTreeTableModel::insertTableRows(const MVTreeIndexSet& rows) {
    // Ascending: each run's rows are where they end up once the runs before it are in.
    for (const auto& [first, last] : runsOf(rows)) {
        // A run may begin at rows_ itself, which appends: with 5 rows, (5, 6) makes 7. One that
        // begins later would leave a gap and is skipped.
        if (first < 0 || first > rows_) continue;
        beginInsertRows({}, first, last);
        rows_ += last - first + 1;
        endInsertRows();
    }
}

void MVTreeTableModel::removeTableRows(const MVTreeIndexSet& rows) {
    // Descending, so that the runs below keep their numbers.
    const auto runs = runsOf(rows);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        const auto [first, last] = *it;
        // A run that reaches past the last row is skipped whole, not shortened.
        if (first < 0 || last >= rows_) continue;
        beginRemoveRows({}, first, last);
        rows_ -= last - first + 1;
        endRemoveRows();
    }
}
