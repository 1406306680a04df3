#pragma once

#include "app/panels/features/MVFeatureController.h"

class KivGridFeature;

// The grid settings dialog: the document's grid spacing and subdivisions,
// edited live. Apply keeps them and rebuilds the grid; Cancel puts back the
// values found when the dialog opened.
class MVGridController : public MVFeatureController {
public:
    explicit MVGridController(QWidget* parent = nullptr);

    QString doneButtonTitle() const override { return QStringLiteral("Apply"); }
    void cancel() override;

protected:
    void viewDidLoad() override;
    void configure() override;
    std::shared_ptr<KivProperties> boundProperties() const override;

private:
    std::shared_ptr<KivGridFeature> gridFeature() const;
};
