/*
 * Connects the elastify tool's mode, sizes and strengths to a command row and floats a brush
 * preview while a slider is dragged. loadView builds the row and a separate key view; configure
 * places that view, binds the controls and makes the panel the sliders' delegate. A change of mode
 * arrives in presetItemChanged, which binds both sliders to the new mode's properties. A drag
 * begins and ends with a notification, and those two handlers turn the tool's forced cursor
 * updates on and off, with sliderValueChanged renewing the caption in between.
 */
#include "app/panels/options/MVElastifyToolController.h"

#include "app/controls/MVLabel.h"
#include "app/shell/MVAppController.h"
#include "engine/properties/KivProperties.h"
#include "engine/tools/KivElastifyTool.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"
#include "platform/UndoManager.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

#include <cmath>

namespace {

const QString kModeKey = QStringLiteral("mode");
// The titles of the modes 1 to 8.
const char* const kModeNames[] = {"Smudge", "Grow", "Shrink", "Twirl Right", "Twirl Left", "Shift", "Remove", "Smooth"};

// The row must already have a layout. The object name comes from the action, so "undo" gives
// "undoButton".
MVActionAuxButton* addActionButton(QWidget* row, const QString& title, const QString& action) {
    auto* button = new MVActionAuxButton(row);
    button->setObjectName(action + QStringLiteral("Button"));
    button->setText(title);
    button->setActionName(action);
    row->layout()->addWidget(button);
    return button;
}

}  // namespace

MVElastifyToolController::~MVElastifyToolController() {
    if (!keysViewShown_) delete keysView_.data();
}

std::shared_ptr<KivElastifyTool> MVElastifyToolController::elastifyTool() const {
    return std::dynamic_pointer_cast<KivElastifyTool>(tool());
}

QWidget* MVElastifyToolController::loadView() {
    QWidget* view = makeCommandRow();
    // The cast is unchecked, so this relies on the command row being laid out by a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(view->layout());
    // The command row ends in a stretch: the controls go before it.
    int at = 0;
    // Each insertion moves the position on: the mode takes 0, the size label and slider 1 and 2,
    // the strength pair 3 and 4.
    const auto insert = [&](QWidget* widget) { layout->insertWidget(at++, widget); };
    modeControl_ = new QComboBox(view);
    modeControl_->setObjectName(QStringLiteral("modeControl"));
    for (const char* mode : kModeNames) modeControl_->addItem(QString::fromLatin1(mode));
    const std::weak_ptr<MVToolOptionsController> weak = weak_from_this();
    // Writes only to an active tool. Choosing "Grow" at index 1 stores mode 2.
    QObject::connect(modeControl_, &QComboBox::activated, view, [weak](int index) {
        const auto panel = weak.lock();
        const auto& shown = panel ? panel->tool() : nullptr;
        if (shown && shown->isActive()) shown->properties()->setInteger(index + 1, kModeKey);
    });
    insert(modeControl_);
    for (auto* slider : {&sizeSlider_, &strengthSlider_}) {
        auto* label = new MVLabel(view);
        label->setText(slider == &sizeSlider_ ? QStringLiteral("Size") : QStringLiteral("Strength"));
        insert(label);
        *slider = new MVSlider(view);
        (*slider)->setObjectName(slider == &sizeSlider_ ? QStringLiteral("sizeSlider") : QStringLiteral("strengthSlider"));
        (*slider)->setFixedWidth(140);
        insert(*slider);
    }
    // These buttons are appended to the row instead of inserted, so they land after the stretch,
    // at the far end from the controls above.
    undoButton_ = addActionButton(view, QStringLiteral("Undo"), QStringLiteral("undo"));
    redoButton_ = addActionButton(view, QStringLiteral("Redo"), QStringLiteral("redo"));
    cancelButton_ = addCommandButton(view, QStringLiteral("Cancel"), &KivElastifyTool::cancel);
    doneButton_ = addCommandButton(view, QStringLiteral("Done"), &KivElastifyTool::done);

    keysView_ = new QWidget();
    keysView_->setObjectName(QStringLiteral("keysView"));
    auto* keys = new QHBoxLayout(keysView_);
    keys->setContentsMargins(4, 2, 4, 2);
    addActionButton(keysView_, QStringLiteral("Reconstruct"), QStringLiteral("reconstruct"));
    addActionButton(keysView_, QStringLiteral("Reset"), QStringLiteral("resetElastifyTool"));
    // Done after both buttons are in the layout, so that the hinted size covers them.
    keysView_->resize(keysView_->sizeHint());
    return view;
}

void MVElastifyToolController::viewDidLoad() {
    MVToolOptionsController::viewDidLoad();
    // Neither registration names a sender, so the handlers check for themselves that the
    // notification came from one of this panel's sliders.
    sliderStartDraggingObserver_ = KivObserver::observeNotification(MVSlider::DidStartDraggingNotification, this,
                                                                    &MVElastifyToolController::sliderDidStartDragging);
    sliderEndDraggingObserver_ = KivObserver::observeNotification(MVSlider::DidEndDraggingNotification, this,
                                                                  &MVElastifyToolController::sliderDidEndDragging);
}

// May be called repeatedly, as configure does. Once the bar has taken the view the flag ends later
// calls at once; if it wasn't taken, the flag stays false and the next call tries again.
void MVElastifyToolController::showKeysView() {
    if (keysViewShown_ || !keysView_) return;
    addAuxView(keysView_, AlignRight);
    // Placed only while the panel is in a bar; the bar then owns it.
    keysViewShown_ = !auxViews().empty() && auxViews().back() == keysView_;
}

