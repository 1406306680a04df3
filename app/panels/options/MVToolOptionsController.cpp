/*
 * Gives the option panels their shared life cycle: the widget is loaded on first request, bound to
 * the tool's property set and kept current by notifications. view() calls loadView and then
 * viewDidLoad, which subscribes the handlers. A change of active tool and certain preset changes
 * lead to a full configure, while update requests and the tool's own undo steps just call
 * updateControls. The More button opens a popover built afresh for the current tool. The
 * controller deletes its view, auxiliary views and popover itself.
 */
#include "app/panels/options/MVToolOptionsController.h"

#include "app/controls/MVWidgetBindingView.h"
#include "app/panels/options/MVOptionsView.h"
#include "app/panels/options/MVToolMoreNavController.h"
#include "app/panels/options/MVToolMoreTableController.h"
#include "app/shell/MVAppController.h"
#include "engine/brush/KivStamp.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "foundation/KivObserver.h"
#include "platform/UndoManager.h"

#include <memory>

MVToolOptionsController::~MVToolOptionsController() {
    cleanup();
    observers_.clear();
    // The popover is dismissed before its controller is deleted. The pointers may be null by then,
    // for a panel never loaded or a widget already destroyed, and deleting null does nothing.
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissControllerIfVisible(toolMoreNavController_);
    delete toolMoreNavController_.data();
    delete view_.data();
}

QWidget* MVToolOptionsController::view() {
    if (!view_) {
        // view_ is set before viewDidLoad, so a call to view() from there returns this widget
        // instead of loading a second one.
        view_ = loadView();
        viewDidLoad();
    }
    return view_;
}

void MVToolOptionsController::viewDidLoad() {
    // Subscribes one handler and keeps the returned observer until the destructor clears the list.
    const auto observe = [this](const QString& name, void (MVToolOptionsController::*handler)(const Notification&)) {
        observers_.push_back(KivObserver::observeNotification(name, this, handler));
    };
    observe(KivToolsPresetContainer::ActiveToolDidChangeNotification, &MVToolOptionsController::activeToolDidChange);
    observe(KivPresetItem::DidChangeNotification, &MVToolOptionsController::presetItemChanged);
    observe(KivTool::UpdateControlsRequestNotification, &MVToolOptionsController::updateControlsRequest);
    observe(KivTool::ContextMenuRequestNotification, &MVToolOptionsController::showContextMenuRequest);
    observe(UndoManager::DidUndoChangeNotification, &MVToolOptionsController::didUndoOrRedo);
    observe(UndoManager::DidRedoChangeNotification, &MVToolOptionsController::didUndoOrRedo);
    observe(UndoManager::DidCloseUndoGroupNotification, &MVToolOptionsController::didUndoOrRedo);
}

void MVToolOptionsController::cleanup() {
    for (const QPointer<QWidget>& aux : auxViews_) delete aux.data();
    auxViews_.clear();
}

// Rebinds the view's controls, objects and actions to the current tool; auxiliary views get their
// actions alone. updateControls runs even with no tool or view, so overrides must cope with both.
void MVToolOptionsController::configure() {
    ++configureCount_;
    const auto properties = tool_ ? tool_->properties() : nullptr;
    if (properties && view_) {
        const MVWidgetBindingView root(view_);
        properties->configureView(root);
        properties->configureObjectView(root);
        properties->configureActionView(root);
        for (const QPointer<QWidget>& aux : auxViews_)
            if (aux) properties->configureActionView(MVWidgetBindingView(aux));
    }
    updateControls();
}

void MVToolOptionsController::showContextMenuWithEvent(const QVariant&, const QVariant&) {}

// The row has no parent yet, so the caller owns it. The leading stretch pushes later buttons to
// the right.
QWidget* MVToolOptionsController::makeCommandRow() {
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    layout->addStretch(1);
    return row;
}

