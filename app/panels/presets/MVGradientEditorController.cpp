/*
 * Edits a gradient through two tracks of handles, one for opacity stops and one for colour stops,
 * and through value rows tied to the gradient's properties. A handle carries its stop, which links
 * the track to the gradient. Dragging goes from the track to the gradient and then to the
 * property; typing goes from the property through a change notification to the gradient and the
 * handle. One selection spans both tracks, and the rows, the midpoint handles and the Delete
 * button follow it. Property writes that merely display the selection are marked by writingCells_
 * so that their notifications change nothing.
 */
#include "app/panels/presets/MVGradientEditorController.h"

#include "app/controls/MVButton.h"
#include "app/controls/MVCustomTableViewCell.h"
#include "app/controls/MVMultiSlider.h"
#include "app/controls/MVMultiSliderHandle.h"
#include "app/controls/MVNumerFieldTableViewCell.h"
#include "app/controls/MVSegmentedButtonBar.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGradientEditorControllerDelegate.h"
#include "app/panels/presets/MVPresetEditorBar.h"
#include "app/shell/MVSettings.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/UIColorInterface.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kPosition = QStringLiteral("activeHandlePosition");
const QString kOpacity = QStringLiteral("activeHandleOpacity");
const QString kColorItem = QStringLiteral("activeHandleColorItem");

// A stop that is not an opacity stop is treated as a colour stop by the callers.
bool isOpacityStop(const KivGradientStop& stop) { return dynamic_cast<const KivGradientOpacityStop*>(&stop); }

Color opacityHandleColor(double opacity) { return Color::colorWithWhite(0, opacity); }

Color colorStopColor(const KivColorPresetItem* item) {
    // A stop without a colour item shows as black. Alpha is set to 1 since opacity belongs to the
    // other track.
    if (!item) return Color::blackColor();
    Color color = item->color();
    return Color::colorWithRed(color.red(), color.green(), color.blue(), 1.0);
}

}  // namespace

MVGradientEditorController::MVGradientEditorController(QWidget* parent) : MVTableViewController(parent) {
    setObjectName(QStringLiteral("MVGradientEditorController"));
    buildNavigationBar();
    buildTracksSection();
    buildValuesSection();
    reloadData();
    // The sliders and rows must exist by now. With no gradient set yet, this call leaves the value
    // rows disabled.
    updateCells();
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification); });
}

MVGradientEditorController::~MVGradientEditorController() {
    // The handler captures this, and the tracks are widgets that can outlive this body, so both
    // ways back into the controller are cut first.
    NotificationCenter::defaultCenter()->removeObserver(this);
    opacitySlider_->setDelegate(nullptr);
    colorSlider_->setDelegate(nullptr);
}

void MVGradientEditorController::buildNavigationBar() {
    navigationBar_ = new MVPresetEditorBar(
        QStringLiteral("Gradient"), {QStringLiteral("Swatches"), QStringLiteral("Editor")}, QStringLiteral("gradients"),
        QStringLiteral("gradient"),
        {[this] { cancelAction(); }, [this](int index) { modeAction(index); },
         [this](QWidget* anchor) { importExportAction(anchor); }, [this](QWidget* anchor) { addAction(anchor); }},
        this);
    navigationBar_->setObjectName(QStringLiteral("gradientEditorBar"));
    // The bar goes above the table, provided that the base class laid itself out in a vertical
    // box.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->insertWidget(0, navigationBar_);
    updateNavBarButtons();
}

