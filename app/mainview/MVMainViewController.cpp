#include "app/mainview/MVMainViewController.h"

#include "app/canvas/MVMousePointerView.h"
#include "app/canvas/MVRulerView.h"
#include "app/canvas/MVRulersView.h"
#include "engine/document/KivCanvas.h"
#include "app/mainview/MVOpenDocumentDialog.h"
#include "app/panels/presets/MVBrushEditorRootController.h"
#include "app/panels/presets/MVUnitsButton.h"

#include "app/browser/MVDocumentMenuViewController.h"
#include "app/canvas/CanvasView.h"
#include "app/controls/MVUndoButton.h"
#include "app/controls/MVUndoTableViewController.h"
#include "app/documents/MVDocumentPickerPresenter.h"
#include "app/documents/MVDirectoryCoordinator.h"
#include "app/documents/MVDocument.h"
#include "app/documents/MVDocumentController.h"
#include "app/documents/MVDocumentFileController.h"
#include "app/documents/MVDocumentImage.h"
#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVDocumentStandIn.h"
#include "app/mainview/MVOpenDocumentsBadge.h"
#include "app/canvas/MVCanvasController.h"
#include "app/canvas/MVCanvasTouchController.h"
#include "app/mainview/MVFullscreenOverlay.h"
#include "app/mainview/MVMainCanvasDelegate.h"
#include "app/menus/MVKeyCommandManager.h"
#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuBuilder.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVRootMenuBar.h"
#include "app/menus/MVVerticalMenuViewController.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPreviewView.h"
#include "app/panels/presets/MVColorsDockController.h"
#include "app/panels/presets/MVGenericPresetStandaloneController.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/panels/presets/MVPatternEditorRootController.h"
#include "app/panels/options/MVOptionsView.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/dock/MVBigDockFilterController.h"
#include "app/panels/dock/MVBigDockRootController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/panels/tools/MVToolsCollectionController.h"
#include "app/panels/tools/MVToolsIpadController.h"
#include "app/panels/tools/MVToolsIpadView.h"
#include "app/panels/text/MVTextToolController.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVAppearance.h"
#include "app/shell/MVDialogFocusReturn.h"
#include "app/shell/MVDocumentOpenerInterface.h"
#include "app/shell/MVSettings.h"
#include "app/shell/MainWindow.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivImage3.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "engine/tools/KivTool.h"
#include "foundation/NSErrorMVError.h"
#include "foundation/UIColorAdditions.h"
#include "platform/Dispatch.h"
#include "platform/MainTimer.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QMenuBar>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QMouseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Written without the dot, as QFileInfo::suffix() returns it, so the two can be compared directly.
const QString PackageSuffix = QStringLiteral("morvessan");

// The brush tip's property set and the key of its size, or nothing.
std::pair<std::shared_ptr<KivProperties>, QString> tipSize(const KivTool* tool) {
    if (!tool || !tool->needsBrush()) return {};
    const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(tool->brush());
    const auto tip = brush ? brush->stamp() : nullptr;
    if (!tip || !tip->properties()) return {};
    // The tip names its own size property, so the key travels with the set it belongs to. Each
    // missing link above gives an empty pair, and the caller only has to test the set and the key.
    return {tip->properties(), tip->sizePropertyName()};
}

// Draws a round colour sample for the colour button. The circle is 20 across, set 2 in from each
// edge of a 24 pixel square; half of the 1.5 wide outline falls outside it, so the drawing reaches
// 0.75 further and is not cut off.
QIcon swatch(const QColor& colour) {
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(MVAppearance::lightGrayColor(), 1.5));
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 20, 20));
    return QIcon(pixmap);
}

}  // namespace

// Either pointer may be null, and each block is skipped without its object. The window is also the
// QObject parent and so deletes this controller. The order matters: the pencil button is looked
// for in the menu bar made by `buildMenus`, and the updates at the end use the colour button and
// dock made by `buildColorColumn`.
MVMainViewController::MVMainViewController(MainWindow* window, MVAppController* app)
    : QObject(window), window_(window), app_(app) {
    // Made even without a window, since `activeTool` and the pencil mode go through it.
    delegate_ = std::make_shared<MVMainCanvasDelegate>(window ? window->canvasView() : nullptr);
    documentFileController_ = MVDocumentFileController::initWithPresentingViewController(window);
    if (window) {
        MVAppearance::setContainerClass(window, QStringLiteral("MVAppController"));
        window->setPalette(MVAppearance::palette());
        buildMenus();
        buildToolColumn();
        buildOptionsBar();
        buildColorColumn();
        buildBigDock();
        buildRulers();
    }
    if (window) {
        // Functions handed to others hold the controller by QPointer, which turns null when it is
        // destroyed. A call that comes after that finds nothing and returns.
        QPointer<MVMainViewController> self = this;
        window->setQuitHandler([self] {
            if (self) self->quit();
        });
        // The window's keys arrive at whichever of its widgets has the focus,
        // so they are taken from the application before that widget sees them.
        if (qApp) qApp->installEventFilter(this);
        focusReturn_ = std::make_unique<MVDialogFocusReturn>(window, [window]() -> QWidget* { return window->canvasView(); });
    }
    if (app) {
        QPointer<MVMainViewController> self = this;
        app->setDocumentPresenter([self](const std::shared_ptr<MVDocumentInterface>& document) {
            if (self) self->showDocument(document);
        });
        app->setDocumentStandInPresenter(
            [self](const QUrl& package, std::function<void()> shown) {
                if (!self) return shown();
                self->showDocumentStandIn(package, std::move(shown));
            },
            [self] {
                if (self) self->removeDocumentStandIn();
            });
        // The long press on the menu bar and an undo with nothing to undo open the history list.
        app->setUndoHistoryPresenter([self] {
            if (self && self->undoButton_) self->undoButton_->presentPopover();
        });
        // The menu bar's Layers button opens the same panel as the window's own.
        app->setPanelPresenter(QStringLiteral("menuLayers"), [self] {
            if (self) self->showLayersController();
        });
        // The menu bar's Fullscreen Mode and Pencil Mode items.
        app->setPanelPresenter(QStringLiteral("fullScreen"), [self] {
            if (self) self->showFullScreen();
        });
        app->setPanelPresenter(QStringLiteral("pencilMode"), [self] {
            if (self) self->pencilModeChanged();
        });
        app->setPanelPresenter(QStringLiteral("menuDocuments"), [self] {
            if (self) self->showDocumentMenuController();
        });
        app->setColorsPresenter([self](const std::shared_ptr<KivPresetItem>& colorItem) {
            if (self) self->presentColorEditor(colorItem);
        });
        // The brush editor is made on first use; a second click closes it.
        app->setPresetEditorPresenter(
            QStringLiteral("brush"), [self](QWidget* sender, const std::shared_ptr<KivPresetItem>& brush) {
                if (!self || !self->app_) return;
                // The editor is a child of the window and is kept after closing, so later clicks
                // reuse it.
                if (!self->brushEditor_) self->brushEditor_ = new MVBrushEditorRootController(self->window_);
                if (!self->app_->dismissControllerIfVisible(self->brushEditor_))
                    self->brushEditor_->presentForBrush(sender, brush);
            });
        // The gradient and pattern screens the fill panels' buttons open.
        MVGradientEditorRootController::installStandalonePresenter(*app);
        MVPatternEditorRootController::installStandaloneEditor(*app, window_);
        app->setPresetEditorPresenter(QStringLiteral("gradient"),
                                      [self](QWidget*, const std::shared_ptr<KivPresetItem>& gradient) {
                                          if (self && self->app_) self->app_->showGradientController(gradient);
                                      });
        app->setPresetEditorPresenter(QStringLiteral("pattern"),
                                      [self](QWidget* sender, const std::shared_ptr<KivPresetItem>&) {
                                          if (self && self->app_) self->app_->showPatternController(sender, nullptr);
                                      });
        // File > Libraries: each library on its own, where a click gives a
        // pattern or a gradient to the active tool that takes one.
        for (const auto& [identifier, container] :
             {std::pair{"stampsLibrary", "imagesContainer"}, std::pair{"patternsLibrary", "patternsContainer"},
              std::pair{"gradientsLibrary", "gradientsContainer"}}) {
            // The name is captured and the container looked up when the library is opened. It is
            // copied into the function because the pair it comes from is gone after the loop.
            app->setPanelPresenter(QString::fromLatin1(identifier), [name = QString::fromLatin1(container)] {
                (void)MVGenericPresetStandaloneController::presentLibrary(
                    KivPresetManager::sharedInstance()->containerWithName(name), nullptr,
                    &MVGenericPresetStandaloneController::giveItemToActiveTool);
            });
        }
        // The preferences' redo button and tool grouping take effect at once.
        app->setSettingHandler(MVSettingShowRedoKey, [self] {
            if (self && self->colorsDock_) self->colorsDock_->showRedo(MVSettings::boolForKey(MVSettingShowRedoKey));
        });
        app->setSettingHandler(MVSettingGroupToolsKey, [self] {
            if (self && self->toolColumn_) self->toolColumn_->groupingSettingDidChange();
        });
    }
    delegate_->setPencilModesHandler([self = QPointer<MVMainViewController>(this)] {
        if (self) self->showPencilModes();
    });
    // Until a pen is used the Pencil Mode item is hidden.
    if (QToolButton* pencil = pencilModeButton()) pencil->hide();
    observe(MVDocumentInterface::WillResignActiveNotification, &MVMainViewController::documentResignedActive);
    observe(MVDocumentInterface::DidBecomeActiveNotification, &MVMainViewController::documentBecameActive);
    observe(KivToolsPresetContainer::ActiveToolDidChangeNotification, &MVMainViewController::activeToolDidChange);
    observe(KivPresetItem::DidChangeNotification, &MVMainViewController::presetItemChanged);
    // The notifications above only tell of later changes, so the controls are set once from the
    // state as it is now.
    updateToolControls();
    updateWindowTitle();
    updateUndoButton();
}

