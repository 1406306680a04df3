#pragma once

#include "app/shell/MVPrefMVSettingsSwitchCell.h"

// A switch row for a setting of the layer thumbnails' shape: after the
// setting is written, every open document draws its layers' thumbnails again.
class MVPrefLayerThumbnailsSwitchCell : public MVPrefMVSettingsSwitchCell {
public:
    using MVPrefMVSettingsSwitchCell::MVPrefMVSettingsSwitchCell;

    void valueChanged(bool on) override;
};
