#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class KivTool;
class MVPaintToolController;
class MVSlider;
class MVToolIpadButton;
class MVToolIpadButtonDelegate;
class MVToolbarBrushButton;
class QToolButton;

// The strip over the canvas in full-screen mode: Undo and Redo, buttons for
// the paint, wet paint, smudge and eraser tools, the colour button, and the
// active tool's brush button (which opens the brush library on the tool's
// brush), brush size ("S") and opacity or flow ("O", "F") sliders, which show
// the brush preview while dragged. A tool that needs no brush disables the
// brush button and both sliders; the colour button follows the tool's need of
// a colour. The owner says what the buttons do and calls `update` when the
// active tool changes.
class MVFullscreenOverlay : public QWidget {
public:
    explicit MVFullscreenOverlay(QWidget* parent = nullptr);
    ~MVFullscreenOverlay() override;

    void setUndoAction(std::function<void()> action) { undo_ = std::move(action); }
    void setRedoAction(std::function<void()> action) { redo_ = std::move(action); }
    void setColorAction(std::function<void()> action) { color_ = std::move(action); }

    // Binds the sliders and buttons to the active tool.
    void update();

    QToolButton* undoButton() const { return undoButton_; }
    QToolButton* redoButton() const { return redoButton_; }
    QToolButton* colorButton() const { return colorButton_; }
    const std::vector<MVToolIpadButton*>& toolButtons() const { return toolButtons_; }
    MVToolbarBrushButton* brushButton() const;
    MVSlider* sizeSlider() const;
    MVSlider* opacitySlider() const;

private:
    class ToolButtons;
    QToolButton* addButton(const QString& title, std::function<void()>* action);

    std::function<void()> undo_, redo_, color_;
    QToolButton* undoButton_ = nullptr;
    QToolButton* redoButton_ = nullptr;
    QToolButton* colorButton_ = nullptr;
    std::vector<MVToolIpadButton*> toolButtons_;
    std::shared_ptr<ToolButtons> toolDelegate_;
    // The sliders are the paint options' own, bound to the active tool.
    std::shared_ptr<MVPaintToolController> sliders_;
};
