#pragma once

#include "app/browser/MVDocumentMenuViewController.h"
#include "app/panels/presets/MVColorsEditorRootControllerDelegate.h"
#include "platform/CGAffineTransform.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <memory>

class MVDialogFocusReturn;
class MVMousePointerView;
class MVRulerView;
class MVUnitsButton;
class MVDocumentFileController;
class KivTool;
class MainWindow;
class MVAppController;
class KivPresetItem;
class MVBrushEditorRootController;
class MVColorEditorRootController;
class MVColorsDockController;
class MVLayersController;
class MVLayersNavController;
class MVBigDockRootController;
class MVDocument;
class MVDocumentCanvas;
class MVDocumentInterface;
class MVOpenDocumentsBadge;
class MVFullscreenOverlay;
class MVUndoButton;
class MVMainCanvasDelegate;
class MVMenuBuilder;
class MVMenuItem;
class MVRootMenuBar;
class MVOptionsController;
class MVToolsIpadController;
class Notification;
class KivImage3;
class QAction;
class QColor;
class QKeyEvent;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

// The main view of the window: the menu bar (the menus of the program's menu
// description, with the window's own Open, Save As and Quit bound into
// them; Undo and Redo named after their steps), the tool column with
// the registered tools, the options bar with the active tool's option panel,
// the colour column with the colour button (the colour editor on the active
// tool's colour), the colour dock (the undo button, whose tap undoes and long
// press opens the undo history list, the current colour group's swatches and,
// with the setting, the redo button) and the Layers button (the layers
// panel), and the active document's canvas
// in the middle. It shows documents for the main view controller, takes the
// canvas of a document that stops being active off the view, and shows the
// one that becomes active. The window's key presses and releases go to the
// key command manager first, unless a text or numeric field has the focus.
class MVMainViewController : public QObject, public MVColorsEditorRootControllerDelegate {
public:
    MVMainViewController(MainWindow* window, MVAppController* app);
    ~MVMainViewController() override;

    // Puts the document's canvas on the view; a document shown already keeps its canvas.
    void showDocument(const std::shared_ptr<MVDocumentInterface>& document);
    MVDocumentCanvas* shownCanvas() const { return canvas_.get(); }
    // The picture standing in for a document being read, while it is up.
    QWidget* documentStandIn() const { return standIn_; }

    // --- File and Edit commands -----------------------------------------------------------
    void newDocument();
    // Asks for a document with the file dialog, then opens it.
    void openDocument();
    void openDocumentAtURL(const QUrl& url);
    void saveDocument();
    // Asks for a new place with the file dialog, then saves there.
    void saveDocumentAs();
    void saveDocumentAs(const QUrl& url);
    void closeDocument();
    // "Rename document" for the active document's file.
    void renameDocument();
    // Saves every document as closing it would, then closes the window and so
    // ends the program; a document that cannot be saved keeps the program
    // open with an alert. Closing the window quits the same way.
    void quit();
    void undo();
    void redo();
    // Names the steps Undo and Redo would take ("Undo Stroke"); plain "Undo" and "Redo" without.
    void updateUndoRedoMenuItem();

    // --- Tools and colour ----------------------------------------------------------------
    std::shared_ptr<KivTool> activeTool() const;
    // Opens the colour editor on the active tool's colour, or closes it.
    void showColorsController();
    // Shows the layers panel under the Layers button, or dismisses it when shown.
    void showLayersController();
    // Gives the tools that use a colour this colour, as a swatch does.
    void setToolColor(const QColor& color);
    // The active tool's brush tip size in pixels; 0 without a brush.
    int brushSize() const;
    // Brings the tool buttons and the colour button to the active tool.
    void updateToolControls();
    // Shows the right column (colour, undo and Layers buttons) or hides it, after its setting.
    void showHideColors();

