#pragma once

#include "engine/document/KivFeaturable.h"

// The print dialog's settings: "paperType" (1 plain, 2 photo, 3 plain
// greyscale, 4 photo greyscale) and "orientation" (1 portrait, 2 landscape).
// Printing itself is the dialog's work; the feature processes nothing.
class KivPrintFeature : public KivFeaturable {
public:
    QString controllerName() const override { return QStringLiteral("MVPrintController"); }

    int paperType() const;
    int orientation() const;
    // Paper types 3 and 4.
    bool isGreyscale() const;
    // Any orientation but 1.
    bool isLandscape() const;

protected:
    void buildProperties() override;
};