// Takes the controller out of the objects that outlive it before its members go. The window and
// the application controller are checked because the constructor accepts null for both. Resetting
// the canvas runs its cleanup, which takes it off the view.
MVMainViewController::~MVMainViewController() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    if (window_) window_->setQuitHandler({});
    if (app_) {
        app_->setDocumentPresenter({});
        app_->setDocumentStandInPresenter({}, {});
        app_->setUndoHistoryPresenter({});
        for (const char* identifier : {"menuLayers", "fullScreen", "pencilMode", "menuDocuments"})
            app_->setPanelPresenter(QString::fromLatin1(identifier), {});
        for (const QString& key : {MVSettingShowRedoKey, MVSettingGroupToolsKey}) app_->setSettingHandler(key, {});
    }
    canvas_.reset();
}

// Subscribes a member function without naming a sender, so handlers that care about one document
// or preset compare it themselves. The closure holds a plain `this`, so the subscription must not
// outlive the controller: the destructor removes it, and the weak `alive_` token is passed along
// with it.
void MVMainViewController::observe(const QString& name, void (MVMainViewController::*handler)(const Notification&)) {
    NotificationCenter::defaultCenter()->addObserver(
        this, name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); },
        std::weak_ptr<const void>(alive_));
}

// --- Building the view -------------------------------------------------------------------------

void MVMainViewController::buildMenus() {
    menuBuilder_ = std::make_unique<MVMenuBuilder>(QStringLiteral("Menu-ipad"));
    // A read error is only logged. The commands are still registered and the build goes on with
    // what the builder has.
    if (menuBuilder_->readError())
        qWarning("The menus cannot be built: %s", qPrintable(menuBuilder_->readError().localizedDescription()));
    // The window's own commands.
    const QPointer<MVMainViewController> self = this;
    // Turns a member function into a free-standing function that tests the controller at the time
    // of the call, because the menus keep it for as long as they exist.
    const auto command = [self](void (MVMainViewController::*command)()) {
        return [self, command] {
            if (self) (self.data()->*command)();
        };
    };
    menuBuilder_->setWindowCommand(QStringLiteral("Open..."), command(&MVMainViewController::openDocument), true);
    menuBuilder_->setWindowCommand(QStringLiteral("Save As..."), command(&MVMainViewController::saveDocumentAs), false);
    menuBuilder_->setWindowCommand(QStringLiteral("Rename..."), command(&MVMainViewController::renameDocument), false);
    menuBuilder_->setWindowCommand(QStringLiteral("Quit"), command(&MVMainViewController::quit), true);
    // After the item has changed the setting.
    menuBuilder_->setWindowCommand(QStringLiteral("Show Right Toolbar"), command(&MVMainViewController::showHideColors),
                                   false);
    menuBuilder_->setWindowCommand(QStringLiteral("Show Rulers"), command(&MVMainViewController::showHideRulers), false);
    // View > Fullscreen enters and leaves the same full-screen mode as the menu bar's button.
    menuBuilder_->setWindowCommand(QStringLiteral("Fullscreen"), command(&MVMainViewController::showFullScreen), false);
    const std::shared_ptr<MVRootMenu> root = menuBuilder_->build();
    if (root->main()) {
        // Kept so that `updateUndoRedoMenuItem` can put the name of the step into the titles. Both
        // stay null when there is no main menu or no such item, and are tested there.
        undoItem_ = root->main()->itemForName(QStringLiteral("Undo"));
        redoItem_ = root->main()->itemForName(QStringLiteral("Redo"));
    }
    menuBar_ = new MVRootMenuBar(root, window_->menuBar());
    // The titles are refreshed just before the Edit menu opens, so changes to the undo stack in
    // between need no work here.
    menuBar_->setMenuWillShowHandler([self](const MVMenuItem& barItem) {
        if (self && barItem.title() == QStringLiteral("Edit")) self->updateUndoRedoMenuItem();
    });
    // The main menu's last item lists the open documents; its badge counts them.
    if (root && root->main() && !root->main()->items().empty()) {
        // The bar's action is found by its title, leaving out actions that open a submenu. If none
        // matches, `documents` stays null and the badge is made with that; if several match, the
        // last one is taken.
        const QString title = root->main()->items().back()->title();
        QAction* documents = nullptr;
        for (QAction* action : window_->menuBar()->actions())
            if (action->text() == title && !action->menu()) documents = action;
        documentsBadge_ = new MVOpenDocumentsBadge(window_->menuBar(), documents, [] {
            return MVDocumentController::sharedDocumentController()->documents().size();
        });
    }
}

QMenu* MVMainViewController::fileMenu() const {
    return menuBar_ ? menuBar_->menuForTitle(QStringLiteral("File")) : nullptr;
}

QMenu* MVMainViewController::editMenu() const {
    return menuBar_ ? menuBar_->menuForTitle(QStringLiteral("Edit")) : nullptr;
}

