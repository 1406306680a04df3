/*
 * Keeps a way back while a dialog edits the grid settings in the document's own property set.
 * commonInit copies spacing and subdivisions out of the document and restoreInitialGridSettings
 * writes them back. process has no values to store, as the document already holds them, and only
 * has the guidelines rebuild the grid.
 */
#include "app/panels/features/KivGridFeature.h"

#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivProperties.h"

namespace {

const QString kGridSpacing = QStringLiteral("gridSpacing");
const QString kGridSubdivisions = QStringLiteral("gridSubdivisions");

}  // namespace

void KivGridFeature::commonInit() {
    KivFeaturable::commonInit();
    if (const auto properties = documentProperties()) {
        restoreSpacing_ = properties->integerForKey(kGridSpacing);
        // Read as an integer and held as a float, so the cast back in restoreInitialGridSettings
        // gives the same whole number up to 16777216.
        restoreSubdivisions_ = static_cast<float>(properties->integerForKey(kGridSubdivisions));
    }
}

std::shared_ptr<KivImage3> KivGridFeature::document() const { return std::dynamic_pointer_cast<KivImage3>(image()); }

std::shared_ptr<KivProperties> KivGridFeature::documentProperties() const {
    const auto image = document();
    return image ? image->properties() : nullptr;
}

void KivGridFeature::restoreInitialGridSettings() {
    const auto properties = documentProperties();
    if (!properties) return;
    properties->setInteger(restoreSpacing_, kGridSpacing);
    properties->setInteger(static_cast<int>(restoreSubdivisions_), kGridSubdivisions);
}

void KivGridFeature::process() {
    const auto image = document();
    if (image && image->guidelines()) image->guidelines()->reconfigureGrid();
}