void MVGradientEditorController::buildTracksSection() {
    const int section = addSection();
    auto* cell = new MVCustomTableViewCell;
    // The extra 10 are the margins of 5 above and below the two tracks.
    cell->setCustomCellHeight(2 * TrackHeight + 10);
    auto* column = new QVBoxLayout(cell->contentView());
    column->setContentsMargins(0, 5, 0, 5);
    column->setSpacing(0);
    constexpr int h = TrackHeight;
    // The opacity handles hang above the ramp, pointing down at it.
    opacitySlider_ = new MVMultiSlider(cell->contentView());
    opacitySlider_->setObjectName(QStringLiteral("opacityMultiSlider"));
    opacitySlider_->setFixedHeight(h);
    opacitySlider_->setBackgroundBrush(morvessanLightCheckersPattern());
    // The opacity strip fills its slider from 25 down to the bottom edge and the colour strip
    // fills the other from the top edge to 25 above its bottom. With no spacing between the
    // sliders the two strips meet and look like one ramp.
    opacitySlider_->setBackgroundOriginY(25);
    opacitySlider_->setBackgroundHeight(h - 25);
    opacitySlider_->setHandleOriginY(0);
    opacitySlider_->setAuxHandleOriginY(14);
    opacitySlider_->setMirrorHandles(true);
    opacitySlider_->setDelegate(this);
    // The colour handles stand below it, pointing up.
    colorSlider_ = new MVMultiSlider(cell->contentView());
    colorSlider_->setObjectName(QStringLiteral("colorMultiSlider"));
    colorSlider_->setFixedHeight(h);
    colorSlider_->setBackgroundOriginY(0);
    colorSlider_->setBackgroundHeight(h - 25);
    colorSlider_->setHandleOriginY(h - 24);
    colorSlider_->setAuxHandleOriginY(h - 24);
    colorSlider_->setDelegate(this);
    column->addWidget(opacitySlider_);
    column->addWidget(colorSlider_);
    addRow(section, cell);
}

void MVGradientEditorController::buildValuesSection() {
    const int section = addSection();
    positionCell_ = new MVNumerFieldTableViewCell(QStringLiteral("Location"));
    positionCell_->setPropertyName(kPosition);
    addRow(section, positionCell_);
    opacityCell_ = new MVNumerFieldTableViewCell(QStringLiteral("Opacity"));
    opacityCell_->setPropertyName(kOpacity);
    addRow(section, opacityCell_);
    // This row gets no property name here; configure ties it to its property.
    colorCell_ = new MVColorPresetCell(QStringLiteral("Color"));
    addRow(section, colorCell_);
    auto* smooth = new MVSwitchTableViewCell(QStringLiteral("Smooth"));
    smooth->setPropertyName(QStringLiteral("smooth"));
    addRow(section, smooth);
    auto* deleteCell = new MVCustomTableViewCell;
    deleteButton_ = new MVButton(deleteCell->contentView());
    deleteButton_->setObjectName(QStringLiteral("deleteHandleButton"));
    deleteButton_->setText(QStringLiteral("Delete Stop"));
    deleteButton_->setGeometry(16, 7, 120, 30);
    connect(deleteButton_, &QToolButton::clicked, this, [this] { deleteHandleTapped(); });
    addRow(section, deleteCell);
}

// --- The gradient ----------------------------------------------------------------------------

void MVGradientEditorController::setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    // Setting the same gradient again keeps the handles and the selection.
    if (gradient == gradient_) return;
    gradient_ = gradient;
    // The rows are bound to the new gradient's properties before updateCells fills them.
    configure();
    updateCells();
}

void MVGradientEditorController::setStandalone(bool standalone) {
    standalone_ = standalone;
    updateNavBarButtons();
}

std::shared_ptr<KivPresetItem> MVGradientEditorController::editedPresetItem() const { return gradient_; }

std::shared_ptr<KivPresetContainer> MVGradientEditorController::presetContainer() const {
    return KivPresetManager::sharedInstance()->gradientsContainer();
}

double MVGradientEditorController::heightForHeaderInSection(int) const { return 0.01; }

void MVGradientEditorController::didSelectRowAtIndexPath(int section, int row) {
    // The colour row is no bound control, which the base hands clicks to only.
    if (tableCellForRowAtIndexPath(section, row) == colorCell_) {
        // A disabled colour row swallows the click instead of passing it to the base class.
        if (colorCell_->enabled()) colorCell_->selectionAction(navigationController());
        return;
    }
    MVTableViewController::didSelectRowAtIndexPath(section, row);
}

void MVGradientEditorController::configure() {
    if (!gradient_ || !gradient_->properties()) return;
    gradient_->properties()->configureTableViewController(*this);
    // Must follow each change of gradient, or the colour row would go on editing the properties of
    // the previous one.
    colorCell_->setObject(gradient_->properties(), kColorItem);
    reloadData();
}

void MVGradientEditorController::updateCells() {
    // The tracks are rebuilt first, because the other two calls read the selected handle and must
    // not find one of the old ones.
    updateSlidersCell();
    updateStopValuesCells();
    updateDeleteHandleButton();
}

