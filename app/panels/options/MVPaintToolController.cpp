/*
 * Builds the brush tools' options bar, binds its sliders to the tool and its brush, and feeds the
 * floating brush preview. loadView makes the controls, configure binds them, and viewDidLoad
 * subscribes to drag and switch notifications. A drag's start shows the preview, value changes
 * reach sliderValueChanged through the delegate and post updates, and the drag's end hides it. The
 * tool's brush is looked up afresh each time, so the panel keeps no copy that could go stale.
 */
#include "app/panels/options/MVPaintToolController.h"

#include "app/controls/MVLabel.h"
#include "app/controls/MVSlider.h"
#include "app/controls/MVSwitch.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/shell/MVAppController.h"
#include "engine/brush/KivBrushInterface.h"
#include "engine/brush/KivStamp.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivTool.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"

#include <QHBoxLayout>

namespace {

const QString OpacityKey = QStringLiteral("opacity");
const QString FlowKey = QStringLiteral("flow");

}  // namespace

MVPaintToolController::~MVPaintToolController() = default;

// Sets sizeSlider_, without which configure() stops after the base class's part. The horizontal
// layout matters too: addNamedSlider adds to it, and finishBar looks for that type.
QWidget* MVPaintToolController::makeSizeBar() {
    auto* view = new QWidget();
    auto* layout = new QHBoxLayout(view);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    // Bound to the tool's brush with the panel's objects; it opens the brush editor.
    auto* brushButton = new MVToolbarBrushButton(view);
    brushButton->setPropertyName(QStringLiteral("brush"));
    brushButton->setFixedSize(36, 36);
    layout->addWidget(brushButton);
    auto* sizeLabel = new MVLabel(view);
    sizeLabel->setText(QStringLiteral("Size"));
    layout->addWidget(sizeLabel);
    // Gets no property name, unlike the sliders of addNamedSlider: the size belongs to the brush
    // tip, not to the tool, and configure() binds it by hand.
    sizeSlider_ = new MVSlider(view);
    sizeSlider_->setObjectName(QStringLiteral("sizeSlider"));
    sizeSlider_->setFixedWidth(240);
    layout->addWidget(sizeSlider_);
    return view;
}

// The view must already have a layout, as one from makeSizeBar does. Key "flow" gives the object
// name "flowSlider". The slider is only returned; it takes part in the preview once the caller
// passes it to setOpacitySlider.
MVSlider* MVPaintToolController::addNamedSlider(QWidget* view, const QString& title, const QString& key) {
    auto* label = new MVLabel(view);
    label->setText(title);
    view->layout()->addWidget(label);
    auto* slider = new MVSlider(view);
    slider->setObjectName(key + QStringLiteral("Slider"));
    slider->setPropertyName(key);
    slider->setFixedWidth(160);
    view->layout()->addWidget(slider);
    return slider;
}

void MVPaintToolController::finishBar(QWidget* view) {
    // The stretch takes up the spare width, so the controls stay together at the left instead of
    // spreading out.
    if (auto* layout = qobject_cast<QHBoxLayout*>(view->layout())) layout->addStretch(1);
    addMoreButton(view);
}

QWidget* MVPaintToolController::loadView() {
    QWidget* view = makeSizeBar();
    // Setting this label is what turns on the opacity/flow switching in configure(); a panel that
    // sets only a second slider keeps that slider's own binding.
    opacityLabel_ = new MVLabel(view);
    opacityLabel_->setObjectName(QStringLiteral("opacityLabel"));
    opacityLabel_->setMinimumWidth(34);
    view->layout()->addWidget(opacityLabel_);
    opacitySlider_ = new MVSlider(view);
    opacitySlider_->setObjectName(QStringLiteral("opacitySlider"));
    opacitySlider_->setFixedWidth(160);
    view->layout()->addWidget(opacitySlider_);
    finishBar(view);
    return view;
}

