#pragma once

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>

class KivObserver;
class KivToolInterface;
class MVBigDockAdjustmentController;
class MVBigDockFilterController;
class Notification;

// The bottom dock that holds the option panel of a tool that uses it (the
// filter tool's and the adjustment tools' panels). On every active-tool change the panel shown goes and,
// for a tool that uses the dock (but not while the last filter is applied
// again without its panel), the tool's panel takes its place.
class MVBigDockRootController : public QWidget {
public:
    static constexpr double kNavigationBarHeight = 44.0;
    static constexpr double kCeiling = 488.0;
    static constexpr double kSmallScreenCeiling = 304.0;

    explicit MVBigDockRootController(QWidget* parent = nullptr);
    ~MVBigDockRootController() override;

    // Replaces the shown panel with the one of the tool; none for null.
    void showPanelForTool(const std::shared_ptr<KivToolInterface>& tool);
    QWidget* panel() const { return panel_.data(); }
    // The shown panel as a filter's or an adjustment's; null when it is not one.
    MVBigDockFilterController* filterPanel() const;
    MVBigDockAdjustmentController* adjustmentPanel() const;
    // Told after every change of the shown panel, so that the view holding the
    // dock can show, place or hide it.
    void setPanelChangedHandler(std::function<void()> handler) { panelChangedHandler_ = std::move(handler); }

    // The dock height for a panel whose rows need `expectedContentHeight`,
    // shown in a screen area of the given size: the rows and the bar, at most
    // half of the area unless the panel may take more, and never above the
    // ceiling (304 under the small-screen setting, 488 otherwise).
    static double dockHeight(double expectedContentHeight, QSizeF screenArea, bool overScreenHalfHeightAllowed,
                             bool smallScreen);

private:
    void activeToolDidChange(const Notification& notification);
    // The tool's panel now, none when it shows none.
    static QWidget* panelForTool(const std::shared_ptr<KivToolInterface>& tool);

    std::shared_ptr<KivObserver> activeToolDidChangeObserver_;
    QPointer<QWidget> panel_;
    std::function<void()> panelChangedHandler_;
};
