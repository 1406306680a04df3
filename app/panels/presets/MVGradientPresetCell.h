#pragma once

#include "app/panels/presets/MVGenericPresetCell.h"
#include "app/panels/presets/MVGradientsEditorRootControllerDelegate.h"

#include <QPointer>

#include <memory>

class KivGradientPresetItem;
class MVGradientEditorRootController;
class QLabel;

// A row showing the gradient object of a property set (a gradient fill's) as
// a 42 x 42 swatch over a checkerboard at its right. Selecting it opens a
// gradient editor screen of its own on that very gradient (not a copy), and
// whatever gradient the screen ends with becomes the set's object.
class MVGradientPresetCell : public MVGenericPresetCell, public MVGradientsEditorRootControllerDelegate {
public:
    static constexpr int SwatchSide = 42;

    explicit MVGradientPresetCell(QWidget* parent = nullptr);
    ~MVGradientPresetCell() override;

    double cellHeight() const override { return 50; }
    std::shared_ptr<KivGradientPresetItem> gradient() const;
    void updateDetailsFromItem(const std::shared_ptr<KivPresetItem>& item) override;
    void setEnabled(bool enabled) override;
    void selectionAction(MVNavigationController* navigationController) override;
    // Whether a click from a table with a page stack pushes the editor screen
    // on that stack (the panel holding the table stays open) instead of
    // opening it as a panel of its own.
    void setOpensOnStack(bool onStack) { opensOnStack_ = onStack; }
    // Opens the editor screen on the stack, or as the main view's panel under the swatch.
    void showGradientEditor(MVNavigationController* stack = nullptr);
    QLabel* swatch() const { return swatch_; }
    // The screen opened last, while it exists.
    MVGradientEditorRootController* gradientsController() const { return root_; }

    void gradientEditorChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) override;
    void gradientEditorDidClose() override;
    void gradientObjectChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) override;
    void gradientPropertyChanged(const std::shared_ptr<KivGradientPresetItem>& gradient) override;

protected:
    void layoutContent(const QSize& size) override;

private:
    QLabel* swatch_ = nullptr;
    QPointer<MVGradientEditorRootController> root_;
    bool opensOnStack_ = false;
};
