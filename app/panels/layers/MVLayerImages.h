#pragma once

#include <QImage>
#include <QString>

// The pictures of the layer rows, drawn by the program at 24 × 24 points on
// the main screen's scale: "LayerVisibleOn", "LayerVisibleOff",
// "LayerFolderArrow", "LayerFolderArrowRight", "LayerClippingMask",
// "LayerMask", "LayerLockAll", "LayerLockPosition", "LayerLockTransparency"
// and the rows' "LayerFx". Any other name gives the null image.
class MVLayerImages {
public:
    static constexpr int Side = 24;
    static QImage imageNamed(const QString& name);
};
