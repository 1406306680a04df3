#pragma once

#include "engine/presets/KivGradientStop.h"

#include <memory>

class KivColorPresetItem;

// A colour stop of a gradient. Its colour may be missing (a stop imported in a
// colour model the colours cannot read); it then counts as black.
class KivGradientColorStop : public KivGradientStop {
public:
    // Midpoint 0.5.
    KivGradientColorStop(double position, std::shared_ptr<KivColorPresetItem> colorItem);
    ~KivGradientColorStop() override;

    const std::shared_ptr<KivColorPresetItem>& colorItem() const { return colorItem_; }
    void setColorItem(std::shared_ptr<KivColorPresetItem> colorItem) { colorItem_ = std::move(colorItem); }

    QString description() const override;
    // Cleans up and lets go of the colour.
    void cleanup() override;

private:
    std::shared_ptr<KivColorPresetItem> colorItem_;
};
