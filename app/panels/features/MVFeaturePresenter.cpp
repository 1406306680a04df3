/*
 * Maps the names of features and dialogs to functions that make them, and runs one feature dialog
 * at a time. startFeature has the image start the feature, makes the dialog that the feature
 * names, gives it the feature and the shared presenter as delegate, and shows it.
 * featureControllerDidDismiss ends the image's feature run and forgets dialog and image, after
 * which another feature can start. A new feature or dialog needs an entry in the matching table to
 * be found.
 */
#include "app/panels/features/MVFeaturePresenter.h"

#include "app/panels/features/KivBlurSelectionFeature.h"
#include "app/panels/features/KivBorderSelectionFeature.h"
#include "app/panels/features/KivContractSelectionFeature.h"
#include "app/panels/features/KivExpandSelectionFeature.h"
#include "app/panels/features/KivGridFeature.h"
#include "app/panels/features/KivResizeCanvasFeature.h"
#include "app/panels/features/KivResizeImageFeature.h"
#include "app/panels/features/KivSmoothSelectionFeature.h"
#include "app/panels/features/MVChangeSelectionController.h"
#include "app/panels/features/MVGridController.h"
#include "app/panels/features/MVResizeCanvasController.h"
#include "app/panels/features/MVResizeImageController.h"

#include <map>

namespace {

// Each instantiation is a plain function of the same type, so the features can share one table of
// function pointers although their classes differ.
template <class T>
std::shared_ptr<KivFeaturable> makeFeature(const std::shared_ptr<KivImage3>& image) {
    return KivMerger::makeWithImage<T>(image);
}

// The dialog comes back as a raw pointer that its parent owns, if there is one; startFeature also
// has it deleted on closing.
template <class T>
MVFeatureController* makeController(QWidget* parent) {
    return new T(parent);
}

}  // namespace

std::shared_ptr<MVFeaturePresenter> MVFeaturePresenter::shared() {
    // Dialogs hold their delegate weakly, so this static pointer is what keeps the presenter alive
    // between calls.
    static const auto presenter = std::make_shared<MVFeaturePresenter>();
    return presenter;
}

KivImage3::FeatureFactory MVFeaturePresenter::featureFactoryForClassName(const QString& className) {
    static const std::map<QString, std::shared_ptr<KivFeaturable> (*)(const std::shared_ptr<KivImage3>&)> factories{
        {QStringLiteral("KivGridFeature"), &makeFeature<KivGridFeature>},
        {QStringLiteral("KivResizeImageFeature"), &makeFeature<KivResizeImageFeature>},
        {QStringLiteral("KivResizeCanvasFeature"), &makeFeature<KivResizeCanvasFeature>},
        {QStringLiteral("KivExpandSelectionFeature"), &makeFeature<KivExpandSelectionFeature>},
        {QStringLiteral("KivContractSelectionFeature"), &makeFeature<KivContractSelectionFeature>},
        {QStringLiteral("KivSmoothSelectionFeature"), &makeFeature<KivSmoothSelectionFeature>},
        {QStringLiteral("KivBorderSelectionFeature"), &makeFeature<KivBorderSelectionFeature>},
        {QStringLiteral("KivBlurSelectionFeature"), &makeFeature<KivBlurSelectionFeature>},
    };
    const auto found = factories.find(className);
    return found == factories.end() ? KivImage3::FeatureFactory() : KivImage3::FeatureFactory(found->second);
}

MVFeatureController* MVFeaturePresenter::makeControllerWithName(const QString& controllerName, QWidget* parent) {
    static const std::map<QString, MVFeatureController* (*)(QWidget*)> controllers{
        {QStringLiteral("MVGridController"), &makeController<MVGridController>},
        {QStringLiteral("MVResizeImageController"), &makeController<MVResizeImageController>},
        {QStringLiteral("MVResizeCanvasController"), &makeController<MVResizeCanvasController>},
        {QStringLiteral("MVChangeSelectionController"), &makeController<MVChangeSelectionController>},
    };
    const auto found = controllers.find(controllerName);
    return found == controllers.end() ? nullptr : found->second(parent);
}

MVFeatureController* MVFeaturePresenter::startFeature(const std::shared_ptr<KivImage3>& image,
                                                      const QString& className, QWidget* parent) {
    // The last test covers other documents too: while a dialog is recorded here, no second one
    // starts, even on an image that runs no feature.
    if (!image || image->isFeaturing() || featureController_) return nullptr;
    const KivImage3::FeatureFactory factory = featureFactoryForClassName(className);
    if (!factory) return nullptr;
    image->startFeatureWithClass(factory);
    const std::shared_ptr<KivFeaturable> feature = image->featurable();
    // Starting may leave the image without a running feature, so both the run and the feature
    // object are checked before its controllerName is read.
    MVFeatureController* controller =
        image->isFeaturing() && feature ? makeControllerWithName(feature->controllerName(), parent) : nullptr;
    if (!controller) {
        // With no dialog there will be no dismissal to end the run, so it ends here.
        image->endFeature();
        return nullptr;
    }
    controller->setAttribute(Qt::WA_DeleteOnClose);
    controller->setFeaturable(feature);
    controller->setDelegate(shared());
    // Dialog and image are recorded before present, so a dismissal reported at any time after the
    // showing finds them.
    featureController_ = controller;
    image_ = image;
    controller->present();
    return controller;
}

void MVFeaturePresenter::featureControllerDidDismiss(MVFeatureController& controller, unsigned reason) {
    (void)reason;
    // A report from a dialog other than the recorded one must not end the current feature.
    if (&controller != featureController_) return;
    featureController_ = nullptr;
    // The image is held weakly and may be gone by now; then there is no run left to end.
    if (const auto image = image_.lock()) image->endFeature();
    image_.reset();
}