    // --- Full-screen and pencil modes ------------------------------------------------------
    // Enters full-screen mode: the tool column, the options bar, the right
    // column and the menus go (the menu bar's Pencil Mode, Layers and
    // Fullscreen Mode stay), the window fills the screen and the full-screen
    // strip lies over the canvas. Called again, it gives back exactly what was
    // shown, and the window's former state.
    void showFullScreen();
    bool fullscreenMode() const { return fullscreenMode_; }
    // The strip over the canvas in full-screen mode; null before the first time.
    MVFullscreenOverlay* fullscreenOverlay() const { return overlay_; }
    // The first pen input with an open document shows the menu bar's Pencil
    // Mode item, which stays from then on.
    void showPencilModes();
    // The menu bar's Pencil Mode button, or null.
    QToolButton* pencilModeButton() const;

    // The open-documents menu, shown and hidden by the menu bar's button.
    void showDocumentMenuController();
    MVDocumentMenuViewController* documentMenuController() const { return documentMenu_; }
    const std::shared_ptr<MVDocumentFileController>& documentFileController() const { return documentFileController_; }

    // The rulers along the canvas's top and left edges, shown by the rulers setting with a document.
    MVRulerView* topRuler() const { return topRuler_; }
    MVRulerView* leftRuler() const { return leftRuler_; }
    // The pointer's markers on the top and left rulers.
    MVMousePointerView* topPointer() const { return topPointer_; }
    MVMousePointerView* leftPointer() const { return leftPointer_; }
    void showHideRulers();

    MVRootMenuBar* menuBar() const { return menuBar_; }
    MVOpenDocumentsBadge* documentsBadge() const { return documentsBadge_; }
    // The menu bar's menus of those titles, or null.
    QMenu* fileMenu() const;
    QMenu* editMenu() const;
    QToolBar* toolsBar() const { return toolsBar_; }
    // The tool column's button showing the tool named so, or null (a tool a pack hides has none).
    QToolButton* toolButton(const QString& toolName) const;
    MVToolsIpadController* toolColumn() const { return toolColumn_.get(); }
    QToolButton* colorButton() const { return colorButton_; }
    // The application's own colour editor, made when first opened (null until
    // then) and kept for the life of the window.
    MVColorEditorRootController* colorEditor() const { return colorEditor_; }
    MVColorsDockController* colorsDock() const { return colorsDock_; }
    QToolButton* layersButton() const { return layersButton_; }
    MVLayersController* layersPanel() const { return layersPanel_; }
    MVLayersNavController* layersNavController() const { return layersNavController_; }
    MVUndoButton* undoButton() const { return undoButton_; }
    // The options bar's host, which shows the active tool's panel.
    MVOptionsController* optionsController() const { return options_.get(); }

    // The colour editor's reports: the colour button follows the colour.
    void colorEditorChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void colorEditorDidClose() override {}
    void colorObjectChanged(const std::shared_ptr<KivColorPresetItem>& color) override;
    void colorPropertyChanged(const std::shared_ptr<KivColorPresetItem>& color) override;

private:
    // The document stand-in: decoded on a worker, shown over the canvas view,
    // and taken away once the canvas under it has drawn (or at once).
    // A canvas view hidden in a shown window is one a start has not shown
    // yet (it waits for the bars around it): the stand-in waits one turn of
    // the event loop for it, when `mayWait`.
    void showDocumentStandIn(const QUrl& package, std::function<void()> shown, bool mayWait = true);
    void removeDocumentStandIn();
    void removeStandInWhenDrawn(QPointer<QWidget> standIn, int turnsLeft);
    void buildMenus();
    void presentColorEditor(const std::shared_ptr<KivPresetItem>& colorItem);
    // A colour item changed: the colour button follows when it is the active tool's.
    void presetItemChanged(const Notification& notification);
    void buildToolColumn();
    void buildOptionsBar();
    void buildColorColumn();
    // The bottom dock over the canvas, shown while a tool that uses it has a panel.
    void buildBigDock();
    void placeBigDock();
    // Fits the shown picture into the view above a dock `covered` points high
    // (0: the dock closed).
    void fitCanvasAboveDock(int covered);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Hands a key of this window to the key command manager unless a text or
    // numeric field has the focus; true when a command took it. Keys no
    // command takes go on to the focus widget as before.
    bool routeKey(QObject* watched, QKeyEvent& event);
    static bool keepsOwnKeys(const QWidget* focus);
    void observe(const QString& name, void (MVMainViewController::*handler)(const Notification&));
    void documentResignedActive(const Notification& notification);
    void documentBecameActive(const Notification& notification);
    void activeToolDidChange(const Notification& notification);
    std::shared_ptr<MVDocument> activeDocument() const;
    // The active document's image; none without a document or before it is read.
    std::shared_ptr<KivImage3> activeImage() const;
    void updateWindowTitle();
    // The undo button acts on the active document's undo manager.
    void updateUndoButton();
    void reportFailure(const QString& title, const QString& message);
    void placeFullscreenOverlay();
    void buildRulers();
    void placeRulers();
    // The app controller switched pencil mode: the canvas follows and the info bar says so.
    void pencilModeChanged();

