/*
 * Keeps the options bar in step with the active tool. A notification leads to activeToolDidChange,
 * which drops the old panel, looks up a maker by the tool's controller name, and puts the new
 * panel's view into optionsView_ before configuring it. The makers live in one static map shared
 * by all hosts, which other code can extend through registerPanelMaker. The bar's own widgets are
 * built on demand by view() and held through QPointers, because the widget tree they are embedded
 * in may delete them first.
 */
#include "app/panels/options/MVOptionsController.h"

#include "app/panels/options/MVBlurToolController.h"
#include "app/panels/options/MVBucketFillToolController.h"
#include "app/panels/options/MVCloneToolController.h"
#include "app/panels/options/MVCropToolController.h"
#include "app/panels/options/MVDodgeBurnToolController.h"
#include "app/panels/options/MVElastifyToolController.h"
#include "app/panels/options/MVEraserToolController.h"
#include "app/panels/options/MVEyedropperToolController.h"
#include "app/panels/options/MVFillToolController.h"
#include "app/panels/options/MVGradientFillToolController.h"
#include "app/panels/options/MVGuidelinesToolController.h"
#include "app/panels/options/MVMoveToolController.h"
#include "app/panels/options/MVOptionsView.h"
#include "app/panels/options/MVPaintToolController.h"
#include "app/panels/options/MVPatternBucketFillToolController.h"
#include "app/panels/options/MVPatternFillToolController.h"
#include "app/panels/options/MVPencilToolController.h"
#include "app/panels/options/MVRotateToolController.h"
#include "app/panels/options/MVSelectEllipseToolController.h"
#include "app/panels/options/MVSelectLassoToolController.h"
#include "app/panels/options/MVSelectMagicWandToolController.h"
#include "app/panels/options/MVSelectPolyLassoToolController.h"
#include "app/panels/options/MVSelectShapeToolController.h"
#include "app/panels/options/MVSelectToolController.h"
#include "app/panels/options/MVSmudgeToolController.h"
#include "app/panels/options/MVToolOptionsController.h"
#include "app/panels/options/MVTransformToolController.h"
#include "app/panels/options/MVWetPaintToolController.h"
#include "app/panels/options/MVZoomToolController.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "foundation/KivObserver.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include <cassert>
#include <utility>

namespace {

// Its instantiations are the map's values: each makes a new panel per call and returns it as the
// base type, so no state carries over from one showing of a tool to the next.
template <class Panel>
std::shared_ptr<MVToolOptionsController> makePanel() {
    return std::make_shared<Panel>();
}

}  // namespace

// The private constructor rules out make_shared, hence the plain new. The host must be owned by a
// shared_ptr, since view() hands out weak_from_this(). Only the subscription is made here: a tool
// that is active already gets its panel through a call of activeToolDidChange.
std::shared_ptr<MVOptionsController> MVOptionsController::init() {
    std::shared_ptr<MVOptionsController> host(new MVOptionsController());
    host->activeToolDidChangeObserver_ = KivObserver::observeNotification(
        KivToolsPresetContainer::ActiveToolDidChangeNotification, host.get(),
        &MVOptionsController::activeToolDidChangeNotification);
    return host;
}

MVOptionsController::~MVOptionsController() {
    // The observer goes first, before the panel and the view that its handler works on.
    // removePanel then takes the panel's view out of the bar, so deleting the bar does not delete
    // that view as a child.
    activeToolDidChangeObserver_.reset();
    removePanel();
    // The pointer is null if the embedding widget has deleted the bar already, and the delete then
    // does nothing. Otherwise the scroller and optionsView_ go with it as its children.
    delete view_.data();
}

const std::map<QString, MVOptionsController::PanelMaker>& MVOptionsController::panelMakers() { return makers(); }

// The name has to equal what the tool's controllerName() returns, except for filter tools, whose
// name activeToolDidChange replaces. A panel already shown stays; the new maker counts from the
// next change of tool.
void MVOptionsController::registerPanelMaker(const QString& name, PanelMaker maker) {
    makers()[name] = std::move(maker);
}

