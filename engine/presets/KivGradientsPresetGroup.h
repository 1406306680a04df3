#pragma once

#include "engine/properties/KivLibraryPresetGroup.h"

#include <QVariantList>

// A group of the gradients library, which also takes the gradients of GRD files.
class KivGradientsPresetGroup : public KivLibraryPresetGroup {
public:
    // Appends a gradient for each GRD gradient dictionary that gives one, in
    // order, without announcing each; the number added.
    qint32 addItemsFromArrayGRD(const QVariantList& gradients);

protected:
    friend class KivPresetGroup;
    using KivLibraryPresetGroup::KivLibraryPresetGroup;
};
