#pragma once

#include "app/panels/options/MVOptionsViewTouchDelegate.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class KivObserver;
class MVOptionsView;
class MVToolOptionsController;
class Notification;

// The options bar's host: it always shows the option panel of the active tool.
// At every change of the active tool the panel shown goes and a fresh one is
// made by the panel maker registered under the tool's controller name; a tool
// without a name, a tool that works in the big dock, or a tool whose panel
// does not exist yet leaves the bar empty. A press on the bar outside any
// control closes the panel shown over the main view.
//
// The root view is the bar's `MVOptionsView`; the panel's view fills
// `optionsView`, which lies inside a sideways scroller below it: a panel wider
// than the bar scrolls rather than widening the window. Main thread only.
class MVOptionsController : public MVOptionsViewTouchDelegate, public std::enable_shared_from_this<MVOptionsController> {
public:
    using PanelMaker = std::function<std::shared_ptr<MVToolOptionsController>()>;
    // The bar keeps one height whatever it shows, so that the canvas under it
    // does not change size with the tool.
    static constexpr int BarHeight = 44;
    // The bar's sideways scroll bar, shown under a panel wider than the bar.
    static constexpr int ScrollBarHeight = 4;

    // A host observing the active tool, its view not made yet.
    static std::shared_ptr<MVOptionsController> init();
    ~MVOptionsController() override;
    MVOptionsController(const MVOptionsController&) = delete;
    MVOptionsController& operator=(const MVOptionsController&) = delete;

    // The panel makers by controller name, one for each tool panel that exists.
    static const std::map<QString, PanelMaker>& panelMakers();
    // Adds (or replaces) the maker of a panel that lives in another area.
    static void registerPanelMaker(const QString& name, PanelMaker maker);

    // The bar's root view, made on first use; its owner is whoever embeds it.
    MVOptionsView* view();
    QWidget* optionsView() const { return optionsView_; }
    const std::shared_ptr<MVToolOptionsController>& toolController() const { return toolController_; }

    // Replaces the panel by the active tool's.
    void activeToolDidChange();
    // Binds the panel's controls again; the embedding view calls it once shown.
    void reconfigure();
    void touchesBegan() override;

private:
    MVOptionsController() = default;
    static std::map<QString, PanelMaker>& makers();
    void activeToolDidChangeNotification(const Notification& notification);
    void removePanel();

    std::shared_ptr<KivObserver> activeToolDidChangeObserver_;
    std::shared_ptr<MVToolOptionsController> toolController_;
    QPointer<MVOptionsView> view_;
    QPointer<QWidget> optionsView_;
};
