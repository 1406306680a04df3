/*
 * Joins a channel combo box, a curve editor and the adjustment's "channel" value. A choice in the
 * combo box only writes the value; the change then comes back through propertyValueChanged() to
 * showChosenCurve(), which sets the combo box and the cell from the stored number. A notification
 * that the curve set was replaced takes the same way and repaints the editor as well.
 */
#include "app/panels/dock/MVCurvesAdjustmentController.h"

#include "app/panels/dock/MVCurveEditorView.h"
#include "app/panels/dock/MVCurveWithHistogramCell.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivCurvesAdjustment.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "foundation/KivObserver.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace {
const QString kChannel = QStringLiteral("channel");
}  // namespace

MVCurvesAdjustmentController::MVCurvesAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent)
    : MVBigDockAdjustmentController(std::move(tool), parent) {
    objectObserver_ = KivObserver::observeNotification(KivCurvesAdjustment::ObjectDidChangeNotification, this,
                                                       &MVCurvesAdjustmentController::adjustmentObjectChanged);
}

// The observer calls into this object, so it is let go before any member is torn down.
MVCurvesAdjustmentController::~MVCurvesAdjustmentController() { objectObserver_.reset(); }

void MVCurvesAdjustmentController::buildRows() {
    const auto edited = adjustment();
    if (!edited || !edited->properties()) return;
    auto* layout = new QVBoxLayout(rowsArea());
    layout->setContentsMargins(0, 0, 0, 0);
    channel_ = new QComboBox(rowsArea());
    channel_->setObjectName(QStringLiteral("channelComboBox"));
    const auto channelProperty = edited->properties()->propertyForKey(kChannel);
    // Four channels are offered when the set has no channel property.
    const int count = channelProperty ? int(channelProperty->maximumValue()) : 4;
    // Each item carries its channel number as data, because skipped rows mean that the item's
    // index need not match it.
    for (const KivOptionRow& row : KivOptionLists::rgbaChannels().rows)
        if (!row.isSeparator() && row.number <= count) channel_->addItem(row.name, row.number);
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Channel"), channel_);
    layout->addLayout(top);
    // Connected only after the items are in: adding the first one moves the current index from -1
    // to 0, which would otherwise overwrite the stored channel with the first item's.
    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto edited = adjustment()) edited->properties()->setInteger(channel_->itemData(index).toInt(), kChannel);
    });

    cell_ = new MVCurveWithHistogramCell(rowsArea());
    cell_->setObjectName(QStringLiteral("curveCell"));
    cell_->setMargin(20);
    cell_->editor()->configure(edited->properties(), QStringLiteral("curveMulti"));
    // The pictures show the content under the adjustment as it is now.
    edited->resetHistogram();
    std::array<QImage, 5> pictures;
    for (int type = 1; type <= 5; ++type) pictures[std::size_t(type - 1)] = edited->histogramImageWithType(type, true);
    cell_->setHistogramImages(pictures);
    layout->addWidget(cell_, 1);
    showChosenCurve();
}

void MVCurvesAdjustmentController::showChosenCurve() {
    const auto edited = adjustment();
    if (!edited || !cell_ || !channel_) return;
    const int channel = edited->properties()->integerForKey(kChannel);
    {
        // Without the blocker, setCurrentIndex() would write the channel back while it is being
        // shown. A number with no item gives index -1, whose empty data would be stored as 0.
        const QSignalBlocker block(channel_);
        channel_->setCurrentIndex(channel_->findData(channel));
    }
    cell_->setActiveChannel(channel);
}

void MVCurvesAdjustmentController::propertyValueChanged(const std::shared_ptr<KivProperty>& property) {
    if (property && property->properties() && property == property->properties()->propertyForKey(kChannel))
        showChosenCurve();
}

// Before buildRows() has made the cell, this does nothing.
void MVCurvesAdjustmentController::adjustmentObjectChanged(const Notification&) {
    // A new set starts with the master curve active: put the chosen channel back.
    showChosenCurve();
    if (cell_) cell_->refresh();
}