// Puts the tool column in a fixed toolbar at the window's left edge. The bar only hosts the
// controller's view; `toolButton` and the grouping setting go through `toolColumn_`.
void MVMainViewController::buildToolColumn() {
    toolsBar_ = new QToolBar(QStringLiteral("Tools"), window_);
    toolsBar_->setObjectName(QStringLiteral("toolsBar"));
    toolsBar_->setMovable(false);
    toolsBar_->setOrientation(Qt::Vertical);
    window_->addToolBar(Qt::LeftToolBarArea, toolsBar_);
    toolColumn_ = MVToolsIpadController::init(app_);
    toolsBar_->addWidget(toolColumn_->view());
}

void MVMainViewController::buildOptionsBar() {
    optionsBar_ = new QToolBar(QStringLiteral("Options"), window_);
    optionsBar_->setObjectName(QStringLiteral("optionsView"));
    optionsBar_->setMovable(false);
    window_->addToolBar(Qt::TopToolBarArea, optionsBar_);
    // The text tool's panel lives with the font pickers.
    MVOptionsController::registerPanelMaker(QStringLiteral("MVTextToolController"), [window = window_] {
        auto panel = std::make_shared<MVTextToolController>();
        // The panel asks for the canvas view when it needs it instead of keeping a pointer from
        // the time it was made.
        panel->setCanvasViewProvider([window]() -> QWidget* { return window ? window->canvasView() : nullptr; });
        return panel;
    });
    // Comes after the maker above is registered: if the text tool is active at start, the
    // `activeToolDidChange` call below needs that maker for its panel.
    options_ = MVOptionsController::init();
    MVOptionsView* bar = options_->view();
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    optionsBar_->addWidget(bar);
    // The tool active at start shows its panel; later ones follow the tool changes.
    options_->activeToolDidChange();
}

// Makes the dock hidden and without a place; `placeBigDock` shows it once it has a panel. Without
// a canvas view there is no dock, and `placeBigDock` then returns at its first test.
void MVMainViewController::buildBigDock() {
    CanvasView* canvas = window_->canvasView();
    if (!canvas) return;
    bigDock_ = new MVBigDockRootController(window_);
    bigDock_->setObjectName(QStringLiteral("bigDock"));
    // The dock lies over the canvas, so it fills its own background; otherwise the picture would
    // show between its controls.
    bigDock_->setPalette(MVAppearance::palette());
    bigDock_->setAutoFillBackground(true);
    bigDock_->hide();
    const QPointer<MVMainViewController> self(this);
    bigDock_->setPanelChangedHandler([self] {
        if (self) self->placeBigDock();
    });
    // Moves and resizes of the canvas view reach `eventFilter`, which then places the dock, the
    // overlay and the rulers again.
    canvas->installEventFilter(this);
}

// Runs when the dock's panel changes and when the canvas view moves or changes size. It settles
// both the dock's geometry and the room left for the picture, so the two cannot disagree.
void MVMainViewController::placeBigDock() {
    if (!bigDock_ || !window_) return;
    const CanvasView* canvas = window_->canvasView();
    const QWidget* panel = bigDock_->panel();
    // With no panel the dock goes, and the picture gets the whole view back.
    if (!canvas || !panel) {
        bigDock_->hide();
        fitCanvasAboveDock(0);
        return;
    }
    // Along the bottom of the canvas, over it, as high as the panel's rows and bar need.
    const QRect area = canvas->geometry();
    // The panel's size hint includes the navigation bar. Its height is taken off to leave the rows
    // alone, and a hint smaller than the bar counts as no rows instead of a negative height.
    const double rows = std::max(0.0, double(panel->sizeHint().height()) - MVBigDockRootController::kNavigationBarHeight);
    const int height = int(std::ceil(MVBigDockRootController::dockHeight(rows, QSizeF(area.size()), false, false)));
    // QRect::bottom() is the last row inside the rectangle, hence the 1. For a canvas at top 40
    // and 600 high it is 639, so a dock of 200 starts at 440 and ends exactly on row 639.
    bigDock_->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    bigDock_->show();
    bigDock_->raise();
    fitCanvasAboveDock(height);
}

// Tells the touch controller how much of the view's bottom the dock covers and fits the picture
// again where that is wanted. An unchanged height returns early, so placing the dock again at the
// same height leaves the painter's zoom and position alone.
void MVMainViewController::fitCanvasAboveDock(int covered) {
    MVCanvasTouchController* controller = canvas_ ? canvas_->touchController().get() : nullptr;
    const auto shown = canvas_ ? canvas_->canvas() : nullptr;
    if (!controller || !shown || controller->coveredBottom() == covered) return;
    // True while the canvas still has the very transform the last fit above the dock gave it.
    // Example: the dock opens 200 high, and the fitted transform is stored. If it closes with the
    // transform unchanged, the picture is fitted to the whole view; if the painter panned in
    // between, the transforms differ and it stays where it was put.
    const bool wasFitted = fittedAboveDock_ && *fittedAboveDock_ == shown->canvasTransform();
    controller->setCoveredBottom(covered);
    fittedAboveDock_.reset();
    // The whole picture in the room above the dock while it is open; once it
    // closes, in the whole view again, unless the painter moved it meanwhile.
    if (covered > 0 || wasFitted) controller->scaleToFit();
    if (covered > 0) fittedAboveDock_ = shown->canvasTransform();
}

// Installed on the application as well as on single widgets, so events of unrelated objects pass
// through too and each branch tests `watched` or the event type first. Only a key that was handled
// is swallowed; the other branches observe the event and let it go on to its receiver.
bool MVMainViewController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return routeKey(watched, static_cast<QKeyEvent&>(*event)) || QObject::eventFilter(watched, event);
    // The drag areas cover their rulers.
    if (event->type() == QEvent::Resize && (watched == topRuler_ || watched == leftRuler_)) {
        auto* ruler = static_cast<QWidget*>(watched);
        for (QObject* child : ruler->children()) {
            // The ruler's children are tried for both kinds, and other children keep their
            // geometry. The areas have no layout, so without this they would keep the size they
            // had when the ruler was built.
            if (auto* drags = dynamic_cast<MVRulersView*>(child)) drags->setGeometry(ruler->rect());
            if (auto* pointer = dynamic_cast<MVMousePointerView*>(child)) pointer->setGeometry(ruler->rect());
        }
    }
    // The rulers' markers follow the pointer over the canvas, hovering too.
    if (window_ && watched == window_->canvasView() && topPointer_ && topRuler_->isVisible() &&
        (event->type() == QEvent::MouseMove || event->type() == QEvent::TabletMove ||
         event->type() == QEvent::HoverMove)) {
        // The three event types tested above derive from QSinglePointEvent, which makes the cast
        // valid. Touch events do not, so they cannot simply be added to that condition.
        const QPointF at = static_cast<QSinglePointEvent*>(event)->position();
        const CGRect frame{{at.x(), at.y()}, {1, 1}};
        topPointer_->updateFrame(frame);
        leftPointer_->updateFrame(frame);
    }
    // Once the canvas has ended the drag, a key let go during it is settled.
    if (window_ && watched == window_->canvasView() &&
        (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::TabletRelease ||
         event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel)) {
        // A filter sees the event before the widget does. The zero timer puts the call after the
        // canvas view has handled the release.
        QTimer::singleShot(0, this, [] { MVKeyCommandManager::sharedInstance().gestureEnded(); });
    }
    if (window_ && watched == window_->canvasView() && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        placeBigDock();
        placeFullscreenOverlay();
        placeRulers();
    }
    return QObject::eventFilter(watched, event);
}

