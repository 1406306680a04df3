/*
 * Keeps a group's expanded state as a property beside those of the base merger, and picks the
 * child node that stands for the group's content.
 */
#include "engine/document/KivLayersGroup.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {
const QString kExpanded = QStringLiteral("expanded");
}

void KivLayersGroup::buildProperties() {
    KivGroupMerger::buildProperties();
    properties()->addProperty(makeProperty(QStringLiteral("Expanded"), 0, 1, 0), kExpanded);
}

KivMerger::NodePtr KivLayersGroup::realContentNode() {
    const auto top = topMostConnectedNotMaskingMerger();
    // With no child connected there is no content, so callers must accept a null node.
    if (!top) return nullptr;
    return isPassThrough() ? top->groupMergeNode() : top->mergeNode();
}

bool KivLayersGroup::isExpanded() const { return properties()->boolForKey(kExpanded); }
void KivLayersGroup::expand() { properties()->setBool(true, kExpanded); }
void KivLayersGroup::deexpand() { properties()->setBool(false, kExpanded); }
