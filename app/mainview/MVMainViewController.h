#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <map>
#include <memory>

class KivTool;
class KivToolInterface;
class MainWindow;
class MVAppController;
class MVColorPanel;
class MVLayersController;
class MVLayersNavController;
class MVDocument;
class MVDocumentCanvas;
class MVDocumentInterface;
class MVUndoButton;
class MVMainCanvasDelegate;
class Notification;
class KivImage3;
class QAction;
class QActionGroup;
class QColor;
class QMenu;
class QSlider;
class QSpinBox;
class QToolBar;
class QToolButton;

// The main view of the window: the menu bar (File: New, Open, Save, Save As,
// Close, Quit; Edit: Undo, Redo, with the standard shortcuts), the tool column with
// the registered tools, the options bar with the active tool's brush size,
// the colour column with the colour button, the Layers button (the layers
// panel) and the undo button (a tap undoes, a long press opens the undo history list), and the active document's canvas
// in the middle. It shows documents for the main view controller, takes the
// canvas of a document that stops being active off the view, and shows the
// one that becomes active.
class MVMainViewController : public QObject {
public:
    MVMainViewController(MainWindow* window, MVAppController* app);
    ~MVMainViewController() override;

    // Puts the document's canvas on the view; a document shown already keeps its canvas.
    void showDocument(const std::shared_ptr<MVDocumentInterface>& document);
    MVDocumentCanvas* shownCanvas() const { return canvas_.get(); }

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
    // Saves every document as closing it would, then closes the window and so
    // ends the program; a document that cannot be saved keeps the program
    // open with an alert. Closing the window quits the same way.
    void quit();
    void undo();
    void redo();
    // Names the steps Undo and Redo would take ("Undo Stroke"), and whether there are any.
    void updateUndoRedoMenuItem();
    // The active document's cut, copy, copy merged, paste and clear, each only
    // when the document allows it.
    void cut();
    void copy();
    void copyMerged();
    void paste();
    void clear();
    // Enables the clipboard commands the active document allows.
    void updateEditMenuItems();

    // --- Tools, colour and brush size -------------------------------------------------------
    std::shared_ptr<KivTool> activeTool() const;
    void showColorsController();
    // Shows the layers panel under the Layers button, or dismisses it when shown.
    void showLayersController();
    void setToolColor(const QColor& color);
    // The active tool's brush tip size in pixels; 0 without a brush.
    int brushSize() const;
    void setBrushSize(int size);
    // Brings the tool buttons, the colour button and the size field to the active tool.
    void updateToolControls();

    QMenu* fileMenu() const { return fileMenu_; }
    QMenu* editMenu() const { return editMenu_; }
    QAction* closeAction() const { return closeAction_; }
    QAction* quitAction() const { return quitAction_; }
    QAction* undoAction() const { return undoAction_; }
    QAction* redoAction() const { return redoAction_; }
    QAction* cutAction() const { return cutAction_; }
    QAction* copyAction() const { return copyAction_; }
    QAction* copyMergedAction() const { return copyMergedAction_; }
    QAction* pasteAction() const { return pasteAction_; }
    QAction* clearAction() const { return clearAction_; }
    QToolBar* toolsBar() const { return toolsBar_; }
    // The tool button of the tool named so, or null.
    QToolButton* toolButton(const QString& toolName) const;
    QToolButton* colorButton() const { return colorButton_; }
    MVColorPanel* colorPanel() const { return colorPanel_; }
    QToolButton* layersButton() const { return layersButton_; }
    MVLayersController* layersPanel() const { return layersPanel_; }
    MVLayersNavController* layersNavController() const { return layersNavController_; }
    MVUndoButton* undoButton() const { return undoButton_; }
    QSpinBox* sizeField() const { return sizeField_; }

private:
    void buildMenus();
    void buildToolColumn();
    void buildOptionsBar();
    void buildColorColumn();
    void observe(const QString& name, void (MVMainViewController::*handler)(const Notification&));
    void documentResignedActive(const Notification& notification);
    void documentBecameActive(const Notification& notification);
    void activeToolDidChange(const Notification& notification);
    std::shared_ptr<MVDocument> activeDocument() const;
    // The active document's image, or none.
    std::shared_ptr<KivImage3> activeImage() const;
    void updateWindowTitle();
    // The undo button acts on the active document's undo manager.
    void updateUndoButton();
    void reportFailure(const QString& title, const QString& message);

    QPointer<MainWindow> window_;
    QPointer<MVAppController> app_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<MVMainCanvasDelegate> delegate_;
    std::weak_ptr<MVDocumentInterface> shownDocument_;
    std::unique_ptr<MVDocumentCanvas> canvas_;

    QMenu* fileMenu_ = nullptr;
    QMenu* editMenu_ = nullptr;
    QAction* closeAction_ = nullptr;
    QAction* quitAction_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    QAction* cutAction_ = nullptr;
    QAction* copyAction_ = nullptr;
    QAction* copyMergedAction_ = nullptr;
    QAction* pasteAction_ = nullptr;
    QAction* clearAction_ = nullptr;
    QToolBar* toolsBar_ = nullptr;
    QActionGroup* toolGroup_ = nullptr;
    std::map<QAction*, std::weak_ptr<KivToolInterface>> toolActions_;
    QToolBar* optionsBar_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    QSpinBox* sizeField_ = nullptr;
    QToolBar* colorsBar_ = nullptr;
    QToolButton* colorButton_ = nullptr;
    MVColorPanel* colorPanel_ = nullptr;
    QToolButton* layersButton_ = nullptr;
    MVLayersController* layersPanel_ = nullptr;
    MVLayersNavController* layersNavController_ = nullptr;
    MVUndoButton* undoButton_ = nullptr;
    bool updatingControls_ = false;
    bool quitting_ = false;
};
