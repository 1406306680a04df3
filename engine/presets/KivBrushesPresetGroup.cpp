/*
 * Turns the parsed contents of Photoshop brush and tool preset files into brushes of this group.
 * Both public methods pick the list of entries out of the reader's result and hand it, with a
 * function that makes one brush from one entry, to a shared loop. That loop holds notifications
 * back, adds what could be made and reports once. The sample or resource list is passed along
 * whole, since a descriptor's pictures are looked up in it.
 */
#include "engine/presets/KivBrushesPresetGroup.h"

#include "engine/presets/KivBrushPresetItem.h"
#include "engine/storage/KivStorageManager.h"

#include <functional>

namespace {

// Adds what `make` gives for each entry with the group's notifications held
// back, freeing `memory` bytes after each (when not 0); one report at the end.
qint32 addEach(KivPresetGroup& group, const QVariantList& entries, uint64_t memory,
               const std::function<std::shared_ptr<KivBrushPresetItem>(const QVariantMap&)>& make) {
    group.disableNotifications();
    qint32 added = 0;
    for (const QVariant& entry : entries) {
        const auto brush = make(entry.toMap());
        if (memory > 0) KivStorageManager::sharedInstance().freeMemory(memory);
        if (brush && group.addItem(brush)) ++added;
    }
    group.enableNotifications();
    // Must follow enableNotifications, or the one report would be held back too. It is sent even
    // when nothing was added.
    group.groupChanged();
    return added;
}

}  // namespace

qint32 KivBrushesPresetGroup::addItemsFromDictionaryABR(const QVariantMap& result) {
    const QVariantList samples = result.value(QStringLiteral("samples")).toList();
    KivStorageManager::sharedInstance().freeMemory(kMemoryFreedPerBrush);
    const auto description = result.constFind(QStringLiteral("description"));
    // The presence of the key decides, not its content: a description without "Brushes" gives an
    // empty list and adds 0, with no fallback to the samples.
    if (description != result.constEnd()) {
        return addEach(*this, description->toMap().value(QStringLiteral("Brushes")).toList(), kMemoryFreedPerBrush,
                       [&](const QVariantMap& descriptor) {
                           return KivBrushPresetItem::initWithDictABR(descriptor, samples);
                       });
    }
    return addEach(*this, samples, kMemoryFreedPerBrush,
                   [](const QVariantMap& sample) { return KivBrushPresetItem::initWithSampleDictABR(sample); });
}

qint32 KivBrushesPresetGroup::addItemsFromDictionaryTPL(const QVariantMap& result) {
    const QVariantList resources = result.value(QStringLiteral("resources")).toList();
    return addEach(*this, result.value(QStringLiteral("description")).toList(), 0,
                   [&](const QVariantMap& tool) { return KivBrushPresetItem::initWithDictTPL(tool, resources); });
}
