#pragma once

#include "engine/document/KivContentMerger.h"

// Raster content in tiles: raster layers, the selection mask and drawables.
// Its pixels are resampled when the image is transformed.
class KivLoadContentMerger : public KivContentMerger {
public:
    bool isLoadContentType() const override { return true; }
    int transformMethod() const override { return 2; }
};
