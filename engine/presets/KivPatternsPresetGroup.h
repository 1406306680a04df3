#pragma once

#include "engine/presets/KivImagesPresetGroup.h"

#include <QVariantList>

// A group of the pattern library, which also takes the records of a PAT file.
class KivPatternsPresetGroup : public KivImagesPresetGroup {
public:
    // Appends (and selects) a pattern for each record that gives one, in order,
    // without announcing each; the number added.
    qint32 addItemsFromArrayPAT(const QVariantList& records);

protected:
    friend class KivPresetGroup;
    using KivImagesPresetGroup::KivImagesPresetGroup;
};