// The subscriptions name no sender, so sliders and switches elsewhere in the program can reach the
// handlers too; each handler checks the sender itself.
void MVPaintToolController::viewDidLoad() {
    MVToolOptionsController::viewDidLoad();
    sliderStartDraggingObserver_ = KivObserver::observeNotification(MVSlider::DidStartDraggingNotification, this,
                                                                    &MVPaintToolController::sliderDidStartDragging);
    sliderEndDraggingObserver_ = KivObserver::observeNotification(MVSlider::DidEndDraggingNotification, this,
                                                                  &MVPaintToolController::sliderDidEndDragging);
    switchDidChangeObserver_ =
        KivObserver::observeNotification(MVSwitch::DidChangeNotification, this, &MVPaintToolController::switchDidChange);
}

// Null at any missing link: no tool, a tool that needs no brush, a brush of another type. Callers
// take null as "no size and no preview".
std::shared_ptr<KivStamp> MVPaintToolController::stamp() const {
    const auto& shown = tool();
    if (!shown || !shown->needsBrush()) return nullptr;
    const auto brush = std::dynamic_pointer_cast<KivBrushInterface>(shown->brush());
    return brush ? brush->stamp() : nullptr;
}

std::shared_ptr<KivProperties> MVPaintToolController::brushProperties() const {
    const auto& shown = tool();
    const auto brush = shown && shown->needsBrush() ? std::dynamic_pointer_cast<KivBrushInterface>(shown->brush()) : nullptr;
    return brush ? brush->brushProperties() : nullptr;
}

void MVPaintToolController::configure() {
    MVToolOptionsController::configure();
    if (!sizeSlider_) return;
    const auto& shown = tool();
    const auto properties = shown ? shown->properties() : nullptr;
    const auto tip = stamp();
    const auto tipProperties = tip ? tip->properties() : nullptr;
    // The tip itself names its size property, so the key can differ between kinds of tip. Without
    // a property the slider is disabled and keeps its last value.
    const auto size = tipProperties ? tipProperties->propertyForKey(tip->sizePropertyName()) : nullptr;
    if (size) sizeSlider_->configureFromProperty(size);
    sizeSlider_->setEnabled(size != nullptr);

    // Only the paint bar's own second slider switches between opacity and flow.
    if (opacitySlider_ && opacityLabel_) {
        const auto brush = tip ? brushProperties() : nullptr;
        const bool prefer = brush && brush->boolForKey(QStringLiteral("preferOpacitySlider"));
        const bool hasOpacity = properties && properties->hasPropertyForKey(OpacityKey);
        const bool hasFlow = properties && properties->hasPropertyForKey(FlowKey);
        // With both properties present, the brush's preference decides. A preference for opacity
        // on a tool that has only flow still gives flow. With neither property the label reads
        // "Opac", but second is null and the slider is disabled.
        const bool opacityMode = (prefer && hasOpacity) || !hasFlow;
        const auto second = properties ? properties->propertyForKey(opacityMode ? OpacityKey : FlowKey) : nullptr;
        if (second) opacitySlider_->configureFromProperty(second);
        opacitySlider_->setEnabled(second != nullptr);
        opacityLabel_->setText(opacityMode ? QStringLiteral("Opac") : QStringLiteral("Flow"));
        opacitySlider_->setThumbLetter(opacityMode ? QStringLiteral("O") : QStringLiteral("F"));
    }

    // shared_from_this() requires that a shared_ptr owns the panel. The sliders get a weak
    // reference, so they do not keep the panel alive. Setting it here also covers a slider that a
    // subclass gave to setOpacitySlider.
    const std::weak_ptr<MVSliderDelegate> delegate =
        std::static_pointer_cast<MVPaintToolController>(shared_from_this());
    sizeSlider_->setDelegate(delegate);
    if (opacitySlider_) opacitySlider_->setDelegate(delegate);
}

// --- Brush preview -------------------------------------------------------------------------------

QString MVPaintToolController::sizeCaption(int pixels) { return QStringLiteral("Size: %1 px").arg(pixels); }