// Offers a key to the shortcut manager and returns true when it was used, which keeps it from the
// focus widget. Keys for other windows, and keys typed into text fields, are left to Qt.
bool MVMainViewController::routeKey(QObject* watched, QKeyEvent& event) {
    // A key the focus widget ignores travels up to its parents and passes
    // through here again: only its first receiver hands it on, so a key is
    // handled at most once.
    QWidget* focus = QApplication::focusWidget();
    // Without a focus widget Qt delivers keys to the active window, so that window counts as the
    // first receiver.
    const QWidget* receiver = focus ? focus : QApplication::activeWindow();
    if (!window_ || watched != receiver || !receiver || receiver->window() != window_) return false;
    if (keepsOwnKeys(focus)) return false;
    MVKeyCommandManager& manager = MVKeyCommandManager::sharedInstance();
    const bool handled =
        event.type() == QEvent::KeyPress ? manager.handleKeyPress(event) : manager.handleKeyRelease(event);
    // Accepted as well as filtered, so that the event itself is marked as used.
    if (handled) {
        event.accept();
        // A key may have switched the rulers setting.
        showHideRulers();
    }
    return handled;
}

// Says whether a widget takes typed text, in which case single-key shortcuts must not fire while
// the user writes. A null focus gives false, because qobject_cast of null is null, and the
// shortcuts then work.
bool MVMainViewController::keepsOwnKeys(const QWidget* focus) {
    // Numeric fields are line edits too.
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
           qobject_cast<const QTextEdit*>(focus) || qobject_cast<const QPlainTextEdit*>(focus);
}

// Builds the right-hand bar with the colour button, the dock with undo and swatches, and the
// Layers button. It also makes the layers panel, which belongs to the window and not to the bar,
// so hiding the bar does not hide the panel.
void MVMainViewController::buildColorColumn() {
    colorsBar_ = new QToolBar(QStringLiteral("Colours"), window_);
    colorsBar_->setObjectName(QStringLiteral("rightView"));
    colorsBar_->setMovable(false);
    colorsBar_->setOrientation(Qt::Vertical);
    window_->addToolBar(Qt::RightToolBarArea, colorsBar_);
    colorButton_ = new QToolButton(colorsBar_);
    colorButton_->setObjectName(QStringLiteral("colorButton"));
    colorButton_->setToolTip(QStringLiteral("Colour"));
    // The same size as the pixmap `swatch` draws, so the icon is not scaled.
    colorButton_->setIconSize(QSize(24, 24));
    colorsBar_->addWidget(colorButton_);
    connect(colorButton_, &QToolButton::clicked, this, [this] { showColorsController(); });
    // Undo, the swatches and (with the setting) redo; the undo button opens
    // the history list while the redo button is hidden.
    colorsDock_ = new MVColorsDockController(colorsBar_);
    colorsDock_->setFixedSize(96, 430);
    colorsBar_->addWidget(colorsDock_);
    // Borrowed from the dock, which made it. It is kept here for the history list that the
    // application controller asks for.
    undoButton_ = colorsDock_->undoButton();
    // The layers panel's button, until the menus give it a place of their own.
    layersButton_ = new QToolButton(colorsBar_);
    layersButton_->setObjectName(QStringLiteral("layersButton"));
    layersButton_->setText(QStringLiteral("Layers"));
    layersButton_->setToolTip(QStringLiteral("Layers"));
    colorsBar_->addWidget(layersButton_);
    connect(layersButton_, &QToolButton::clicked, this, [this] { showLayersController(); });
    const QPointer<MVMainViewController> self(this);
    // The panel gets a function and not an image, so it asks for the active document's image
    // whenever it needs one and holds none of a closed document.
    layersPanel_ = new MVLayersController([self] { return self ? self->activeImage() : nullptr; });
    layersNavController_ = new MVLayersNavController(layersPanel_, window_);
    // Stays hidden until `showLayersController` presents it.
    layersNavController_->hide();
}

// Makes the two rulers, their drag areas, the pointer markers and the units button as children of
// the canvas view. All of them work on the active document, looked up at each use through the two
// source functions, so switching documents needs no new rulers.
void MVMainViewController::buildRulers() {
    CanvasView* view = window_->canvasView();
    if (!view) return;
    // The sources may be asked after the view is gone; the guarded pointer then makes them return
    // nothing.
    const QPointer<CanvasView> shownOn = view;
    const MVRulerView::CanvasSource source = [shownOn]() -> std::optional<MVRulerView::Canvas> {
        const auto controller = MVDocumentController::sharedDocumentController();
        const auto image = controller ? controller->activeKivImage() : nullptr;
        const auto canvas = controller ? controller->activeCanvas() : nullptr;
        // An empty answer tells the ruler that there is no document to measure.
        if (!image || !canvas || !shownOn) return std::nullopt;
        const auto properties = image->properties();
        return MVRulerView::Canvas{properties ? properties->integerForKey(QStringLiteral("resolution")) : 0,
                                   canvas->imageScaleInCanvasSpace(), canvas->imageOriginInCanvasSpace(),
                                   shownOn.data()};
    };
    const auto settings = MVSettings::sharedInstance();
    // One property serves both rulers and the corner button, so they cannot show different units.
    // It is null when the settings have no properties, and the code below then leaves the unit
    // alone.
    const auto units = settings && settings->properties() ? settings->properties()->propertyForKey(QStringLiteral("units"))
                                                          : nullptr;
    topRuler_ = new MVRulerView(0, view);
    topRuler_->setObjectName(QStringLiteral("topRuler"));
    leftRuler_ = new MVRulerView(1, view);
    leftRuler_->setObjectName(QStringLiteral("leftRuler"));
    for (MVRulerView* ruler : {topRuler_, leftRuler_}) {
        ruler->setCanvasSource(source);
        ruler->setUnitsProperty(units);
        if (units) ruler->changeDisplayUnit(static_cast<int>(units->value()));
    }
    // Dragging out of a ruler makes a guideline on the shown document.
    const MVRulersView::TargetSource target = [shownOn]() -> std::optional<MVRulersView::Target> {
        const auto controller = MVDocumentController::sharedDocumentController();
        const auto image = controller ? controller->activeKivImage() : nullptr;
        const auto canvas = controller ? controller->activeCanvas() : nullptr;
        if (!image || !canvas || !shownOn) return std::nullopt;
        return MVRulersView::Target{image, canvas, shownOn.data()};
    };
    // The drag area is a child of its ruler and gets its size now; later sizes come from
    // `eventFilter`, for which the filter is installed on the ruler.
    for (auto [ruler, orientation] : {std::pair{topRuler_, "top"}, std::pair{leftRuler_, "left"}}) {
        auto* drags = new MVRulersView(QString::fromLatin1(orientation), ruler);
        drags->setTargetSource(target);
        drags->setGeometry(ruler->rect());
        ruler->installEventFilter(this);
    }
    // Children of the rulers as well, so `eventFilter` finds them there when a ruler changes size.
    topPointer_ = new MVMousePointerView(0, topRuler_);
    leftPointer_ = new MVMousePointerView(1, leftRuler_);
    unitsButton_ = new MVUnitsButton(view);
    unitsButton_->setObjectName(QStringLiteral("rulersUnitsButton"));
    if (units) unitsButton_->configureFromProperty(units);
    // The marks follow every pan, zoom and rotation.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivCanvas::TransformDidChangeNotification, nullptr,
        [this](const Notification&) {
            // A hidden ruler is not redrawn for each step of a pan or zoom; `showHideRulers`
            // redraws both when they appear.
            if (topRuler_ && topRuler_->isVisible()) topRuler_->update();
            if (leftRuler_ && leftRuler_->isVisible()) leftRuler_->update();
        },
        std::weak_ptr<const void>(alive_));
    // Geometry first, so that rulers which are to be seen appear in their right place.
    placeRulers();
    showHideRulers();
}

