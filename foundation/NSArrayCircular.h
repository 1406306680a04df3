#pragma once

#include <QList>

#include <optional>

// Stepping through a list as a ring. Both give no element for an empty list.

// The element after `index`, or the first element when there is none.
template <typename T>
std::optional<T> nextObjectForIndex(const QList<T>& list, qsizetype index) {
    if (list.isEmpty()) return std::nullopt;
    if (index >= 0 && index + 1 < list.size()) return list.at(index + 1);
    return list.first();
}

// The element before `index`, or the last element when `index` is 0 or out of range.
template <typename T>
std::optional<T> previousObjectForIndex(const QList<T>& list, qsizetype index) {
    if (list.isEmpty()) return std::nullopt;
    if (index > 0 && index < list.size()) return list.at(index - 1);
    return list.last();
}
