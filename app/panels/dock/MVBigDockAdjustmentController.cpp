/*
 * Builds a panel whose rows edit the values of the active adjustment and whose bar buttons end,
 * apply, reset or compare the edit. A slider moves its spin box, and the spin box or check box
 * writes the value under its key. A change notification from one of the adjustment's properties
 * returns through valueChanged() to showValues(), which brings the rows up to date. The adjustment
 * is looked up afresh at each use and may be null. Rows are made in build(), not in the
 * constructor, because buildRows() is virtual and a constructor would not reach an override.
 */
#include "app/panels/dock/MVBigDockAdjustmentController.h"

#include "app/panels/dock/MVBigDockTableViewController.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivAdjustmentEdit.h"
#include "engine/adjustments/KivAdjustmentTool.h"
#include "engine/adjustments/KivQuickAdjustmentTool.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

bool isAdjustmentTool(const KivTool* tool) { return dynamic_cast<const KivAdjustmentTool*>(tool) != nullptr; }
bool isQuickTool(const KivTool* tool) { return dynamic_cast<const KivQuickAdjustmentTool*>(tool) != nullptr; }

}  // namespace

MVBigDockAdjustmentController::MVBigDockAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent)
    : QWidget(parent), tool_(std::move(tool)) {
    auto* layout = new QVBoxLayout(this);
    // Remains the title when the tool is null or of neither kind, since both casts then give null.
    QString name = QStringLiteral("???");
    if (const auto* adjustmentTool = dynamic_cast<const KivAdjustmentTool*>(tool_.get()))
        name = adjustmentTool->adjustmentName();
    else if (const auto* quickTool = dynamic_cast<const KivQuickAdjustmentTool*>(tool_.get()))
        name = quickTool->adjustmentName();
    const auto bar = MVBigDockTableViewController::addBar(this, layout, name);
    cancel_ = bar.cancel;
    show_ = bar.show;
    title_ = bar.title;
    reset_ = bar.reset;
    ok_ = bar.ok;
    rowsArea_ = new QWidget(this);
    layout->addWidget(rowsArea_, 1);
    connect(cancel_, &QToolButton::clicked, this, [this] { cancelTapped(); });
    connect(ok_, &QToolButton::clicked, this, [this] { okTapped(); });
    connect(reset_, &QToolButton::clicked, this, [this] { resetTapped(); });
    // Held down: the picture without the adjustment; released, inside or outside: with it.
    connect(show_, &QToolButton::pressed, this, [this] { showTapped(true); });
    connect(show_, &QToolButton::released, this, [this] { showTapped(false); });
    // A release outside the button ends the comparison too.
    show_->installEventFilter(this);
    // The registration names no sender, so changes of properties foreign to this panel arrive as
    // well; valueChanged() sorts them out.
    valueObserver_ = KivObserver::observeNotification(KivProperty::ValueChangedNotification, this,
                                                      &MVBigDockAdjustmentController::valueChanged);
}

// Members are destroyed in reverse order, which would take rows_ away before the observer. Letting
// go of the observer here comes first.
MVBigDockAdjustmentController::~MVBigDockAdjustmentController() { valueObserver_.reset(); }

void MVBigDockAdjustmentController::build() {
    if (built_) return;
    buildRows();
    // Set after buildRows(), so valueChanged() ignores notifications raised while the rows are
    // being made; showValues() then fills them in together. A second call to build() returns early
    // even if the first found no adjustment and made no rows.
    built_ = true;
    showValues();
}

std::shared_ptr<KivAdjustment2> MVBigDockAdjustmentController::adjustment() const {
    const KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    if (isAdjustmentTool(tool_.get())) return edit.activeAdjustmentLayer();
    if (isQuickTool(tool_.get())) return edit.activeQuickAdjustment();
    return nullptr;
}

void MVBigDockAdjustmentController::buildRows() {
    const auto edited = adjustment();
    if (!edited || !edited->properties()) return;
    auto* rows = new QFormLayout(rowsArea());
    // A property without a title gets no row, though a change of it still passes through
    // valueChanged().
    for (const auto& [key, property] : edited->properties()->allProperties())
        if (property && !property->title().isEmpty()) addPropertyRow(rows, key);
}