// Lays the rulers along the top and left edges and leaves the corner to the units button. With
// thickness t in a view of 800 by 600, the top ruler runs from x = t to 800 and the left one from
// y = t to 600. A view smaller than t gives a length of 0, not a negative one.
void MVMainViewController::placeRulers() {
    if (!topRuler_ || !leftRuler_ || !window_ || !window_->canvasView()) return;
    const QSize size = window_->canvasView()->size();
    const int thickness = MVRulerView::Thickness;
    topRuler_->setGeometry(thickness, 0, std::max(0, size.width() - thickness), thickness);
    leftRuler_->setGeometry(0, thickness, thickness, std::max(0, size.height() - thickness));
    if (unitsButton_) unitsButton_->setGeometry(0, 0, thickness, thickness);
}

// Shows the rulers when the setting is on and a document is active, and hides them otherwise. It
// runs after each handled key as well as on a change of document, so widgets already in the right
// state are skipped.
void MVMainViewController::showHideRulers() {
    const bool shown = MVSettings::boolForKey(MVSettingRulersVisibleKey) && activeDocument() != nullptr;
    for (QWidget* widget : std::initializer_list<QWidget*>{topRuler_, leftRuler_, unitsButton_}) {
        // isVisibleTo() tells whether the widget would show if its parent did. isVisible() is
        // false for all of them until the window itself is shown, and would report a change where
        // there is none.
        if (!widget || widget->isVisibleTo(widget->parentWidget()) == shown) continue;
        widget->setVisible(shown);
        // Raised only when it appears, so a repeated call does not bring the rulers above
        // something placed over them since.
        if (shown) widget->raise();
    }
    if (shown && topRuler_) {
        topRuler_->update();
        leftRuler_->update();
    }
    // The corner's badge reads the unit as it is now, whoever changed it.
    const auto settings = MVSettings::sharedInstance();
    if (shown && unitsButton_ && settings && settings->properties())
        unitsButton_->configureFromProperty(settings->properties()->propertyForKey(QStringLiteral("units")));
}

void MVMainViewController::showHideColors() {
    if (colorsBar_) colorsBar_->setVisible(MVSettings::boolForKey(MVSettingColorsVisibleKey));
}

// --- Full-screen and pencil modes ------------------------------------------------------------

void MVMainViewController::showFullScreen() {
    if (!window_) return;
    // The one method enters and leaves: the first half runs when the mode is off and returns, the
    // second undoes what the first recorded.
    if (!fullscreenMode_) {
        if (app_) app_->dismissPopoverIfNecessary(false, nullptr);
        hiddenByFullscreen_.clear();
        for (QWidget* bar : std::initializer_list<QWidget*>{toolsBar_, optionsBar_, colorsBar_}) {
            // Only bars hidden here are remembered. One that the user had switched off already is
            // not in the list and stays off when the mode ends.
            if (!bar || bar->isHidden()) continue;
            bar->hide();
            hiddenByFullscreen_.emplace_back(bar);
        }
        // The menus go; the corner's Pencil Mode, Layers and Fullscreen Mode stay.
        menusHiddenByFullscreen_.clear();
        // The menus are hidden one action at a time, and not with the whole menu bar, because the
        // buttons in its corner have to stay.
        for (QAction* menu : window_->menuBar()->actions()) {
            if (!menu->isVisible()) continue;
            menu->setVisible(false);
            menusHiddenByFullscreen_.emplace_back(menu);
        }
        // Made at the first entry and kept. Its buttons call back through a QPointer, as the
        // overlay belongs to the window.
        if (!overlay_) {
            overlay_ = new MVFullscreenOverlay(window_);
            overlay_->setPalette(MVAppearance::palette());
            const QPointer<MVMainViewController> self(this);
            overlay_->setUndoAction([self] {
                if (self) self->undo();
            });
            overlay_->setRedoAction([self] {
                if (self) self->redo();
            });
            overlay_->setColorAction([self] {
                if (self) self->showColorsController();
            });
        }
        // A newly made overlay is bound to no tool yet, and its buttons and sliders would not
        // match the active one.
        overlay_->update();
        if (!leaveFullscreenKey_) {
            // Only while the menus are hidden: beside View > Fullscreen's own F11 it would make
            // the key ambiguous, and neither would run.
            leaveFullscreenKey_ = new QAction(window_);
            leaveFullscreenKey_->setShortcut(QKeySequence(Qt::Key_F11));
            const QPointer<MVMainViewController> self(this);
            QObject::connect(leaveFullscreenKey_, &QAction::triggered, window_, [self] {
                if (self && self->fullscreenMode_) self->showFullScreen();
            });
            window_->addAction(leaveFullscreenKey_);
        }
        leaveFullscreenKey_->setEnabled(true);
        // The old state is stored and the full-screen flag added to it, so a maximized window
        // comes back maximized and a normal one normal.
        windowStateBeforeFullscreen_ = window_->windowState();
        window_->setWindowState(windowStateBeforeFullscreen_ | Qt::WindowFullScreen);
        // Set before the overlay is placed, since `placeFullscreenOverlay` does nothing while the
        // mode is off.
        fullscreenMode_ = true;
        placeFullscreenOverlay();
        return;
    }
    fullscreenMode_ = false;
    // Disabled before the menus return, so that only one enabled action answers to F11.
    if (leaveFullscreenKey_) leaveFullscreenKey_->setEnabled(false);
    if (overlay_) overlay_->hide();
    for (const QPointer<QWidget>& bar : hiddenByFullscreen_)
        if (bar) bar->show();
    hiddenByFullscreen_.clear();
    for (const QPointer<QAction>& menu : menusHiddenByFullscreen_)
        if (menu) menu->setVisible(true);
    menusHiddenByFullscreen_.clear();
    // Puts back the state stored on entry, whatever was done to the window's state during the
    // mode.
    window_->setWindowState(windowStateBeforeFullscreen_);
}

// Called on entering the mode and whenever the canvas view moves or changes size. Outside the mode
// it returns early, so an overlay kept from an earlier entry does not come back.
void MVMainViewController::placeFullscreenOverlay() {
    const CanvasView* canvas = window_ ? window_->canvasView() : nullptr;
    if (!overlay_ || !canvas || !fullscreenMode_) return;
    // Along the top of the canvas, over it.
    const QRect area = canvas->geometry();
    // As wide as its contents ask, but no wider than the canvas: a hint of 900 over a canvas of
    // 700 gives 700.
    overlay_->setGeometry(area.left(), area.top(), std::min(area.width(), overlay_->sizeHint().width()),
                          overlay_->sizeHint().height());
    overlay_->show();
    overlay_->raise();
}

// Finds the button among the menu bar's corner buttons by the beginning of its object name, so a
// name with something added still matches. Null without a menu bar or such a button.
QToolButton* MVMainViewController::pencilModeButton() const {
    if (!menuBar_) return nullptr;
    for (QToolButton* button : menuBar_->helperButtons())
        if (button && button->objectName().startsWith(QStringLiteral("menuPencilMode"))) return button;
    return nullptr;
}

// Shows the Pencil Mode button the first time a pen touches a document. The flag is set only after
// the button was really shown, so a touch with no document open, or before there is a button, does
// not use up the one chance.
void MVMainViewController::showPencilModes() {
    if (pencilModesShown_ || !activeDocument()) return;
    QToolButton* pencil = pencilModeButton();
    if (!pencil) return;
    pencil->show();
    pencilModesShown_ = true;
}