// The cast is unchecked, so what this class stores in a handle has to be a shared pointer to
// KivGradientStop, converted from the opacity or colour type beforehand. A handle without an
// object gives null.
std::shared_ptr<KivGradientStop> MVGradientEditorController::stopOf(const MVMultiSliderHandle& handle) {
    return std::static_pointer_cast<KivGradientStop>(handle.object());
}

MVGradientEditorController::Handle MVGradientEditorController::handleOf(const MVMultiSliderHandle& handle,
                                                                       const MVMultiSlider& slider) const {
    // The delegate calls bring a plain reference while the slider's methods take the shared
    // handle, so it is looked up by address. Null means that the slider does not hold it.
    for (const Handle& candidate : slider.handles())
        if (candidate.get() == &handle) return candidate;
    return nullptr;
}

// --- Tracks ----------------------------------------------------------------------------------

void MVGradientEditorController::updateSlidersCell() {
    if (!gradient_) return;
    updateSlidersBackgroundImages();
    opacitySlider_->removeAllHandles();
    colorSlider_->removeAllHandles();
    // The midpoint handles went with the others, so the pointers to them are dropped too.
    leftMidPointHandle_.reset();
    rightMidPointHandle_.reset();
    for (const auto& stop : gradient_->opacityStops()) {
        const Handle handle = opacitySlider_->addHandleWithValue(stop->position(), opacityHandleColor(stop->opacity()));
        handle->setObject(std::shared_ptr<KivGradientStop>(stop));
        // Each stop overwrites the value kept for additions, so after the loop the last stop
        // counts: with opacities 1.0 and 0.3 a handle added next starts at 0.3.
        updateItemsToAddFromHandle(*handle);
    }
    for (const auto& stop : gradient_->colorStops()) {
        const Handle handle = colorSlider_->addHandleWithValue(stop->position(), colorStopColor(stop->colorItem().get()));
        handle->setObject(std::shared_ptr<KivGradientStop>(stop));
        updateItemsToAddFromHandle(*handle);
    }
}

void MVGradientEditorController::updateSlidersBackgroundImages() {
    updateOpacitySliderBackgroundImage();
    updateColorSliderBackgroundImage();
}

void MVGradientEditorController::updateOpacitySliderBackgroundImage() {
    if (!gradient_) return;
    // Before the first layout the track may have no width; the minimum of 1 avoids an empty image,
    // and showEvent draws it again at the real width.
    const double width = std::max(1.0, opacitySlider_->trackFrame().width());
    opacitySlider_->setBackgroundImage(gradient_->imageWithSize(CGSizeMake(width, 1), false, Color::blackColor()));
    // The delegate hears of a change through the redraw, so an edit that skips the redraw would go
    // unreported. Redrawing both tracks reports twice, and a redraw on showing the page reports as
    // well.
    if (delegate_) delegate_->gradientPropertyChanged(gradient_);
}

void MVGradientEditorController::updateColorSliderBackgroundImage() {
    if (!gradient_) return;
    const double width = std::max(1.0, colorSlider_->trackFrame().width());
    colorSlider_->setBackgroundImage(gradient_->imageWithSize(CGSizeMake(width, 1), true, std::nullopt));
    if (delegate_) delegate_->gradientPropertyChanged(gradient_);
}

// An edit to a stop affects one ramp, so the other is left alone.
void MVGradientEditorController::redrawTrackOfStop(const KivGradientStop& stop) {
    if (isOpacityStop(stop)) updateOpacitySliderBackgroundImage();
    else updateColorSliderBackgroundImage();
}

// Remembers the opacity or colour that the next added handle starts with, taken from the stop used
// last. The other kind's value stays as it was, and a colour stop without an item leaves black.
void MVGradientEditorController::updateItemsToAddFromHandle(const MVMultiSliderHandle& handle) {
    const auto stop = stopOf(handle);
    if (!stop) return;
    if (const auto* opacity = dynamic_cast<const KivGradientOpacityStop*>(stop.get()))
        opacityToAdd_ = static_cast<float>(opacity->opacity());
    else if (const auto* colour = dynamic_cast<const KivGradientColorStop*>(stop.get()))
        colorItemToAdd_ = colour->colorItem() ? colour->colorItem()->copyColor() : KivColorPresetItem::blackColor();
}

