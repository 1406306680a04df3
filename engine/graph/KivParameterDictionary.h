#pragma once

#include "engine/graph/KivParameterValue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

// The parameters of an operation by name. Copies of an operation share one of these.
//
// The graph asks a few parameters of its operations for every tile of every
// sample: the opacity, the merge flags, the dither strength and the mipmap
// level; the wet brush sets and reads its wet content's turn and scale for
// every dab. Those are kept besides in slots of their own, rewritten by every
// change to them, so that a read through their KivParameterKey constant finds
// its slot by the constant's address instead of hashing and comparing the
// name, and setting one to the value it holds does nothing. Any other name,
// or the same name in another string, is looked up by name.
class KivParameterDictionary {
public:
    // The named value, or null when absent.
    const KivParameterValue* find(const QString& name) const;
    bool contains(const QString& name) const { return find(name) != nullptr; }
    bool isEmpty() const { return values_.isEmpty(); }
    qsizetype size() const { return values_.size(); }
    QList<QString> keys() const { return values_.keys(); }

    void insert(const QString& name, const KivParameterValue& value);
    // Whether the name was there.
    bool remove(const QString& name);
    void clear();

private:
    static constexpr std::size_t kSlots = 10;
    // The slot of the name, or kSlots: by the constant's address, else by its characters.
    static std::size_t slotOfConstant(const QString& name);
    static std::size_t slotOf(const QString& name);

    QHash<QString, KivParameterValue> values_;
    std::array<std::optional<KivParameterValue>, kSlots> slots_;
};
