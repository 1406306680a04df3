/*
 * Adds a colour switch to the relief filter, whose base class receives the emboss operation at
 * construction and keeps the common settings.
 */
#include "engine/adjustments/KivEmbossFilter.h"

#include "engine/graph/KivEmbossOperation.h"

KivEmbossFilter::KivEmbossFilter(std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer)
    : KivReliefFilter(std::move(image), std::move(layer), KivEmbossOperation::createOperation()) {}

void KivEmbossFilter::addSwitches() { addSwitchProperty(QStringLiteral("color"), QStringLiteral("color"), false); }

bool KivEmbossFilter::color() const { return boolValue(QStringLiteral("color")); }

void KivEmbossFilter::setColor(bool color) { setPropertyValue(color, QStringLiteral("color")); }

void KivEmbossFilter::updateOperationsParameters() {
    // The base copies its own parameters first; the switch is then added, provided there is an
    // operation to take it.
    KivReliefFilter::updateOperationsParameters();
    if (const auto operation = filterOperation()) operation->setParameter(color(), QStringLiteral("color"));
}