// --- Selection and midpoints -----------------------------------------------------------------

MVMultiSlider* MVGradientEditorController::selectedSlider() const {
    // The order of these tests does not matter as long as one track at most has a selection, which
    // selectHandle ensures by clearing both first.
    if (opacitySlider_->selectedHandle()) return opacitySlider_;
    if (colorSlider_->selectedHandle()) return colorSlider_;
    return nullptr;
}

void MVGradientEditorController::selectHandle(const Handle& handle, MVMultiSlider& slider) {
    opacitySlider_->deselectAllHandles();
    colorSlider_->deselectAllHandles();
    slider.selectHandle(handle);
    // The midpoint handles come before the rows: for an ordinary stop they are built anew from the
    // selection just made, and the rows then read the same selection.
    addMidPointHandlesIfNecessaryForSelectedHandle();
    updateStopValuesCells();
    updateDeleteHandleButton();
    if (handle) updateItemsToAddFromHandle(*handle);
}

bool MVGradientEditorController::midPointsShown() {
    return MVSettings::integerForKey(MVSettingShowMidPointsInGradientEditor) != 0;
}

void MVGradientEditorController::addMidPointHandlesIfNecessaryForSelectedHandle() {
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    // When a midpoint handle itself is selected the existing pair stays, since removing it would
    // delete the handle just picked.
    if (selected && selected->aux()) return;
    opacitySlider_->removeAllAuxHandles();
    colorSlider_->removeAllAuxHandles();
    leftMidPointHandle_.reset();
    rightMidPointHandle_.reset();
    if (!selected || !midPointsShown()) return;
    // The values 0 and 1 are just for creation; updateMidPointHandles moves both handles at once.
    leftMidPointHandle_ = slider->addAuxHandleWithValue(0);
    rightMidPointHandle_ = slider->addAuxHandleWithValue(1);
    updateMidPointHandles();
}

void MVGradientEditorController::updateMidPointHandles() {
    if (!midPointsShown() || !gradient_) return;
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    // A selected midpoint handle is left where the user holds it; the pair is placed around an
    // ordinary stop.
    if (!selected || selected->aux() || !leftMidPointHandle_ || !rightMidPointHandle_) return;
    const auto stop = stopOf(*selected);
    if (!stop) return;
    // A midpoint is kept as a fraction in the stop at the right end of its gap, so that stop
    // becomes the handle's object. From 0.2 to 0.6 with midpoint 0.5 the handle sits at 0.4 and
    // may move from 0.22 to 0.58, 5 percent of the gap short of either stop.
    const auto place = [slider](const Handle& handle, const KivGradientStop& from, const std::shared_ptr<KivGradientStop>& to) {
        const float p = from.position(), gap = to->position() - p;
        handle->setObject(to);
        slider->setValueInHandle(p + gap * to->midPoint(), handle, true);
        handle->setMinimumValue(p + 0.05f * gap);
        handle->setMaximumValue(p + 0.95f * gap);
    };
    // The left handle stands for the selected stop's own midpoint, the right one for that of the
    // next stop. At an end of the gradient one gap is missing; its handle is hidden but kept,
    // because this method needs both pointers.
    if (const auto previous = gradient_->previousStopBeforeStop(*stop)) place(leftMidPointHandle_, *previous, stop);
    else slider->hideHandle(leftMidPointHandle_);
    if (const auto next = gradient_->nextStopAfterStop(*stop)) place(rightMidPointHandle_, *stop, next);
    else slider->hideHandle(rightMidPointHandle_);
}

float MVGradientEditorController::midPointHandleValueFromGradientStop(const KivGradientStop& stop) const {
    const auto previous = gradient_ ? gradient_->previousStopBeforeStop(stop) : nullptr;
    // Without a previous stop there is no gap to divide, and -1 lies outside the track's range of
    // 0 to 1.
    if (!previous) return -1;
    // With stops at 0.2 and 0.6 and a midpoint of 0.25 this gives 0.3.
    return previous->position() + (stop.position() - previous->position()) * stop.midPoint();
}

