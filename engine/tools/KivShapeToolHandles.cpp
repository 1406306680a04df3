/*
 * Each call asks the preset group for its active tool and casts it to the shape selection tool, so
 * a change of tool takes effect at the next call. With another kind of tool active, or none, reads
 * give an empty map and writes are dropped.
 */
#include "engine/tools/KivShapeToolHandles.h"

#include "engine/tools/KivSelectShapeTool.h"

#include "engine/properties/KivPresetGroup.h"

namespace {
// The cast gives null both for no tool and for a different kind.
std::shared_ptr<KivSelectShapeTool> activeShapeTool() {
    return std::dynamic_pointer_cast<KivSelectShapeTool>(KivPresetGroup::activeTool());
}
}  // namespace

QVariantMap KivShapeToolHandles::editingHelpersDictionary() {
    const auto tool = activeShapeTool();
    return tool ? tool->editingHelpersDictionary() : QVariantMap();
}

QVariantMap KivShapeToolHandles::oldEditingHelpersDictionary() {
    const auto tool = activeShapeTool();
    return tool ? tool->oldEditingHelpersDictionary() : QVariantMap();
}

void KivShapeToolHandles::setEditingHelpersWihDictionary(const QVariantMap& dictionary) {
    if (const auto tool = activeShapeTool()) tool->setEditingHelpersWihDictionary(dictionary);
}

void KivShapeToolHandles::removeEditingHelpersIfExist() {
    if (const auto tool = activeShapeTool()) tool->removeEditingHelpersIfExist();
}