    QPointer<MainWindow> window_;
    QPointer<MVAppController> app_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<MVMainCanvasDelegate> delegate_;
    MVRulerView* topRuler_ = nullptr;
    MVRulerView* leftRuler_ = nullptr;
    MVMousePointerView* topPointer_ = nullptr;
    MVMousePointerView* leftPointer_ = nullptr;
    MVUnitsButton* unitsButton_ = nullptr;
    std::shared_ptr<MVDocumentFileController> documentFileController_;
    QPointer<MVDocumentMenuViewController> documentMenu_;
    std::weak_ptr<MVDocumentInterface> shownDocument_;
    std::unique_ptr<MVDocumentCanvas> canvas_;
    QPointer<QWidget> standIn_;
    // Counts the stand-ins asked for and taken away: a picture decoded for an
    // earlier request is not shown.
    uint64_t standInRequest_ = 0;
    // The keyboard back to the canvas when a dialog or alert over the window closes.
    std::unique_ptr<MVDialogFocusReturn> focusReturn_;

    std::unique_ptr<MVMenuBuilder> menuBuilder_;
    MVRootMenuBar* menuBar_ = nullptr;
    MVOpenDocumentsBadge* documentsBadge_ = nullptr;  // owned by the window's menu bar
    std::shared_ptr<MVMenuItem> undoItem_;
    std::shared_ptr<MVMenuItem> redoItem_;
    QToolBar* toolsBar_ = nullptr;
    std::shared_ptr<MVToolsIpadController> toolColumn_;
    QToolBar* optionsBar_ = nullptr;
    std::shared_ptr<MVOptionsController> options_;
    QToolBar* colorsBar_ = nullptr;
    QToolButton* colorButton_ = nullptr;
    MVColorEditorRootController* colorEditor_ = nullptr;
    MVBrushEditorRootController* brushEditor_ = nullptr;
    MVColorsDockController* colorsDock_ = nullptr;
    QToolButton* layersButton_ = nullptr;
    MVLayersController* layersPanel_ = nullptr;
    MVLayersNavController* layersNavController_ = nullptr;
    MVBigDockRootController* bigDock_ = nullptr;
    // The view's transform as the dock's fitting left it.
    std::optional<CGAffineTransform> fittedAboveDock_;
    MVUndoButton* undoButton_ = nullptr;
    bool quitting_ = false;
    bool fullscreenMode_ = false;
    bool pencilModesShown_ = false;
    MVFullscreenOverlay* overlay_ = nullptr;
    // What full-screen mode hid, to be shown again, and the window's state before it.
    std::vector<QPointer<QWidget>> hiddenByFullscreen_;
    std::vector<QPointer<QAction>> menusHiddenByFullscreen_;
    Qt::WindowStates windowStateBeforeFullscreen_;
    // F11 while the menus, and so View > Fullscreen's key, are hidden.
    QAction* leaveFullscreenKey_ = nullptr;
};