// The reverse of midPointHandleValueFromGradientStop: between stops at 0.2 and 0.6, a handle at
// 0.3 gives 0.25. Stops at the same position would divide by zero and give 0 instead.
float MVGradientEditorController::midPointPositionFromHandle(const MVMultiSliderHandle& handle) const {
    const auto stop = stopOf(handle);
    const auto previous = stop && gradient_ ? gradient_->previousStopBeforeStop(*stop) : nullptr;
    if (!previous || stop->position() == previous->position()) return 0;
    return (handle.value() - previous->position()) / (stop->position() - previous->position());
}

void MVGradientEditorController::showMidPoints() {
    MVSettings::setBool(true, MVSettingShowMidPointsInGradientEditor);
    // With a stop selected its midpoints appear at once; otherwise the setting takes effect at the
    // next selection.
    addMidPointHandlesIfNecessaryForSelectedHandle();
}

void MVGradientEditorController::hideMidPoints() {
    MVSettings::setBool(false, MVSettingShowMidPointsInGradientEditor);
    // Deselecting has to come first: with a midpoint handle still selected, the following call
    // would return early and leave the pair on the track.
    opacitySlider_->deselectAllHandles();
    colorSlider_->deselectAllHandles();
    addMidPointHandlesIfNecessaryForSelectedHandle();
    updateStopValuesCells();
    updateDeleteHandleButton();
}

// --- Value rows ------------------------------------------------------------------------------

void MVGradientEditorController::setActiveFloat(float value, const QString& key) {
    if (gradient_ && gradient_->properties()) gradient_->properties()->setFloat(value, key);
}

// Shows the selected handle in the value rows and enables those that apply: Location for any
// handle, Opacity or Color by the kind of stop. The same position property serves two meanings, a
// place on the track for a stop and a fraction of the gap for a midpoint.
void MVGradientEditorController::updateStopValuesCells() {
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    const auto properties = gradient_ ? gradient_->properties() : nullptr;
    const auto position = properties ? properties->propertyForKey(kPosition) : nullptr;
    if (!selected || !position) {
        positionCell_->setEnabled(false);
        opacityCell_->setEnabled(false);
        colorCell_->setEnabled(false);
        // Midpoint handles belong to a selection, so they go when there is none.
        opacitySlider_->removeAllAuxHandles();
        colorSlider_->removeAllAuxHandles();
        leftMidPointHandle_.reset();
        rightMidPointHandle_.reset();
        return;
    }
    // These writes only show the selection: the reports they cause change nothing.
    writingCells_ = true;
    positionCell_->setEnabled(true);
    const auto stop = stopOf(*selected);
    if (selected->aux()) {
        // The range is switched before the value is written, as it may still be the 0 to 1 of a
        // stop. The limits match the 5 percent margins that updateMidPointHandles gives the
        // handle.
        position->setMinimumValue(0.05f);
        position->setMaximumValue(0.95f);
        position->setDefaultValue(0.5f);
        setActiveFloat(midPointPositionFromHandle(*selected), kPosition);
        opacityCell_->setEnabled(false);
        colorCell_->setEnabled(false);
    } else if (stop) {
        position->setMinimumValue(0);
        position->setMaximumValue(1);
        // The default is the place the stop had when it was shown, not a fixed number.
        position->setDefaultValue(stop->position());
        setActiveFloat(stop->position(), kPosition);
        if (const auto* opacity = dynamic_cast<const KivGradientOpacityStop*>(stop.get())) {
            opacityCell_->setEnabled(true);
            colorCell_->setEnabled(false);
            setActiveFloat(static_cast<float>(opacity->opacity()), kOpacity);
        } else if (const auto* colour = dynamic_cast<const KivGradientColorStop*>(stop.get())) {
            colorCell_->setEnabled(true);
            opacityCell_->setEnabled(false);
            // The colour is put into the gradient's active item, from where presetItemChanged
            // would copy it back to the stop if the flag were not set.
            gradient_->setActiveHandleColorItem(colour->colorItem());
            colorCell_->updateDetails();
        }
    }
    // There is no return between setting and clearing the flag; one added in between would leave
    // later edits in the rows ignored.
    writingCells_ = false;
}

