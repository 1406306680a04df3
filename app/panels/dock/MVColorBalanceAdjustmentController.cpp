/*
 * Builds the colour balance rows in five sections and shows just the sliders of the chosen tone
 * range. The range property holds the choice: the combo box writes to it, and propertyValueChanged
 * answers a change by calling reloadSections, which sets the combo box and the visible sections
 * from the property. buildRows has to run first, since reloadSections does nothing until the combo
 * box exists.
 */
#include "app/panels/dock/MVColorBalanceAdjustmentController.h"

#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivColorBalanceOperation.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString kRange = QStringLiteral("range");
const QString kPreserveLuminosity = QStringLiteral("preserveLuminosity");
}  // namespace

MVColorBalanceAdjustmentController::MVColorBalanceAdjustmentController(std::shared_ptr<KivTool> tool, QWidget* parent)
    : MVBigDockAdjustmentController(std::move(tool), parent) {}

std::vector<int> MVColorBalanceAdjustmentController::hiddenSections(int range) {
    // An unknown range hides nothing, so all three slider groups show; range 2 gives {1, 3}.
    if (range < 1 || range > 3) return {};
    std::vector<int> hidden;
    for (int section = 1; section <= 3; ++section)
        if (section != range) hidden.push_back(section);
    return hidden;
}

QWidget* MVColorBalanceAdjustmentController::section(int index) const {
    return index >= 0 && index <= 4 ? sections_[index] : nullptr;
}

void MVColorBalanceAdjustmentController::buildRows() {
    const auto edited = adjustment();
    // Without an edited adjustment the panel stays empty: range_ and the sections remain null,
    // which reloadSections and section() allow for.
    if (!edited || !edited->properties()) return;
    const auto rangeProperty = edited->properties()->propertyForKey(kRange);
    auto* layout = new QVBoxLayout(rowsArea());
    layout->setContentsMargins(0, 0, 0, 0);

    // The pop-up offers as many tone ranges as the value's maximum allows.
    auto* top = new QWidget(rowsArea());
    auto* topRows = new QFormLayout(top);
    range_ = new QComboBox(top);
    range_->setObjectName(QStringLiteral("rangeComboBox"));
    const int count = rangeProperty ? int(rangeProperty->maximumValue()) : 3;
    // The row's number is stored as item data because skipped rows can make the index differ from
    // it. With a maximum of 2, a row numbered 3 is left out.
    for (const KivOptionRow& row : KivOptionLists::toneRanges().rows)
        if (!row.isSeparator() && row.number <= count) range_->addItem(row.name, row.number);
    topRows->addRow(rangeProperty ? rangeProperty->title() : QStringLiteral("Range"), range_);
    // Connected after the items are added: the first item put into an empty combo box becomes
    // current and emits this signal, which would overwrite the stored range.
    connect(range_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (const auto edited = adjustment()) edited->properties()->setInteger(range_->itemData(index).toInt(), kRange);
    });
    sections_[0] = top;
    layout->addWidget(top);

    const QStringList& names = KivColorBalanceOperation::valueNames();
    for (int range = 1; range <= 3; ++range) {
        auto* sliders = new QWidget(rowsArea());
        auto* rows = new QFormLayout(sliders);
        // Relies on the names coming in threes, in range order: range 2 takes indexes 3 to 5 and
        // range 3 takes 6 to 8.
        for (int i = 0; i < 3; ++i) addPropertyRow(rows, names[(range - 1) * 3 + i]);
        sections_[range] = sliders;
        layout->addWidget(sliders);
    }
    auto* bottom = new QWidget(rowsArea());
    auto* bottomRows = new QFormLayout(bottom);
    addPropertyRow(bottomRows, kPreserveLuminosity);
    if (QCheckBox* box = checkBoxForKey(kPreserveLuminosity)) box->setText(QStringLiteral("Preserve Luminosity"));
    sections_[4] = bottom;
    layout->addWidget(bottom);
    layout->addStretch(1);
    // The sections all start out shown, so the stored range is applied once here.
    reloadSections();
}

void MVColorBalanceAdjustmentController::propertyValueChanged(const std::shared_ptr<KivProperty>& property) {
    const auto edited = adjustment();
    // Looks the key up in the property's own set and compares the objects, so a change of a slider
    // value does not reload the sections.
    if (edited && property && property->properties() &&
        property == property->properties()->propertyForKey(kRange))
        reloadSections();
}

void MVColorBalanceAdjustmentController::reloadSections() {
    const auto edited = adjustment();
    if (!edited || !range_) return;
    const int range = edited->properties()->integerForKey(kRange);
    {
        // Blocked so that following the property does not write the value back through the
        // connection made in buildRows. findData gives -1 for an unknown range, which leaves
        // nothing selected.
        const QSignalBlocker block(range_);
        range_->setCurrentIndex(range_->findData(range));
    }
    const std::vector<int> hidden = hiddenSections(range);
    // Sections 0 and 4 are outside the loop and stay visible for every range.
    for (int index = 1; index <= 3; ++index)
        if (sections_[index])
            sections_[index]->setVisible(std::find(hidden.begin(), hidden.end(), index) == hidden.end());
}