// As a function-local static the map is filled on first use, so a maker registered early, even
// during static initialisation, finds the built-in entries in place and can replace them.
std::map<QString, MVOptionsController::PanelMaker>& MVOptionsController::makers() {
    static std::map<QString, PanelMaker> makers{
        {QStringLiteral("MVPaintToolController"), makePanel<MVPaintToolController>},
        {QStringLiteral("MVPencilToolController"), makePanel<MVPencilToolController>},
        {QStringLiteral("MVEraserToolController"), makePanel<MVEraserToolController>},
        {QStringLiteral("MVSmudgeToolController"), makePanel<MVSmudgeToolController>},
        {QStringLiteral("MVTransformToolController"), makePanel<MVTransformToolController>},
        {QStringLiteral("MVCropToolController"), makePanel<MVCropToolController>},
        {QStringLiteral("MVSelectPolyLassoToolController"), makePanel<MVSelectPolyLassoToolController>},
        {QStringLiteral("MVCloneToolController"), makePanel<MVCloneToolController>},
        {QStringLiteral("MVDodgeBurnToolController"), makePanel<MVDodgeBurnToolController>},
        {QStringLiteral("MVBlurToolController"), makePanel<MVBlurToolController>},
        {QStringLiteral("MVWetPaintToolController"), makePanel<MVWetPaintToolController>},
        {QStringLiteral("MVElastifyToolController"), makePanel<MVElastifyToolController>},
        {QStringLiteral("MVEyedropperToolController"), makePanel<MVEyedropperToolController>},
        {QStringLiteral("MVZoomToolController"), makePanel<MVZoomToolController>},
        {QStringLiteral("MVRotateToolController"), makePanel<MVRotateToolController>},
        {QStringLiteral("MVGuidelinesToolController"), makePanel<MVGuidelinesToolController>},
        {QStringLiteral("MVMoveToolController"), makePanel<MVMoveToolController>},
        {QStringLiteral("MVFillToolController"), makePanel<MVFillToolController>},
        {QStringLiteral("MVPatternFillToolController"), makePanel<MVPatternFillToolController>},
        {QStringLiteral("MVBucketFillToolController"), makePanel<MVBucketFillToolController>},
        {QStringLiteral("MVPatternBucketFillToolController"), makePanel<MVPatternBucketFillToolController>},
        {QStringLiteral("MVGradientFillToolController"), makePanel<MVGradientFillToolController>},
        {QStringLiteral("MVSelectToolController"), makePanel<MVSelectToolController>},
        {QStringLiteral("MVSelectShapeToolController"), makePanel<MVSelectShapeToolController>},
        {QStringLiteral("MVSelectEllipseToolController"), makePanel<MVSelectEllipseToolController>},
        {QStringLiteral("MVSelectLassoToolController"), makePanel<MVSelectLassoToolController>},
        {QStringLiteral("MVSelectMagicWandToolController"), makePanel<MVSelectMagicWandToolController>},
    };
    return makers;
}

