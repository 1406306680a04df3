/*
 * Adds two numbered choices to a feature's properties and derives the greyscale and landscape
 * flags from their current values, so the flags are not stored.
 */
#include "app/export/KivPrintFeature.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

namespace {

const QString kPaperType = QStringLiteral("paperType");
const QString kOrientation = QStringLiteral("orientation");

}  // namespace

void KivPrintFeature::buildProperties() {
    // The base class's properties go in before the two added here.
    KivFeaturable::buildProperties();
    // A choice is a number from 1 to `maximum` in steps of 1, starting at 1; the flag tests below
    // depend on this numbering.
    const auto choice = [](const QString& title, float maximum) {
        auto property = KivProperty::property();
        property->setTitle(title);
        property->setMinimumValue(1);
        property->setMaximumValueQuiet(maximum);
        property->setIncrementStep(1);
        property->setDefaultValue(1);
        return property;
    };
    properties()->addProperty(choice(QStringLiteral("Paper Type"), 4), kPaperType);
    properties()->addProperty(choice(QStringLiteral("Orientation"), 2), kOrientation);
}

int KivPrintFeature::paperType() const { return properties()->integerForKey(kPaperType); }
int KivPrintFeature::orientation() const { return properties()->integerForKey(kOrientation); }
bool KivPrintFeature::isGreyscale() const { return paperType() == 3 || paperType() == 4; }
bool KivPrintFeature::isLandscape() const { return orientation() != 1; }