// Looks the property up again by its key, so an unknown key, a null layout or a missing adjustment
// adds nothing. It makes either a check box or a slider with a spin box, and records the widgets
// in rows_ for showValues().
void MVBigDockAdjustmentController::addPropertyRow(QFormLayout* rows, const QString& key) {
    const auto edited = adjustment();
    const auto property = edited && edited->properties() ? edited->properties()->propertyForKey(key) : nullptr;
    if (!rows || !property) return;
    Row row;
    // A step of zero or less counts as 1, which keeps the divisions by row.step below defined.
    row.step = property->incrementStep() > 0 ? double(property->incrementStep()) : 1.0;
    // An on/off value is a check box, not a slider of two stops.
    if (property->minimumValue() == 0 && property->maximumValue() == 1 && row.step == 1) {
        row.check = new QCheckBox(property->title(), rows->parentWidget());
        row.check->setObjectName(key + QStringLiteral("CheckBox"));
        rows->addRow(row.check);
        // The key is captured, not the property, so a toggle writes to whichever adjustment is
        // active at that moment and does nothing when there is none.
        connect(row.check, &QCheckBox::toggled, this, [this, key](bool on) {
            if (const auto edited = adjustment()) edited->properties()->setFloat(on ? 1.0f : 0.0f, key);
        });
        rows_[key] = row;
        return;
    }
    row.slider = new QSlider(Qt::Horizontal, rows->parentWidget());
    // QSlider holds integers, so it counts steps instead of values: a range of -2 to 2 with step
    // 0.1 becomes -20 to 20, and stop 5 stands for 0.5.
    row.slider->setRange(int(std::lround(property->minimumValue() / row.step)),
                         int(std::lround(property->maximumValue() / row.step)));
    row.box = new QDoubleSpinBox(rows->parentWidget());
    row.box->setObjectName(key + QStringLiteral("SpinBox"));
    row.box->setRange(property->minimumValue(), property->maximumValue());
    row.box->setSingleStep(row.step);
    row.box->setDecimals(row.step < 1 ? 1 : 0);
    auto* line = new QHBoxLayout;
    line->addWidget(row.slider, 1);
    line->addWidget(row.box);
    rows->addRow(property->title(), line);
    const double step = row.step;
    QDoubleSpinBox* box = row.box;
    // The slider never writes the property itself. It sets the spin box, whose valueChanged does
    // the write, and a spin box set to the value it already has emits nothing.
    connect(row.slider, &QSlider::valueChanged, this, [box, step](int value) { box->setValue(value * step); });
    connect(row.box, &QDoubleSpinBox::valueChanged, this, [this, key](double value) {
        if (const auto edited = adjustment()) edited->properties()->setFloat(float(value), key);
    });
    rows_[key] = row;
}

QDoubleSpinBox* MVBigDockAdjustmentController::spinBoxForKey(const QString& key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second.box;
}

QCheckBox* MVBigDockAdjustmentController::checkBoxForKey(const QString& key) const {
    const auto found = rows_.find(key);
    return found == rows_.end() ? nullptr : found->second.check;
}

void MVBigDockAdjustmentController::showValues() {
    const auto edited = adjustment();
    if (!edited || !edited->properties()) return;
    for (const auto& [key, row] : rows_) {
        const float value = edited->properties()->floatForKey(key);
        if (row.check) {
            // Without the blocker, showing a value would pass for a toggle by the user and be
            // written back.
            const QSignalBlocker blockCheck(row.check);
            row.check->setChecked(value >= 0.5f);
            continue;
        }
        // The slider can hold whole steps at most: with step 1, a value of 3.4 puts it at 3.
        // Unblocked, it would send that 3 on to the spin box and from there into the property.
        const QSignalBlocker blockSlider(row.slider);
        MVBigDockTableViewController::showNumber(row.box, value);
        row.slider->setValue(int(std::lround(value / row.step)));
    }
}

void MVBigDockAdjustmentController::valueChanged(const Notification& notification) {
    const auto edited = adjustment();
    // The sender must not be null, because a null entry among the properties would compare equal
    // to it and reach propertyValueChanged() as a null pointer.
    if (!built_ || !edited || !edited->properties() || !notification.sender()) return;
    for (const auto& [key, property] : edited->properties()->allProperties())
        if (property.get() == notification.sender()) {
            showValues();
            // Called after the rows show the new value, so an override finds them up to date.
            propertyValueChanged(property);
            return;
        }
}

void MVBigDockAdjustmentController::propertyValueChanged(const std::shared_ptr<KivProperty>&) {}

void MVBigDockAdjustmentController::cancelTapped() {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    // Both the tool's kind and a running edit of that kind are required, so a tap after the edit
    // has ended does nothing. Ok and Reset keep the same rule.
    if (isAdjustmentTool(tool_.get()) && edit.isLayerAdjusting())
        edit.endLayerAdjustment();
    else if (isQuickTool(tool_.get()) && edit.isQuickAdjusting())
        edit.endQuickAdjustment();
}

void MVBigDockAdjustmentController::okTapped() {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    if (isAdjustmentTool(tool_.get()) && edit.isLayerAdjusting())
        edit.applyThenEndLayerAdjustment();
    else if (isQuickTool(tool_.get()) && edit.isQuickAdjusting())
        edit.applyThenEndQuickAdjustment();
}

void MVBigDockAdjustmentController::resetTapped() {
    KivAdjustmentEdit& edit = KivAdjustmentEdit::shared();
    if (isAdjustmentTool(tool_.get()) && edit.isLayerAdjusting())
        edit.resetLayerAdjustment();
    else if (isQuickTool(tool_.get()) && edit.isQuickAdjusting())
        edit.resetLayerQuickAdjustment();
    // Reads the values back directly, so the rows are right whether or not the reset raised a
    // notification.
    showValues();
}

bool MVBigDockAdjustmentController::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: the button still receives its release and leaves the
    // pressed state. One release inside the button can therefore call showTapped(false) twice,
    // from here and from released().
    if (watched == show_ && event->type() == QEvent::MouseButtonRelease) showTapped(false);
    return QWidget::eventFilter(watched, event);
}

void MVBigDockAdjustmentController::showTapped(bool down) {
    // Never swap the operation in the middle of a pass.
    if (KivProcessingManager::sharedInstance().isProcessing()) return;
    if (auto* layerTool = dynamic_cast<KivAdjustmentTool*>(tool_.get()))
        down ? layerTool->hideAdjustmentPreview() : layerTool->showAdjustmentPreview();
    else if (auto* quickTool = dynamic_cast<KivQuickAdjustmentTool*>(tool_.get()))
        down ? quickTool->hideQuickAdjustmentPreview() : quickTool->showQuickAdjustmentPreview();
}
