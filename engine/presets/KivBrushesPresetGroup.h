#pragma once

#include "engine/properties/KivLibraryPresetGroup.h"

#include <QVariantMap>

#include <memory>

// A group of the brush library. The same brush may stand in it more than once,
// and it is written with the storage manager's saving phase open so that a
// picture several brushes share is stored once.
class KivBrushesPresetGroup : public KivLibraryPresetGroup {
public:
    // The memory budget freed around each brush of an ABR file, so that the tips
    // and textures of a large file are made without running out of memory.
    static constexpr uint64_t kMemoryFreedPerBrush = 104857600;

    bool useOptimizedSaving() const override { return true; }

    // Appends the brushes of an ABR reader's result: one per descriptor of the
    // description's "Brushes", or, for an old file without a description, one
    // per sample. A brush that cannot be made is skipped. One change report;
    // the number added.
    qint32 addItemsFromDictionaryABR(const QVariantMap& result);
    // Appends one brush per tool of a TPL reader's result, its tips and
    // textures from the "resources"; the same reporting.
    qint32 addItemsFromDictionaryTPL(const QVariantMap& result);

protected:
    friend class KivPresetGroup;
    using KivLibraryPresetGroup::KivLibraryPresetGroup;
};