// Key "flow" with 0.256 gives "Flow: 26 %": first letter raised, value times 100, rounded to no
// decimals. Passing both strings to one arg() call keeps a percent sign in the title from being
// taken for a placeholder.
QString MVPaintToolController::opacityCaption(const QString& key, float value) {
    const QString title = key.isEmpty() ? key : key.left(1).toUpper() + key.mid(1);
    return QStringLiteral("%1: %2 %").arg(title, QString::number(double(value) * 100.0, 'f', 0));
}

// Nothing is posted without a brush tip or when its picture is null, so receivers can count on a
// usable image in the update.
void MVPaintToolController::postPreview(const QString& text, float alpha) {
    const auto tip = stamp();
    if (!tip) return;
    const QImage picture = tip->previewImage();
    if (picture.isNull()) return;
    const QVariantMap update{{QStringLiteral("text"), text},
                             {QStringLiteral("image"), picture},
                             {QStringLiteral("alpha"), alpha},
                             {QStringLiteral("scale"), tip->previewScale()}};
    NotificationCenter::defaultCenter()->postNotification(
        Notification(MVAppController::BrushPreviewUpdateNotification, update));
}

void MVPaintToolController::updateBrushPreviewForSizeSlider() {
    const auto tip = stamp();
    // Size says nothing about strength, so the tip is drawn at full alpha.
    if (tip) postPreview(sizeCaption(tip->infoSize()), 1.0f);
}

void MVPaintToolController::updateBrushPreviewForOpacitySlider() {
    const auto& shown = tool();
    const auto properties = shown ? shown->properties() : nullptr;
    if (!opacitySlider_ || !properties) return;
    // The key comes from the slider because it may be bound to opacity, to flow or to a subclass's
    // own property. The value serves twice: 0.5 for "opacity" gives the caption "Opacity: 50 %"
    // and an alpha of 0.5.
    const QString key = opacitySlider_->propertyKey();
    if (key.isEmpty()) return;
    const float value = properties->floatForKey(key);
    postPreview(secondSliderCaption(key, value), value);
}

// Besides showing the preview, this posts the current value at once, so that caption and picture
// do not wait for the first movement.
void MVPaintToolController::sliderDidStartDragging(const Notification& notification) {
    MVSlider* slider = notification.senderAs<MVSlider>();
    if (!slider || (slider != sizeSlider_ && slider != opacitySlider_) || !stamp()) return;
    MVAppController* app = MVAppController::sharedInstance();
    if (app) app->showBrushPreview();
    if (slider == sizeSlider_) updateBrushPreviewForSizeSlider();
    else updateBrushPreviewForOpacitySlider();
}

void MVPaintToolController::sliderValueChanged(MVSlider& slider) {
    if (&slider == sizeSlider_) updateBrushPreviewForSizeSlider();
    else if (&slider == opacitySlider_) updateBrushPreviewForOpacitySlider();
}

void MVPaintToolController::sliderDidEndDragging(const Notification& notification) {
    MVSlider* slider = notification.senderAs<MVSlider>();
    if (!slider || (slider != sizeSlider_ && slider != opacitySlider_)) return;
    MVAppController* app = MVAppController::sharedInstance();
    // A tool without a brush showed nothing.
    if (app && (stamp() || app->brushPreview())) app->hideBrushPreview();
}

void MVPaintToolController::switchDidChange(const Notification& notification) {
    const MVSwitch* toggled = notification.senderAs<MVSwitch>();
    const auto name = toggled ? toggled->propertyName() : std::nullopt;
    // Only the three symmetry switches matter here; a switch without a property name is ignored,
    // as is a tool that is not a freehand tool.
    if (!name || (*name != QStringLiteral("symmEnabled") && *name != QStringLiteral("symmVisible") &&
                  *name != QStringLiteral("symmEditable")))
        return;
    if (const auto freehand = std::dynamic_pointer_cast<KivFreehandTool>(tool())) freehand->updateSymmFromSwitch();
}
