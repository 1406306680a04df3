#pragma once

#include "engine/document/KivFeaturable.h"

#include <memory>

class KivImage3;
class KivProperties;

// The grid settings: its dialog edits the document's own "gridSpacing" and
// "gridSubdivisions", so the grid on the canvas follows at once. The values
// found when the feature was made can be put back; applying rebuilds the grid.
class KivGridFeature : public KivFeaturable {
public:
    QString controllerName() const override { return QStringLiteral("MVGridController"); }
    // The document's property set, which the dialog edits in place.
    std::shared_ptr<KivProperties> documentProperties() const;
    int restoreSpacing() const { return restoreSpacing_; }
    float restoreSubdivisions() const { return restoreSubdivisions_; }
    // Puts back the spacing and the (whole) subdivisions found at the start.
    void restoreInitialGridSettings();
    void process() override;

protected:
    void commonInit() override;

private:
    std::shared_ptr<KivImage3> document() const;

    int restoreSpacing_ = 0;
    float restoreSubdivisions_ = 0;
};
