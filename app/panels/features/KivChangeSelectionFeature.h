#pragma once

#include "engine/document/KivFeaturable.h"

#include <cstdint>

class KivImageSelect;

// A change of the selection mask by a whole "radius" in pixels (1 to 200,
// default 5), one undo step of the selection. The radius used is remembered
// for the next feature of the same class while the program runs.
class KivChangeSelectionFeature : public KivFeaturable {
public:
    QString controllerName() const override { return QStringLiteral("MVChangeSelectionController"); }
    // The command's name, which its dialog's Done button reads.
    virtual QString featureName() const = 0;
    // Remembers the values, then runs the command with the radius truncated.
    void process() override;

protected:
    void buildProperties() override;
    // Replaces "radius" by one of at most `maximum`, with `pixelDecimals` decimals in pixels.
    void addRadiusProperty(float maximum, int pixelDecimals);
    virtual void changeSelection(KivImageSelect& select, int32_t radius) = 0;
};
