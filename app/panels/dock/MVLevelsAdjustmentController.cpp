/*
 * Builds a histogram and a group of value rows for each of five channels, then shows one pair at a
 * time by hiding the rest. The combo box only writes the "channel" value; the change comes back
 * through propertyValueChanged() to reloadSections(), which sets the combo box and the visible
 * pair from the stored number. The widgets are made once in buildRows(), so switching channels
 * only changes visibility.
 */
#include "app/panels/dock/MVLevelsAdjustmentController.h"

#include "app/panels/dock/MVHistogramTableViewCell.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivLevelsOperation.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kLevelsChannelKey = QStringLiteral("channel");
}  // namespace

MVLevelsAdjustmentController::MVLevelsAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent)
    : MVBigDockAdjustmentController(std::move(tool), parent) {}

std::vector<int> MVLevelsAdjustmentController::hiddenSections(int channel) {
    // An unknown channel hides nothing, so reloadSections() then shows all the pairs.
    if (channel < 1 || channel > 5) return {};
    std::vector<int> hidden;
    // Whole-number division maps a pair to its channel: sections 3 and 4 both give 2, so channel 2
    // keeps just those.
    for (int section = 1; section <= 10; ++section)
        if ((section + 1) / 2 != channel) hidden.push_back(section);
    return hidden;
}

QWidget* MVLevelsAdjustmentController::section(int index) const {
    // Slot 0 of the array stays null, as the channel choice on top isn't kept there.
    return index >= 1 && index <= 10 ? sections_[index] : nullptr;
}

MVHistogramTableViewCell* MVLevelsAdjustmentController::histogramCell(int channel) const {
    return channel >= 1 && channel <= 5 ? histograms_[channel] : nullptr;
}

void MVLevelsAdjustmentController::buildRows() {
    const auto edited = adjustment();
    if (!edited || !edited->properties()) return;
    const KivProperties& values = *edited->properties();
    auto* layout = new QVBoxLayout(rowsArea());
    layout->setContentsMargins(0, 0, 0, 0);
    channel_ = new QComboBox(rowsArea());
    channel_->setObjectName(QStringLiteral("channelComboBox"));
    const auto channelProperty = values.propertyForKey(kLevelsChannelKey);
    const int channels = channelProperty ? int(channelProperty->maximumValue()) : 4;
    const QStringList titles{QStringLiteral("Master"), QStringLiteral("Red"), QStringLiteral("Green"),
                             QStringLiteral("Blue"), QStringLiteral("Alpha")};
    // The combo box holds the channels in order from 1, so index + 1 is the channel number;
    // reloadSections() relies on this too.
    channel_->addItems(titles.mid(0, std::clamp(channels, 1, 5)));
    auto* top = new QFormLayout;
    top->addRow(QStringLiteral("Channel"), channel_);
    layout->addLayout(top);
    // Connected after the items are added, because the first item changes the current index and
    // would store channel 1 over the present value.
    connect(channel_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto edited = adjustment()) edited->properties()->setInteger(index + 1, kLevelsChannelKey);
    });

    // The pictures show the content under the adjustment as it is now.
    edited->resetHistogram();
    const QStringList& names = KivLevelsOperation::levelNames();
    // All five pairs are built, even when the combo box offers fewer channels.
    for (int channel = 1; channel <= 5; ++channel) {
        auto* histogram = new MVHistogramTableViewCell(rowsArea());
        histogram->setObjectName(QStringLiteral("histogramCell%1").arg(channel));
        histogram->setHistogramImage(edited->histogramImageWithType(channel, false));
        // The names lie in runs of five per channel, so the list must hold at least 25. Channel 3
        // starts at index 10, and its markers use names 10 and 11.
        const int first = (channel - 1) * 5;
        histogram->setProperties(values.propertyForKey(names[first]), values.propertyForKey(names[first + 1]));
        histograms_[channel] = histogram;
        // The histogram takes the odd section and the controls the even one: 3 and 4 for channel
        // 2. hiddenSections() counts on this numbering.
        sections_[channel * 2 - 1] = histogram;
        auto* controls = new QWidget(rowsArea());
        auto* rows = new QFormLayout(controls);
        for (int role = 0; role < 5; ++role) addPropertyRow(rows, names[first + role]);
        sections_[channel * 2] = controls;
        layout->addWidget(histogram);
        layout->addWidget(controls);
    }
    reloadSections();
}

void MVLevelsAdjustmentController::propertyValueChanged(const std::shared_ptr<KivProperty>& property) {
    const auto edited = adjustment();
    if (edited && property == edited->properties()->propertyForKey(kLevelsChannelKey)) reloadSections();
    // Any changed value may be one that a marker shows, so every histogram is repainted; the
    // unused slot 0 and cells not built yet are null.
    for (MVHistogramTableViewCell* histogram : histograms_)
        if (histogram) histogram->update();
}

void MVLevelsAdjustmentController::reloadSections() {
    const auto edited = adjustment();
    if (!edited || !channel_) return;
    const int channel = edited->properties()->integerForKey(kLevelsChannelKey);
    {
        // Keeps the combo box from writing the channel back while it is being set from the stored
        // value.
        const QSignalBlocker block(channel_);
        channel_->setCurrentIndex(channel - 1);
    }
    const std::vector<int> hidden = hiddenSections(channel);
    for (int index = 1; index <= 10; ++index)
        if (sections_[index])
            sections_[index]->setVisible(std::find(hidden.begin(), hidden.end(), index) == hidden.end());
}
