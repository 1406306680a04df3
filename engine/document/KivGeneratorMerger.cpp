/*
 * Keeps the content node's name tied to the layer's and feeds that node to merging when effects
 * are absent.
 */
#include "engine/document/KivGeneratorMerger.h"

#include "engine/graph/KivNode3.h"

void KivGeneratorMerger::setName(const QString& name) {
    KivMerger::setName(name);
    if (const auto node = contentNode()) node->setName(QStringLiteral("%1 Content").arg(name));
}

KivMerger::NodePtr KivGeneratorMerger::mergeInputNode2() {
    return hasEffects() ? KivMerger::mergeInputNode2() : contentNode();
}
