#pragma once

#include "app/panels/features/MVFeatureController.h"
#include "app/panels/features/MVFeatureControllerDelegate.h"
#include "engine/document/KivImage3.h"

#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

// Starts a feature by its class name ("KivGridFeature", "KivResizeImageFeature",
// "KivResizeCanvasFeature", "KivExpandSelectionFeature" ...) on a document and
// presents the feature's dialog over a window; when the dialog has gone, the
// document's feature run ends, whichever way it was closed.
class MVFeaturePresenter : public MVFeatureControllerDelegate {
public:
    static std::shared_ptr<MVFeaturePresenter> shared();

    // Makes the feature of the class for a document; empty for a name no feature has.
    static KivImage3::FeatureFactory featureFactoryForClassName(const QString& className);
    // The dialog a feature names (`controllerName`); null for a name no dialog has.
    static MVFeatureController* makeControllerWithName(const QString& controllerName, QWidget* parent);

    // Starts the feature on `image` and shows its dialog window-modal over
    // `parent`, deleted once closed. Null, with the feature run ended, when the
    // feature cannot start or has no dialog; null while the image runs a feature.
    MVFeatureController* startFeature(const std::shared_ptr<KivImage3>& image, const QString& className,
                                      QWidget* parent);
    // The dialog shown, until its dismissal is reported.
    MVFeatureController* featureController() const { return featureController_; }

    void featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) override;

private:
    QPointer<MVFeatureController> featureController_;
    std::weak_ptr<KivImage3> image_;
};