void MVGradientEditorController::updateDeleteHandleButton() {
    if (!gradient_) return;
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    // With nothing selected the button keeps its last visibility; deleteHandleTapped then finds no
    // stop and does nothing.
    if (!selected) return;
    if (selected->aux()) {
        deleteButton_->setVisible(false);
        return;
    }
    const std::size_t count =
        slider == opacitySlider_ ? gradient_->opacityStops().size() : gradient_->colorStops().size();
    // A track keeps at least one stop: with two the button is shown, with one it is hidden.
    deleteButton_->setVisible(count >= 2);
}

// --- The tracks' delegate --------------------------------------------------------------------

void MVGradientEditorController::multiSliderHandleTouchedDown(MVMultiSlider& slider, MVMultiSliderHandle& handle) {
    selectHandle(handleOf(handle, slider), slider);
}

// Carries a drag into the gradient first and then into the position property, so the Location row
// follows. If that write is reported back, presetItemChanged applies the same value to the
// selected handle.
void MVGradientEditorController::multiSliderHandleValueChanged(MVMultiSlider&, MVMultiSliderHandle& handle) {
    const auto stop = stopOf(handle);
    if (!gradient_ || !stop) return;
    if (handle.aux()) {
        // The handle's value is a place on the track, while the gradient stores the midpoint as a
        // fraction of its gap.
        const float fraction = midPointPositionFromHandle(handle);
        gradient_->setMidPoint(fraction, *stop);
        setActiveFloat(fraction, kPosition);
    } else {
        gradient_->setPosition(handle.value(), *stop);
        setActiveFloat(handle.value(), kPosition);
        // Moving a stop stretches the gaps on both sides, so the midpoint handles have to move to
        // keep their fractions.
        updateMidPointHandles();
    }
    redrawTrackOfStop(*stop);
}

// The slider has made the handle already; here it gets its colour and a new stop in the gradient.
void MVGradientEditorController::multiSliderHandleAdded(MVMultiSlider& slider, MVMultiSliderHandle& added) {
    const Handle handle = handleOf(added, slider);
    if (!gradient_ || !handle) return;
    std::shared_ptr<KivGradientStop> stop;
    if (&slider == opacitySlider_) {
        slider.setColorInHandle(opacityHandleColor(opacityToAdd_), handle);
        stop = gradient_->addOpacityStopAtPosition(handle->value(), opacityToAdd_);
    } else {
        // No colour stop has been read yet, so there is nothing to take the colour from.
        if (!colorItemToAdd_) colorItemToAdd_ = KivColorPresetItem::blackColor();
        slider.setColorInHandle(colorStopColor(colorItemToAdd_.get()), handle);
        stop = gradient_->addColorStopAtPosition(handle->value(), colorItemToAdd_);
    }
    // The stop is attached before the selection, because selectHandle fills the rows and the
    // values for the next addition from it.
    handle->setObject(stop);
    selectHandle(handle, slider);
}

// --- Change reports --------------------------------------------------------------------------

void MVGradientEditorController::presetItemChanged(const Notification& notification) {
    // The notification carries a map with the changed item and the key of the changed property.
    // Two kinds matter here: a colour that a stop uses, and the edited gradient itself.
    const QVariantMap change = notification.object().toMap();
    const auto item = change.value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (!gradient_ || !item) return;
    if (std::dynamic_pointer_cast<KivColorPresetItem>(item)) {
        if (!gradient_->hasColorStopForColorItem(*item)) return;
        // The gradient may hear of its colour after this page: its ramp is stale either way.
        gradient_->invalidate();
        // Several stops may use the same colour item, so the loop goes on after a match. Midpoint
        // handles are passed over, since they carry a stop as well and would be recoloured with
        // it.
        for (const Handle& handle : colorSlider_->handles()) {
            const auto* stop = dynamic_cast<const KivGradientColorStop*>(stopOf(*handle).get());
            if (!handle->aux() && stop && stop->colorItem() == item)
                colorSlider_->setColorInHandle(colorStopColor(stop->colorItem().get()), handle);
        }
        updateColorSliderBackgroundImage();
        return;
    }
    // The flag is tested after the colour branch, so an edited colour is still shown while the
    // rows are being written.
    if (item != gradient_ || writingCells_) return;
    const QString key = change.value(QStringLiteral("key")).toString();
    // Smoothness applies to the whole gradient, so both ramps are redrawn even when no handle is
    // selected.
    if (key == QStringLiteral("smooth")) updateSlidersBackgroundImages();
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    const auto stop = selected ? stopOf(*selected) : nullptr;
    if (!stop) return;
    if (key == kPosition) {
        activeHandlePositionChanged(selected, *slider);
    } else if (key == kOpacity) {
        const float opacity = gradient_->properties()->floatForKey(kOpacity);
        slider->setColorInHandle(opacityHandleColor(opacity), selected);
        gradient_->setOpacity(opacity, *stop);
        updateOpacitySliderBackgroundImage();
    } else if (key == kColorItem) {
        // The row has put the chosen colour into the gradient's active item; from there it goes to
        // the handle and the selected stop.
        const auto colour = gradient_->activeHandleColorItem();
        slider->setColorInHandle(colorStopColor(colour.get()), selected);
        gradient_->setColorItem(colour, *stop);
        updateColorSliderBackgroundImage();
    }
}

