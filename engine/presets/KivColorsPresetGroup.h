#pragma once

#include "engine/properties/KivLibraryPresetGroup.h"

#include <QVariantList>

// A group of the colours library: equal colours may stand side by side, and it
// takes the swatches of ACO and ASE files.
class KivColorsPresetGroup : public KivLibraryPresetGroup {
public:
    bool duplicatesAllowed() const override { return true; }
    // Appends a colour for each swatch whose colour model gives one, in order,
    // without announcing each; the number added.
    qint32 addItemsFromArrayACOorASE(const QVariantList& swatches);

protected:
    friend class KivPresetGroup;
    using KivLibraryPresetGroup::KivLibraryPresetGroup;
};
