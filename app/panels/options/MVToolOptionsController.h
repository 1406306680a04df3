#pragma once

#include <QBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class KivObserver;
class KivTool;
class MVToolMoreNavController;
class MVToolMoreTableController;
class Notification;

// The base of every tool's option panel: a strip of controls bound by name to
// the tool's parameters. The host gives the panel its tool before asking for
// its view; each panel class lays out its own view (`loadView`).
//
// Binding (`configure`) runs when the host shows the panel and again on the
// changes that can give the controls other properties: a change of the active
// tool, a brush's "preferOpacitySlider", and a new brush, tip or tool object
// in a slot. The controls follow their values by themselves. `updateControls`
// (enabled states, titles) runs after each binding, on the tool's request and
// on undo, redo and closed groups of the tool's own temporary undo manager.
// A panel always binds its own tool, also when another one became active
// while something kept the panel.
//
// Auxiliary views (`addAuxView`) sit on the bar's top edge while the panel
// is shown; `cleanup` (also on destruction) takes them away. Main thread only.
class MVToolOptionsController : public std::enable_shared_from_this<MVToolOptionsController> {
public:
    enum AuxAlignment { AlignLeft = 0, AlignCentre = 1, AlignRight = 2 };

    virtual ~MVToolOptionsController();
    MVToolOptionsController(const MVToolOptionsController&) = delete;
    MVToolOptionsController& operator=(const MVToolOptionsController&) = delete;

    const std::shared_ptr<KivTool>& tool() const { return tool_; }
    void setTool(const std::shared_ptr<KivTool>& tool) { tool_ = tool; }

    // The panel's view, laid out and observing on first use.
    QWidget* view();
    bool isViewLoaded() const { return !view_.isNull(); }

    // Takes the auxiliary views away.
    virtual void cleanup();
    // Binds the view's controls to the tool's properties, object slots and
    // actions (the auxiliary views' actions only), then updates the controls.
    virtual void configure();
    virtual void updateControls() {}
    virtual void showContextMenuWithEvent(const QVariant& event, const QVariant& object);

    // Puts `view` on the bar's top edge, at the left, in the middle, at the
    // right or at its own x (any other alignment). Only while the panel's view
    // is in a bar: its third ancestor must be the bar's root view.
    void addAuxView(QWidget* view, int align);
    const std::vector<QPointer<QWidget>>& auxViews() const { return auxViews_; }
    // The more button's press: closes the tool's more popover when it is the
    // panel shown over the main view; otherwise closes any other and opens a
    // fresh one under `sender` with the tool's more page.
    void performMoreSegue(QWidget* sender);
    // The popover the last more press opened; the panel keeps it until the next.
    MVToolMoreNavController* toolMoreNavController() const;
    // How often the panel has bound its controls; for tests.
    int configureCount() const { return configureCount_; }

protected:
    MVToolOptionsController() = default;

    // Builds the panel's view, unparented; the panel owns it.
    virtual QWidget* loadView() = 0;
    // Registers the panel's observations; subclasses add theirs after calling it.
    virtual void viewDidLoad();
    // The keys of a "KivPresetItemDidChange" that call for binding again.
    virtual void presetItemChanged(const Notification& notification);

    // The page the more button opens first; a tool with settings of its own puts them there.
    virtual MVToolMoreTableController* makeMorePage() const;
    // Adds the more button (named "moreButton") to the row's layout.
    QToolButton* addMoreButton(QWidget* row);
    // A view for a row of command buttons at the bar's right end.
    static QWidget* makeCommandRow();
    // Adds a button titled (and named) `title` to the row; a press calls
    // `command` on the panel's tool while it is active. The press is handled
    // once the button's signal has returned, as the command may take the
    // panel away.
    template <class Tool>
    QPushButton* addCommandButton(QWidget* row, const QString& title, void (Tool::*command)()) {
        auto* button = new QPushButton(title, row);
        button->setObjectName(title);
        const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
        QObject::connect(button, &QPushButton::clicked, row, [weak, command] {
            const auto panel = weak.lock();
            const auto tool = panel ? std::dynamic_pointer_cast<Tool>(panel->tool()) : nullptr;
            if (tool && tool->isActive()) ((*tool).*command)();
        }, Qt::QueuedConnection);
        if (row->layout()) row->layout()->addWidget(button);
        return button;
    }

private:
    void activeToolDidChange(const Notification& notification);
    void updateControlsRequest(const Notification& notification);
    void showContextMenuRequest(const Notification& notification);
    void didUndoOrRedo(const Notification& notification);

    std::shared_ptr<KivTool> tool_;
    QPointer<QWidget> view_;
    std::vector<QPointer<QWidget>> auxViews_;
    // Deleted with the panel, also when the shell's view adopted it.
    QPointer<MVToolMoreNavController> toolMoreNavController_;
    std::vector<std::shared_ptr<KivObserver>> observers_;
    int configureCount_ = 0;
};
