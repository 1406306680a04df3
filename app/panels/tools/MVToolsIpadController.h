#pragma once

#include "app/panels/tools/MVFavToolsIpadTableViewController.h"
#include "app/panels/tools/MVSubtoolsIpadTableViewController.h"
#include "app/panels/tools/MVToolIpadButtonDelegate.h"
#include "app/panels/tools/MVToolsIpadView.h"

#include <QPointer>

#include <memory>

class MVAppController;
class MVToolsCollectionController;
class QToolButton;
class QWidget;

// The tool column at the window's left edge: the tool buttons of the tools
// collection and the favourites button. A button's click activates its tool
// and closes any open panel; a pack's sub-tools and the favourites open as the
// shell's panels beside the column, and asking again while they are shown
// closes them.
class MVToolsIpadController : public MVToolIpadButtonDelegate,
                              public std::enable_shared_from_this<MVToolsIpadController> {
public:
    // The column with its buttons made; `app` shows the panels.
    static std::shared_ptr<MVToolsIpadController> init(MVAppController* app);
    ~MVToolsIpadController() override;
    MVToolsIpadController(const MVToolsIpadController&) = delete;
    MVToolsIpadController& operator=(const MVToolsIpadController&) = delete;

    // The column's widget; whoever places it owns it.
    MVToolsIpadView* view() const { return view_; }
    MVToolsCollectionController* toolsCollectionController() const { return collection_.get(); }
    QToolButton* favButton() const { return favButton_; }
    MVSubtoolsIpadTableViewController* subtoolsController() const { return subtools_; }
    MVFavToolsIpadTableViewController* favToolsController() const { return favTools_; }

    // To be called when the grouping setting was switched: the column is laid out anew.
    void groupingSettingDidChange();

    void toolButtonPressed(MVToolIpadButton* button) override;
    void toolButtonLongPressed(MVToolIpadButton* button) override;
    // The favourites button's action.
    void showFavouriteTools();

private:
    explicit MVToolsIpadController(MVAppController* app);
    void updateFavButtonImage();
    // Shows the panel to the right of the source button.
    void presentBeside(QWidget* panel, QWidget* source);

    QPointer<MVAppController> app_;
    QPointer<MVToolsIpadView> view_;
    std::unique_ptr<MVToolsCollectionController> collection_;
    QToolButton* favButton_ = nullptr;
    QPointer<MVSubtoolsIpadTableViewController> subtools_;
    QPointer<MVFavToolsIpadTableViewController> favTools_;
};
