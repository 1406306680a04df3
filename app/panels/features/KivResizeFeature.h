#pragma once

#include "engine/document/KivFeaturable.h"

#include <memory>

class KivImage3;

// What the two resize features share: "width" and "height", lengths kept in
// the unit the user chose, starting at the document's size (their defaults,
// which the dialogs take as the starting size), bounded by the largest side
// the storage allows; and "units".
class KivResizeFeature : public KivFeaturable {
public:
    // The requested size in whole pixels.
    CGSize requestedSize() const;

protected:
    void addSizeProperties();
    std::shared_ptr<KivImage3> document() const;
};