void MVGradientEditorController::activeHandlePositionChanged(const Handle& selected, MVMultiSlider& slider) {
    const auto stop = stopOf(*selected);
    const float value = gradient_->properties()->floatForKey(kPosition);
    if (selected->aux()) {
        gradient_->setMidPoint(value, *stop);
        // The row holds a fraction and the handle needs a place on the track: between stops at 0.2
        // and 0.6, entering 0.75 puts the handle at 0.5.
        slider.setValueInHandle(midPointHandleValueFromGradientStop(*stop), selected, true);
    } else {
        gradient_->setPosition(value, *stop);
        slider.setValueInHandle(value, selected, true);
        // Entering a stop's location changes its gaps just as dragging does.
        updateMidPointHandles();
    }
    redrawTrackOfStop(*stop);
}

// --- Buttons and view modes ------------------------------------------------------------------

void MVGradientEditorController::deleteHandleTapped() {
    MVMultiSlider* slider = selectedSlider();
    const Handle selected = slider ? slider->selectedHandle() : nullptr;
    // The shared pointer keeps the stop alive after its handle is deleted. A midpoint handle also
    // carries a stop, which is why the button is hidden while one is selected.
    const auto stop = selected ? stopOf(*selected) : nullptr;
    if (!gradient_ || !stop) return;
    slider->deleteHandle(selected);
    if (isOpacityStop(*stop)) {
        gradient_->deleteOpacityStop(*stop);
        updateOpacitySliderBackgroundImage();
    } else {
        gradient_->deleteColorStop(*stop);
        updateColorSliderBackgroundImage();
    }
    // Read again after the deletion, so that the rows do not go on describing the removed stop.
    updateStopValuesCells();
}

void MVGradientEditorController::doneAction() {
    if (delegate_) delegate_->donePressed();
}

// Edits are live, so Close finishes the way Done does.
void MVGradientEditorController::cancelAction() { doneAction(); }

void MVGradientEditorController::modeAction(int index) {
    if (!delegate_) return;
    // The index is that of the segment pressed; one matching neither mode is ignored.
    if (index == ThumbnailsOnly) delegate_->showThumbnailsOnly();
    else if (index == Editor) delegate_->showEditor();
}

void MVGradientEditorController::updateNavBarButtons() {
    // The segment shows the stored view mode, which may have changed while this page was hidden,
    // so showEvent calls this again.
    navigationBar_->viewModeSegment()->setSelectedSegmentIndex(MVSettings::integerForKey(MVSettingGradientEditorViewKey));
    navigationBar_->addButton()->setVisible(canAddOrOverwrite());
    navigationBar_->closeButton()->setVisible(!standalone_);
}

void MVGradientEditorController::showEvent(QShowEvent* event) {
    MVTableViewController::showEvent(event);
    updateNavBarButtons();
    // The tracks have their width now.
    updateSlidersBackgroundImages();
    // Pairs with hideCollectionView in hideEvent, so the collection view comes and goes with this
    // page.
    if (delegate_) delegate_->showCollectionView();
}

void MVGradientEditorController::hideEvent(QHideEvent* event) {
    MVTableViewController::hideEvent(event);
    if (delegate_) delegate_->hideCollectionView();
}