// Carries the application's mode over to the delegate, where the touch routing reads it: 1 for pen
// only, 0 for finger and pen. The info bar then tells the user which one is on.
void MVMainViewController::pencilModeChanged() {
    if (!app_) return;
    const bool penOnly = app_->isPencilMode();
    delegate_->setPencilMode(penOnly ? 1 : 0);
    app_->showInfoBarWithText(penOnly ? QStringLiteral("Pencil Only Mode") : QStringLiteral("Finger And Pencil Mode"), true);
}

// --- Documents ---------------------------------------------------------------------------------

std::shared_ptr<MVDocument> MVMainViewController::activeDocument() const {
    return MVDocumentController::sharedDocumentController()->activeMVDocument();
}

// Null unless the document has its image. `hasImage` is asked before `image()`, so a document
// without one is turned away first.
std::shared_ptr<KivImage3> MVMainViewController::activeImage() const {
    const auto document = activeDocument();
    return document && document->hasImage() && document->image() ? document->image()->kivImage() : nullptr;
}

// Puts a document on the view, making its canvas only if it is not the one already there. It is
// reached from the application's presenter and from `documentBecameActive`, so repeated calls for
// the same document are normal and reuse the canvas.
void MVMainViewController::showDocument(const std::shared_ptr<MVDocumentInterface>& document) {
    const auto mvDocument = std::dynamic_pointer_cast<MVDocument>(document);
    if (!mvDocument || !mvDocument->image() || !window_) return;
    if (shownDocument_.lock() != document || !canvas_) {
        // The old canvas must go before the new one is made. Plain assignment would destroy it
        // afterwards, and its cleanup, which may erase the view, would then run with the new
        // canvas already set up on that view.
        canvas_.reset();
        canvas_ = MVDocumentCanvas::initWithImage(mvDocument->image()->kivImage(), window_->canvasView(), delegate_);
        shownDocument_ = document;
    }
    // Null when the document has no picture or the window no canvas view. For a canvas already on
    // the view `show` changes nothing.
    if (canvas_) canvas_->show();
    updateWindowTitle();
    updateToolControls();
    updateUndoButton();
}

void MVMainViewController::showDocumentStandIn(const QUrl& package, std::function<void()> shown, bool mayWait) {
    // Each request and each removal takes a new number. If request 5 is still decoding when
    // `removeDocumentStandIn` raises the number to 6, the finished picture finds 6 instead of 5
    // and is dropped.
    const uint64_t request = ++standInRequest_;
    CanvasView* view = window_ ? window_->canvasView() : nullptr;
    // `mayWait` is false on the second pass, so this waits for one turn of the event loop at most.
    // A view still hidden then is given up, and `shown` is called without a picture.
    if (view && !view->isVisible() && mayWait && window_->isVisible()) {
        // The start shows its canvas from the event loop, after the bars: a
        // start's reopen of the last document asks before that turn came.
        QPointer<MVMainViewController> self = this;
        QMetaObject::invokeMethod(
            this,
            [self, package, request, shown = std::move(shown)]() mutable {
                if (!self || self->standInRequest_ != request) return shown();
                self->showDocumentStandIn(package, std::move(shown), false);
            },
            Qt::QueuedConnection);
        return;
    }
    // Nothing would be seen, so nothing is decoded.
    if (!view || !view->isVisible()) return shown();
    // Size and ratio are read here because widgets may only be used on the main thread; the worker
    // gets plain values.
    const QSizeF size = view->size();
    const qreal ratio = view->devicePixelRatioF();
    QPointer<MVMainViewController> self = this;
    dispatchAsyncGlobal([self, package, size, ratio, request, shown = std::move(shown)]() mutable {
        MVDocumentStandInPicture picture = MVDocumentStandInPicture::ofPackage(package, size, ratio);
        // Back to the main thread, where the controller's pointer may be tested and followed. The
        // worker only carries it along.
        dispatchAsyncMain([self, picture = std::move(picture), request, shown = std::move(shown)]() mutable {
            CanvasView* view = self && self->window_ ? self->window_->canvasView() : nullptr;
            // Taken away (the open ended) or asked for again meanwhile: not shown.
            if (!view || self->standInRequest_ != request || picture.isNull()) return shown();
            delete self->standIn_.data();
            self->standIn_ = new MVDocumentStandIn(view, std::move(picture));
            self->standIn_->show();
            self->standIn_->raise();
            // Drawn now: what follows (the read) may hold the main thread for long.
            self->standIn_->repaint();
            // Queued and not called directly, so control goes back to the event loop once before
            // the long work begins.
            dispatchAsyncMain(std::move(shown));
        });
    });
}

void MVMainViewController::removeDocumentStandIn() {
    ++standInRequest_;
    const QPointer<QWidget> standIn = std::exchange(standIn_, nullptr);
    // Looked at every hundredth of a second, for at most three seconds.
    if (standIn) removeStandInWhenDrawn(standIn, 300);
}

void MVMainViewController::removeStandInWhenDrawn(QPointer<QWidget> standIn, int turnsLeft) {
    if (!standIn) return;
    const MVDocumentCanvas* shown = canvas_.get();
    // The document's canvas under it first fits the view, then composites:
    // until its picture is drawn the stand-in stays, so the view never
    // shows an empty canvas in between.
    const bool drawn = !shown || !shown->controller() ||
                       (!shown->isFitPending() && shown->controller()->refresh() == MVCanvasRefreshNone &&
                        !shown->controller()->process() && !KivProcessingManager::sharedInstance().isProcessing());
    if (drawn || turnsLeft <= 0) {
        // Fetched before the delete, since the parent cannot be asked for afterwards.
        QWidget* view = standIn->parentWidget();
        delete standIn.data();
        // The canvas view renders into a texture that the window composes
        // with its other widgets: with only the stand-in's own area marked
        // for drawing, the window on the screen kept its pixels (while an
        // alert was up, until the next whole drawing of the window).
        if (view) view->window()->update();
        return;
    }
    QPointer<MVMainViewController> self = this;
    // The closure holds both objects by guarded pointer, so a timer that fires after either is
    // gone does nothing.
    MainTimer::scheduledTimer(0.01, [self, standIn, turnsLeft] {
        if (self) self->removeStandInWhenDrawn(standIn, turnsLeft - 1);
    });
}

// Takes the canvas off the view when the document it shows stops being active. The sender is
// compared by address, so word from another document, as when a new one is already shown, leaves
// the canvas alone.
void MVMainViewController::documentResignedActive(const Notification& notification) {
    const MVDocumentInterface* document = notification.senderAs<MVDocumentInterface>();
    const auto shown = shownDocument_.lock();
    if (document && shown.get() == document) {
        // Both are cleared together; `showDocument` relies on the pair to tell whether a canvas
        // can be reused.
        canvas_.reset();
        shownDocument_.reset();
    }
    updateWindowTitle();
    updateUndoButton();
}

void MVMainViewController::documentBecameActive(const Notification& notification) {
    const MVDocumentInterface* document = notification.senderAs<MVDocumentInterface>();
    // The sender is checked against the document active now, so late word about one that has been
    // replaced does not bring it back to the view. The controls below are refreshed in either
    // case.
    const auto active = activeDocument();
    // The active document is the one on the view, however it became active
    // (made, opened, chosen, or left when another closed).
    if (active && active.get() == document && active->image()) showDocument(active);
    updateWindowTitle();
    showHideRulers();
    updateToolControls();
    updateUndoButton();
}

void MVMainViewController::updateUndoButton() {
    if (!colorsDock_) return;
    const auto document = activeDocument();
    // A document whose image is not there yet gives null, so the dock holds no undo manager for
    // it.
    colorsDock_->setUndoManager(document && document->hasImage() ? document->undoManager() : nullptr);
}

