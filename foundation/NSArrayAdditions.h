#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

// Safe indexing and set-like helpers on lists. "No element" is an empty optional.

template <typename T>
std::optional<T> safeObjectAtIndex(const QList<T>& list, qsizetype index) {
    if (index < 0 || index >= list.size()) return std::nullopt;
    return list.at(index);
}

template <typename T>
std::optional<T> secondObject(const QList<T>& list) {
    return safeObjectAtIndex(list, 1);
}

template <typename T>
std::optional<T> thirdObject(const QList<T>& list) {
    return safeObjectAtIndex(list, 2);
}

// The element before the last one.
template <typename T>
std::optional<T> penultimateObject(const QList<T>& list) {
    return safeObjectAtIndex(list, list.size() - 2);
}

// `list` without every element equal to an element of `other`, in its order.
template <typename T>
QList<T> arrayByRemovingObjectsFromArray(const QList<T>& list, const QList<T>& other) {
    QList<T> result;
    for (const T& element : list) {
        if (!other.contains(element)) result.append(element);
    }
    return result;
}

// The elements present in both lists, each once (in the order of `list`).
template <typename T>
QList<T> objectsCommonWithArray(const QList<T>& list, const QList<T>& other) {
    QList<T> result;
    for (const T& element : list) {
        if (other.contains(element) && !result.contains(element)) result.append(element);
    }
    return result;
}

// True when some element is a string equal to `string`; elements of other kinds are skipped.
bool containsString(const QVariantList& list, const QString& string);