// Places a widget directly above the options bar and records it for cleanup. The panel must
// already sit inside a bar; otherwise the widget is neither placed nor recorded and stays with the
// caller.
void MVToolOptionsController::addAuxView(QWidget* aux, int align) {
    if (!aux || !view_) return;
    // The panel sits in the bar's container, inside the scroller below the bar's root.
    MVOptionsView* bar = nullptr;
    for (QWidget* container = view_->parentWidget(); container && !bar; container = container->parentWidget())
        bar = dynamic_cast<MVOptionsView*>(container);
    if (!bar) return;
    const int barWidth = bar->width();
    int x = aux->x();
    switch (align) {
    case AlignLeft: x = 0; break;
    // For a bar 800 wide and a widget 300 wide, centre gives x 250 and right gives 500; another
    // value keeps the widget's own x.
    case AlignCentre: x = (barWidth - aux->width()) / 2; break;
    case AlignRight: x = barWidth - aux->width(); break;
    default: break;
    }
    // The negative y puts the bottom edge on the bar's top: a widget 40 high starts at -40.
    bar->placeAuxView(aux, QRect(x, -aux->height(), aux->width(), aux->height()));
    auxViews_.emplace_back(aux);
}

QToolButton* MVToolOptionsController::addMoreButton(QWidget* row) {
    auto* button = new QToolButton(row);
    button->setObjectName(QStringLiteral("moreButton"));
    button->setText(QStringLiteral("More"));
    // Needs the panel to be owned by a shared_ptr already; otherwise the weak pointer is empty and
    // a click does nothing.
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    QObject::connect(button, &QToolButton::clicked, row, [weak, button] {
        if (const auto panel = weak.lock()) panel->performMoreSegue(button);
    });
    if (row->layout()) row->layout()->addWidget(button);
    return button;
}

MVToolMoreTableController* MVToolOptionsController::makeMorePage() const { return new MVToolMoreTableController(); }

MVToolMoreNavController* MVToolOptionsController::toolMoreNavController() const { return toolMoreNavController_; }

void MVToolOptionsController::performMoreSegue(QWidget* sender) {
    MVAppController* app = MVAppController::sharedInstance();
    if (!app) return;
    // A press while the popover is open closes it and stops here, which makes the button a toggle.
    if (app->dismissControllerIfVisible(toolMoreNavController_)) return;
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    const QPointer<QWidget> source = sender;
    // The callback holds weak references, so it does not keep the panel alive and copes with a
    // panel or sender destroyed before it runs.
    app->dismissPopoverIfNecessary(false, [weak, source](bool) {
        const auto panel = weak.lock();
        MVAppController* shell = MVAppController::sharedInstance();
        if (!panel || !shell) return;
        // The previous stack is deleted before its pointer is replaced; otherwise each opening
        // would leave one behind.
        delete panel->toolMoreNavController_.data();
        auto* more = new MVToolMoreNavController();
        MVToolMoreTableController* page = panel->makeMorePage();
        // The tool must be set before viewDidLoad, which binds the rows once.
        page->setTool(panel->tool());
        more->pushViewController(page, false);
        page->viewDidLoad();
        panel->toolMoreNavController_ = more;
        shell->presentPanel(more, source);
    });
}

void MVToolOptionsController::activeToolDidChange(const Notification&) { configure(); }

// Decides whether a preset change calls for a rebind. A brush change with key
// "preferOpacitySlider" does, while one with key "spacing" is ignored here. A replaced object
// counts for a brush, a stamp or a tool.
void MVToolOptionsController::presetItemChanged(const Notification& notification) {
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (!item) return;
    const bool brush = std::dynamic_pointer_cast<KivBrushPresetItem>(item) != nullptr;
    switch (change.value(QStringLiteral("change")).toInt()) {
    case KivPresetItem::PropertyChange:
        if (brush && change.value(QStringLiteral("key")).toString() == QStringLiteral("preferOpacitySlider")) configure();
        break;
    case KivPresetItem::ObjectChange:
        if (brush || std::dynamic_pointer_cast<KivStamp>(item) || std::dynamic_pointer_cast<KivTool>(item)) configure();
        break;
    default:
        break;
    }
}

void MVToolOptionsController::updateControlsRequest(const Notification&) { updateControls(); }

// Unpacks the request for the overridable handler; an absent entry arrives as an invalid QVariant.
void MVToolOptionsController::showContextMenuRequest(const Notification& notification) {
    const QVariantMap request = notification.object().toMap();
    showContextMenuWithEvent(request.value(QStringLiteral("event")), request.value(QStringLiteral("object")));
}

void MVToolOptionsController::didUndoOrRedo(const Notification& notification) {
    // Only the tool's own steps: the document's undo does not touch the panel.
    const auto manager = tool_ ? tool_->tempUndoManager() : nullptr;
    // The sender is compared by address, and with no tool or no temporary undo manager nothing is
    // refreshed.
    if (manager && notification.sender() == manager.get()) updateControls();
}