void MVElastifyToolController::configure() {
    // The key view first, so that the binding reaches its buttons.
    showKeysView();
    MVToolOptionsController::configure();
    // shared_from_this needs a panel already owned by a shared_ptr, so configure can't run from a
    // constructor or on a plain local object. The sliders are handed a weak pointer, which by
    // itself doesn't keep the panel alive.
    const std::weak_ptr<MVSliderDelegate> delegate =
        std::static_pointer_cast<MVElastifyToolController>(shared_from_this());
    for (MVSlider* slider : {sizeSlider_.data(), strengthSlider_.data()})
        if (slider) slider->setDelegate(delegate);
    configureSizeAndStrength();
}

// Builds the property keys from the mode number: mode 3 binds the sliders to "size3" and
// "strength3". Without a tool, or with one that has no "mode", the controls stay as they were.
void MVElastifyToolController::configureSizeAndStrength() {
    const auto& shown = tool();
    const auto properties = shown ? shown->properties() : nullptr;
    if (!properties || !properties->hasPropertyForKey(kModeKey)) return;
    const qint64 mode = properties->integerForKey(kModeKey);
    const auto size = properties->propertyForKey(QStringLiteral("size%1").arg(mode));
    const auto strength = properties->propertyForKey(QStringLiteral("strength%1").arg(mode));
    // Mode 8 selects index 7. A mode outside the entries leaves the box unchanged; without the
    // check, mode 0 would pass -1 and clear the selection.
    if (modeControl_ && mode >= 1 && mode <= modeControl_->count()) {
        const QSignalBlocker blocker(modeControl_.data());
        modeControl_->setCurrentIndex(int(mode) - 1);
    }
    if (sizeSlider_ && size) sizeSlider_->configureFromProperty(size);
    if (strengthSlider_ && strength) strengthSlider_->configureFromProperty(strength);
}

// Also false when there is no tool or it is of another kind, which leaves Done disabled.
bool MVElastifyToolController::canTapDone() const {
    const auto elastify = elastifyTool();
    return elastify && elastify->canDone();
}

void MVElastifyToolController::updateControls() {
    MVToolOptionsController::updateControls();
    const bool done = canTapDone();
    if (doneButton_) doneButton_->setEnabled(done);
    // Cancel stays usable: it also leaves a tool with nothing pending.
    const auto& shown = tool();
    // Undo and Redo follow the tool's temporary undo manager; both are disabled when there is no
    // tool or no manager.
    const auto manager = shown ? shown->tempUndoManager() : nullptr;
    if (undoButton_) undoButton_->setEnabled(manager && manager->canUndo());
    if (redoButton_) redoButton_->setEnabled(manager && manager->canRedo());
}

void MVElastifyToolController::presetItemChanged(const Notification& notification) {
    MVToolOptionsController::presetItemChanged(notification);
    // Only a new mode changes which properties the sliders stand for, so changes to other keys
    // keep the present binding.
    if (notification.object().toMap().value(QStringLiteral("key")).toString() == kModeKey) configureSizeAndStrength();
}

// --- Brush preview -------------------------------------------------------------------------------

QString MVElastifyToolController::sizeCaption(float size) {
    // Two decimals keep small sizes apart: 0.0125 reads "Size: 1.25 %".
    return QStringLiteral("Size: %1 %").arg(QString::number(double(size) * 100.0, 'f', 2));
}

QString MVElastifyToolController::strengthCaption(float strength) {
    // Rounds to a whole percent: 0.256 reads "Strength: 26 %".
    return QStringLiteral("Strength: %1 %").arg(std::lround(double(strength) * 100.0));
}

void MVElastifyToolController::postPreview(const QString& text) {
    const auto& shown = tool();
    if (!shown || shown->iosCursorImage().isNull()) return;
    const QVariantMap update{{QStringLiteral("text"), text},
                             {QStringLiteral("image"), shown->iosCursorImage()},
                             {QStringLiteral("alpha"), 1.0f},
                             {QStringLiteral("drawBackground"), false}};
    NotificationCenter::defaultCenter()->postNotification(
        Notification(MVAppController::BrushPreviewUpdateNotification, update));
}

// The caption takes its value from the tool's current mode, not from the slider's position, so it
// shows what the tool really holds. The strength preview works the same way.
void MVElastifyToolController::updateBrushPreviewForSizeSlider() {
    if (const auto elastify = elastifyTool()) postPreview(sizeCaption(elastify->sizeForCurrentMode()));
}

void MVElastifyToolController::updateBrushPreviewForStrengthSlider() {
    if (const auto elastify = elastifyTool()) postPreview(strengthCaption(elastify->strengthForCurrentMode()));
}

void MVElastifyToolController::sliderDidStartDragging(const Notification& notification) {
    MVSlider* slider = notification.senderAs<MVSlider>();
    if (!slider || (slider != sizeSlider_ && slider != strengthSlider_) || !tool()) return;
    tool()->setForceUpdatingCursor(true);
    if (MVAppController* app = MVAppController::sharedInstance()) app->showBrushPreview();
    // Posts a first preview at once, so the caption doesn't have to wait for the slider to move.
    sliderValueChanged(*slider);
}

void MVElastifyToolController::sliderValueChanged(MVSlider& slider) {
    if (&slider == sizeSlider_) updateBrushPreviewForSizeSlider();
    else if (&slider == strengthSlider_) updateBrushPreviewForStrengthSlider();
}

void MVElastifyToolController::sliderDidEndDragging(const Notification& notification) {
    MVSlider* slider = notification.senderAs<MVSlider>();
    if (!slider || (slider != sizeSlider_ && slider != strengthSlider_)) return;
    // The preview is hidden even when the tool has gone during the drag; only resetting the cursor
    // flag needs a tool.
    if (MVAppController* app = MVAppController::sharedInstance()) app->hideBrushPreview();
    if (tool()) tool()->setForceUpdatingCursor(false);
}