void MVMainViewController::updateWindowTitle() {
    if (!window_) return;
    const auto document = activeDocument();
    // Only the last extension is cut off: a file named "sketch.v2" plus the package suffix shows
    // as "sketch.v2". Without a document, or with an empty file name, the title is the program's
    // name alone.
    const QString name = document ? QFileInfo(document->fileURL().toLocalFile()).completeBaseName() : QString();
    window_->setWindowTitle(name.isEmpty() ? QStringLiteral("Morvessan") : QStringLiteral("%1 - Morvessan").arg(name));
}

void MVMainViewController::reportFailure(const QString& title, const QString& message) {
    if (app_) app_->showInfoAlertWithTitle(title, message);
}

void MVMainViewController::newDocument() {
    // The new-image dialog, for the documents folder.
    if (app_) app_->showNewImageController();
}

// Runs the rename dialog for the active document and refreshes the title when it reports back,
// whether or not the rename succeeded. With no document active an empty URL is passed.
void MVMainViewController::renameDocument() {
    const auto document = activeDocument();
    QPointer<MVMainViewController> self = this;
    documentFileController_->presentRenameController(document ? document->fileURL() : QUrl(),
                                                     [self](const QUrl&, const Error&) {
                                                         if (self) self->updateWindowTitle();
                                                     });
}

void MVMainViewController::openDocument() {
    QPointer<MVMainViewController> self = this;
    auto* dialog = new MVOpenDocumentDialog(window_, [self](const QUrl& url) {
        if (self) self->openDocumentAtURL(url);
    });
    // `open` at the end returns at once, so the dialog must live on the heap and delete itself
    // when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Images and PSD files too: the opener imports them as new documents.
    dialog->setNameFilters(MVDocumentPickerPresenter::nameFiltersForImportMode(MVDocumentPickerPresenter::ImportAsDocument));
    // The folder of the document on the view, else the documents folder.
    const auto document = activeDocument();
    if (document) {
        dialog->setDirectory(QFileInfo(document->fileURL().toLocalFile()).absolutePath());
    } else if (const QUrl documents = MVDirectoryCoordinator::sharedCoordinator()->currentDocumentsDirectory();
               !documents.isEmpty()) {
        dialog->setDirectory(documents.toLocalFile());
    }
    dialog->open();
}

// Hands the file to the application's opener, which does the work. The result comes back here
// through the document presenter and the activation notification, not through this call.
void MVMainViewController::openDocumentAtURL(const QUrl& url) {
    const auto opener = app_ ? app_->documentOpener() : nullptr;
    if (!opener) return;
    opener->openDocumentAtURL(url, true, nullptr);
}

void MVMainViewController::saveDocument() {
    const auto document = activeDocument();
    if (!document) return;
    // Saving finishes later. The callback holds the document weakly, so a pending save does not by
    // itself keep a closed document alive, and there is no report once the document is gone.
    const std::weak_ptr<MVDocument> weak = document;
    QPointer<MVMainViewController> self = this;
    document->saveToURL(document->fileURL(), Document::SaveForOverwriting, [weak, self](bool success) {
        const auto saved = weak.lock();
        if (!success && saved && self)
            self->reportFailure(QStringLiteral("Document Error"), localizedFormattedMessage(saved->lastWriteError()));
    });
}

void MVMainViewController::saveDocumentAs() {
    const auto document = activeDocument();
    if (!document) return;
    auto* dialog = new QFileDialog(window_, QStringLiteral("Save As"));
    // Qt's own dialog is used, and the starting name below is set on it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Added by the dialog to a name typed without an extension. A name with another one passes
    // unchanged and is dealt with in `saveDocumentAs(const QUrl&)`.
    dialog->setDefaultSuffix(PackageSuffix);
    // Images and PSD files too: the opener imports them as new documents.
    dialog->setNameFilters(MVDocumentPickerPresenter::nameFiltersForImportMode(MVDocumentPickerPresenter::ImportAsDocument));
    // A document is a folder, which the dialog would enter when it is chosen:
    // it starts beside it with its name without the extension.
    const QFileInfo current(QDir::cleanPath(document->fileURL().toLocalFile()));
    dialog->setDirectory(current.absolutePath());
    dialog->selectFile(current.completeBaseName());
    QPointer<MVMainViewController> self = this;
    connect(dialog, &QFileDialog::fileSelected, this, [self](const QString& file) {
        if (self) self->saveDocumentAs(QUrl::fromLocalFile(file));
    });
    dialog->open();
}

// Saves the active document at a new place. The document is looked up again here, because the
// dialog does not block and another one may have become active since it opened.
void MVMainViewController::saveDocumentAs(const QUrl& url) {
    const auto document = activeDocument();
    if (!document || !url.isLocalFile()) return;
    QString path = url.toLocalFile();
    // The suffix is appended and nothing is replaced: "sketch" gets it directly, while
    // "sketch.png" keeps its ".png" and gets the suffix after it. A name that ends in it already
    // stays as it is.
    if (QFileInfo(path).suffix() != PackageSuffix) path += QLatin1Char('.') + PackageSuffix;
    const QUrl target = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const auto controller = MVDocumentController::sharedDocumentController();
    // Writing over a package that another open document uses would change the files under it, so
    // that is refused. Choosing the document's own place finds the document itself and is allowed.
    if (const auto other = controller->documentForURL(target); other && other != document) {
        reportFailure(QStringLiteral("Document Error"),
                      QStringLiteral("\"%1\" is open; close it before saving over it.").arg(target.fileName()));
        return;
    }
    const std::weak_ptr<MVDocument> weak = document;
    QPointer<MVMainViewController> self = this;
    document->saveToURL(target, Document::SaveForCreating, [weak, self](bool success) {
        const auto saved = weak.lock();
        if (!saved || !self) return;
        if (!success) {
            self->reportFailure(QStringLiteral("Document Error"), localizedFormattedMessage(saved->lastWriteError()));
            return;
        }
        // Only after a successful save: the bookmark must lead to a document that is really there.
        MVDocumentController::sharedDocumentController()->saveLastActiveDocumentBookmark(saved);
        self->updateWindowTitle();
    });
}

// Asks the document controller to close the active document. The title and controls are refreshed
// in the completion, since the document still counts as active until the closing is done.
void MVMainViewController::closeDocument() {
    const auto document = activeDocument();
    if (!document) return;
    QPointer<MVMainViewController> self = this;
    MVDocumentController::sharedDocumentController()->closeDocument(document, false, [self](bool, bool) {
        if (!self) return;
        self->updateWindowTitle();
        self->updateToolControls();
    });
}

void MVMainViewController::quit() {
    // The autosave below reports back later, so a second Quit may come while it runs. The flag
    // turns that one away.
    if (quitting_) return;
    quitting_ = true;
    // A filter or adjustment panel open at the quit is cancelled first, as its
    // Cancel does: its preview is never saved and no panel stays bound to a
    // document that goes.
    KivFilterEdit::shared().endFilter();
    KivAdjustmentEdit::shared().endQuickAdjustment();
    KivAdjustmentEdit::shared().endLayerAdjustment();
    QPointer<MVMainViewController> self = this;
    const auto controller = MVDocumentController::sharedDocumentController();
    controller->autosaveAllDocuments([self, controller] {
        if (!self) return;
        // Lowered before the documents are checked, so that after a failed save the user can put
        // things right and quit again.
        self->quitting_ = false;
        for (const auto& document : controller->mvDocuments()) {
            // Changes left after the autosave mean that it failed for this document. The first one
            // found is reported and the quit is given up, so no work is lost; the others come up
            // at the next try.
            if (document && document->hasUnsavedChanges()) {
                self->reportFailure(QStringLiteral("Document Error"),
                                    QStringLiteral("\"%1\" could not be saved, so the program stays open. %2")
                                        .arg(document->fileURL().fileName(),
                                             localizedFormattedMessage(document->lastWriteError()))
                                        .trimmed());
                return;
            }
        }
        if (self->window_) self->window_->quit();
    });
}

