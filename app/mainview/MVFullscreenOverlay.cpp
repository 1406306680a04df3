/*
 * A strip of undo, redo, tool and colour buttons with the paint tool's sliders, used over the
 * canvas. The constructor builds the row from left to right, and `update` binds the sliders to the
 * active tool and enables what that tool can use. Tool buttons change the active tool in the
 * shared tools container; the undo, redo and colour buttons run functions which the owner sets
 * later.
 */
#include "app/mainview/MVFullscreenOverlay.h"

#include "app/controls/MVSlider.h"
#include "app/panels/options/MVPaintToolController.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/panels/tools/MVToolIpadButton.h"
#include "app/panels/tools/MVToolIpadButtonDelegate.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"
#include "foundation/QObjectChildrenOfKind.h"

#include <QHBoxLayout>
#include <QToolButton>

// Picks a button's tool, as the tool column does.
class MVFullscreenOverlay::ToolButtons : public MVToolIpadButtonDelegate {
public:
    void toolButtonPressed(MVToolIpadButton* button) override {
        // Comes before the checks below, so pressing the tool that is already selected still
        // closes an open popover.
        if (MVAppController* app = MVAppController::sharedInstance()) app->dismissPopoverIfNecessary(true, nullptr);
        if (!button || button->isSelected() || !button->tool()) return;
        if (const auto container = KivPresetManager::sharedInstance()->toolsContainer())
            container->setActiveTool(button->tool());
    }
    // The overlay's buttons have no sub-tools.
    void toolButtonLongPressed(MVToolIpadButton*) override {}
};

MVFullscreenOverlay::MVFullscreenOverlay(QWidget* parent)
    : QWidget(parent), toolDelegate_(std::make_shared<ToolButtons>()),
      sliders_(std::make_shared<MVPaintToolController>()) {
    setObjectName(QStringLiteral("fullscreenOverlay"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(4);
    // The button gets the address of the member, not its present value, because the owner sets the
    // actions after construction.
    undoButton_ = addButton(QStringLiteral("Undo"), &undo_);
    redoButton_ = addButton(QStringLiteral("Redo"), &redo_);
    if (const auto container = KivPresetManager::sharedInstance()->toolsContainer()) {
        for (const KivToolType type : {KivToolType::Paint, KivToolType::WetPaint, KivToolType::Smudge, KivToolType::Eraser}) {
            const auto tool = container->toolByType(static_cast<qint64>(type));
            // A tool the container does not have gets no button, so `toolButtons_` may hold fewer
            // than four.
            if (!tool) continue;
            auto* button = new MVToolIpadButton(tool, false, this);
            button->setDelegate(toolDelegate_);
            layout->addWidget(button);
            toolButtons_.push_back(button);
        }
    }
    colorButton_ = addButton(QStringLiteral("Colour"), &color_);
    QWidget* sliders = sliders_->view();
    sliders->setParent(this);
    // The stretch of 1 gives the sliders the width that the buttons leave over.
    layout->addWidget(sliders, 1);
    for (MVSlider* slider : {sizeSlider(), opacitySlider()}) {
        if (slider) slider->setAlwaysShowThumbLetter(true);
    }
    // Only the size slider's letter is fixed here.
    if (MVSlider* size = sizeSlider()) size->setThumbLetter(QStringLiteral("S"));
}

MVFullscreenOverlay::~MVFullscreenOverlay() = default;

QToolButton* MVFullscreenOverlay::addButton(const QString& title, std::function<void()>* action) {
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setObjectName(title);
    button->setFocusPolicy(Qt::NoFocus);
    // The function is looked up at each click: replacing it takes effect at once, and an empty one
    // makes the click do nothing. The pointer stays good because it names a member of this
    // overlay, which owns the button.
    connect(button, &QToolButton::clicked, this, [action] {
        if (*action) (*action)();
    });
    layout()->addWidget(button);
    return button;
}

MVToolbarBrushButton* MVFullscreenOverlay::brushButton() const {
    if (!sliders_->isViewLoaded()) return nullptr;
    // The button's class has no meta-object of its own: found by name, then by type.
    return dynamic_cast<MVToolbarBrushButton*>(
        sliders_->view()->findChild<QToolButton*>(QStringLiteral("MVToolbarBrushButton")));
}

MVSlider* MVFullscreenOverlay::sizeSlider() const {
    return sliders_->isViewLoaded() ? childOfKind<MVSlider>(sliders_->view(), QStringLiteral("sizeSlider")) : nullptr;
}

MVSlider* MVFullscreenOverlay::opacitySlider() const {
    return sliders_->isViewLoaded() ? childOfKind<MVSlider>(sliders_->view(), QStringLiteral("opacitySlider")) : nullptr;
}

// Hides QWidget's own `update()`: called on this type it binds the tool again and does not ask for
// a repaint.
void MVFullscreenOverlay::update() {
    const auto container = KivPresetManager::sharedInstance()->toolsContainer();
    const auto tool = container ? std::dynamic_pointer_cast<KivTool>(container->activeTool()) : nullptr;
    // False without an active tool too. The sliders then keep their last binding but are disabled.
    const bool brush = tool && tool->needsBrush();
    if (tool) {
        sliders_->setTool(tool);
        sliders_->configure();
    }
    // Disabled as a whole, so that a later binding of the panel cannot enable a slider.
    sliders_->view()->setEnabled(brush);
    colorButton_->setEnabled(tool && tool->needsColor());
}