// If the embedding widget deletes the bar, view_ turns null and the next call builds a new one.
// That one stays empty until activeToolDidChange adds a panel.
MVOptionsView* MVOptionsController::view() {
    if (!view_) {
        view_ = new MVOptionsView();
        view_->setObjectName(QStringLiteral("MVOptions"));
        view_->setFixedHeight(BarHeight);
        // The root, a frame, and the container the panel fills. The frame
        // scrolls sideways when the panel is wider than the window gives it,
        // so that no panel widens the window; its thin bar keeps the height.
        auto* frame = new QScrollArea(view_);
        frame->setObjectName(QStringLiteral("optionsScroller"));
        frame->setFrameShape(QFrame::NoFrame);
        frame->setWidgetResizable(true);
        frame->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The height is filled in from ScrollBarHeight, giving "height: 4px". The bar overlays no
        // control, as the scroll area takes this height from its viewport while the scroll bar
        // shows.
        frame->horizontalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar { height: %1px; background: transparent; }"
                           "QScrollBar::handle { background: rgba(255, 255, 255, 110); border-radius: 2px; min-width: 24px; }"
                           "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; }"
                           "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
                .arg(ScrollBarHeight));
        frame->setAutoFillBackground(false);
        frame->viewport()->setAutoFillBackground(false);
        optionsView_ = new QWidget();
        optionsView_->setObjectName(QStringLiteral("optionsView"));
        auto* layout = new QHBoxLayout(view_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(frame);
        frame->setWidget(optionsView_);
        // activeToolDidChange adds the panel's view to this layout through optionsView_->layout(),
        // so optionsView_ must keep one.
        auto* panelLayout = new QHBoxLayout(optionsView_);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        // Held weakly, the host is not kept alive by its own view, and a press after the host is
        // gone does nothing.
        view_->setTouchDelegate(weak_from_this());
    }
    return view_;
}

void MVOptionsController::activeToolDidChangeNotification(const Notification&) { activeToolDidChange(); }

// cleanup() runs while the panel's view is still in the bar. The view is asked for only if it is
// loaded already, then hidden and unparented, which also takes it out of the panel layout. With no
// panel this does nothing, so it may be called repeatedly.
void MVOptionsController::removePanel() {
    if (!toolController_) return;
    toolController_->cleanup();
    if (QWidget* panelView = toolController_->isViewLoaded() ? toolController_->view() : nullptr) {
        panelView->hide();
        panelView->setParent(nullptr);
    }
    toolController_.reset();
}

void MVOptionsController::activeToolDidChange() {
    const auto tools = KivPresetManager::sharedInstance()->toolsContainer();
    const auto tool = std::dynamic_pointer_cast<KivTool>(tools ? tools->activeTool() : nullptr);
    const auto name = tool ? tool->controllerName() : std::nullopt;
    // The old panel goes before any of the early returns below, so each of them leaves the bar
    // empty rather than showing the previous tool's controls.
    removePanel();
    // A null tool gives no name, so the first test also keeps the second from dereferencing null.
    if (!name || tool->usesBigDock()) return;
    QString storyboard = *name;
    // The tool's type can override its controller name. The filter name is not among the built-in
    // makers, so a filter tool gets a panel here only once registerPanelMaker has added one.
    switch (static_cast<KivToolType>(tool->type())) {
    case KivToolType::Filter:
        storyboard = QStringLiteral("MVFilterMasterController");
        break;
    case KivToolType::Adjustment:
    case KivToolType::QuickAdjustment:
        // These tools always work in the big dock and never get here.
        assert(!"an adjustment tool outside the big dock");
        // Where asserts are compiled out, the bar just stays empty.
        return;
    default:
        break;
    }
    const auto maker = panelMakers().find(storyboard);
    if (maker == panelMakers().end()) return;
    toolController_ = maker->second();
    // A registered maker may return null, which counts as having no panel.
    if (!toolController_) return;
    // The tool is set before the view is asked for, so that code building the view can already
    // read it.
    toolController_->setTool(tool);
    QWidget* panelView = toolController_->view();
    // Called for its side effect: optionsView_ is null until the bar has been built.
    view();
    if (panelView && optionsView_) {
        panelView->setGeometry(0, 0, optionsView_->width(), optionsView_->height());
        optionsView_->layout()->addWidget(panelView);
        panelView->show();
    }
    // Comes last, when the panel has its tool and its view sits in the bar. reconfigure() repeats
    // just this step, without making a new panel.
    toolController_->configure();
}

void MVOptionsController::reconfigure() {
    if (toolController_) toolController_->configure();
}

void MVOptionsController::touchesBegan() {
    if (MVAppController* app = MVAppController::sharedInstance()) app->dismissPopoverIfNecessary(false, nullptr);
}