void MVMainViewController::undo() {
    if (app_) app_->undoFromGesture();
}

void MVMainViewController::redo() {
    if (app_) app_->redoFromGesture();
}

// Writes the name of the next step into the Edit menu: with a step named "Fill" the title is "Undo
// Fill", and without a name, a document or an image it is plain "Undo". It runs each time that
// menu is about to open.
void MVMainViewController::updateUndoRedoMenuItem() {
    const auto document = activeDocument();
    const auto manager = document && document->hasImage() ? document->undoManager() : nullptr;
    const auto title = [](const QString& word, const std::optional<QString>& name) {
        return name && !name->isEmpty() ? QStringLiteral("%1 %2").arg(word, *name) : word;
    };
    if (undoItem_) undoItem_->setTitle(title(QStringLiteral("Undo"), manager ? undoTitle(*manager) : std::nullopt));
    if (redoItem_) redoItem_->setTitle(title(QStringLiteral("Redo"), manager ? redoTitle(*manager) : std::nullopt));
}

// --- Tools, colour and size ----------------------------------------------------------------------

std::shared_ptr<KivTool> MVMainViewController::activeTool() const { return delegate_->activeTool(); }

void MVMainViewController::activeToolDidChange(const Notification&) {
    updateToolControls();
    // The overlay exists only after the first entry into full-screen mode. From then on it follows
    // tool changes even while hidden.
    if (overlay_) overlay_->update();
}

QToolButton* MVMainViewController::toolButton(const QString& toolName) const {
    return toolColumn_ ? toolColumn_->toolsCollectionController()->buttonForToolNamed(toolName) : nullptr;
}

// Makes the colour button match the active tool. A tool that takes no colour, one whose colour is
// not a plain colour preset, and no tool at all end the same way: the button is disabled with a
// grey swatch.
void MVMainViewController::updateToolControls() {
    if (!window_) return;
    const auto tool = activeTool();
    const auto colour = tool && tool->needsColor() ? std::dynamic_pointer_cast<KivColorPresetItem>(tool->color()) : nullptr;
    colorButton_->setEnabled(colour != nullptr);
    if (colour) {
        const Color c = colour->color();
        colorButton_->setIcon(swatch(QColor::fromRgbF(static_cast<float>(red(c)), static_cast<float>(green(c)),
                                                      static_cast<float>(blue(c)))));
    } else {
        colorButton_->setIcon(swatch(MVAppearance::darkerGrayColor()));
    }
}

void MVMainViewController::showLayersController() {
    if (!app_) return;
    // A second click closes the panel, and the layers panel is told so that it knows it is not
    // visible.
    if (app_->dismissControllerIfVisible(layersNavController_)) {
        layersPanel_->setLayerControllerIsVisible(false);
        return;
    }
    QPointer<MVMainViewController> self = this;
    // The panel is presented from the completion, after any other popover has gone. The controller
    // is tested again there because the completion may come later.
    app_->dismissPopoverIfNecessary(false, [self](bool) {
        if (!self || !self->app_) return;
        // The layers are read again before the panel is shown, as the active document may have
        // changed since it was last open.
        self->layersPanel_->initLayers();
        self->layersPanel_->layersChanged();
        self->app_->presentPanel(self->layersNavController_, self->layersButton_);
    });
}

void MVMainViewController::showDocumentMenuController() {
    if (!app_) return;
    if (app_->dismissControllerIfVisible(documentMenu_)) return;
    QPointer<MVMainViewController> self = this;
    app_->dismissPopoverIfNecessary(false, [self](bool) {
        if (!self || !self->app_) return;
        const auto document = self->activeDocument();
        // A document may refuse the menu, and nothing opens then. With no document active the menu
        // opens all the same.
        if (document && !document->canShowMenu()) return;
        // A new menu each time, showing the documents as they are now.
        if (self->documentMenu_) self->documentMenu_->deleteLater();
        self->documentMenu_ = new MVDocumentMenuViewController(self->app_, self->documentFileController_);
        self->app_->presentPanel(self->documentMenu_, nullptr);
    });
}

void MVMainViewController::showColorsController() {
    if (!app_) return;
    const auto tool = activeTool();
    // Null is passed for a tool that takes no colour, so the application controller decides what
    // to do without one.
    app_->showColorsController(tool && tool->needsColor() ? tool->color() : nullptr);
}

void MVMainViewController::presentColorEditor(const std::shared_ptr<KivPresetItem>& colorItem) {
    if (!app_ || !window_) return;
    // Made on first use: the window starts without it.
    if (!colorEditor_) {
        colorEditor_ = new MVColorEditorRootController(window_);
        colorEditor_->setStandalone(true);
        // The editor reports its changes to the three `color...Changed` methods below, which
        // refresh the colour button.
        colorEditor_->setDelegate(this);
    } else if (app_->dismissControllerIfVisible(colorEditor_)) {
        return;
    }
    // Tested only after the visibility check above, so a click closes an open editor even when no
    // usable colour comes with it.
    const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(colorItem);
    if (!colour) return;
    QPointer<MVMainViewController> self = this;
    app_->dismissPopoverIfNecessary(false, [self, colour](bool) {
        if (!self || !self->app_) return;
        // The colour is set before the editor appears, so it does not open on the last one. The
        // info is asked for after presenting, when the preview is on the screen.
        self->colorEditor_->setColor(colour);
        self->app_->presentPanel(self->colorEditor_, self->colorButton_);
        if (self->colorEditor_->canShowInfo()) self->colorEditor_->previewImageView()->showInfo();
    });
}

void MVMainViewController::setToolColor(const QColor& color) {
    const auto colors =
        std::dynamic_pointer_cast<KivColorsPresetContainer>(KivPresetManager::sharedInstance()->colorsContainer());
    // An invalid colour, such as one from a cancelled choice, changes nothing. The alpha of a
    // valid one is not passed on: only red, green and blue go into the preset.
    if (!colors || !color.isValid()) return;
    (void)colors->setColorInCurrentTool(KivColorPresetItem::colorWithRed(color.redF(), color.greenF(), color.blueF()));
    updateToolControls();
}

void MVMainViewController::colorEditorChanged(const std::shared_ptr<KivColorPresetItem>&) { updateToolControls(); }
void MVMainViewController::colorObjectChanged(const std::shared_ptr<KivColorPresetItem>&) { updateToolControls(); }
void MVMainViewController::colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>&) { updateToolControls(); }

// Preset changes come for the whole program, so only the active tool and its colour lead to a
// refresh. Both are compared by identity: an equal colour held by another preset does not count.
void MVMainViewController::presetItemChanged(const Notification& notification) {
    const auto tool = activeTool();
    if (!tool) return;
    const auto item = notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (item && (item == tool || item == tool->color())) updateToolControls();
}

// The size of the active tool's brush tip, or 0 without a tool, for a tool that needs no brush, or
// for a tip that names no size property.
int MVMainViewController::brushSize() const {
    const auto tool = activeTool();
    const auto [properties, key] = tipSize(tool.get());
    return properties && !key.isEmpty() ? properties->integerForKey(key) : 0;
}

