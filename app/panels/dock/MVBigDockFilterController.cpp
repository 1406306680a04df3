/*
 * Builds a panel for the active filter from the descriptions in MVFilterValueRows and keeps the
 * widgets and the filter's values in step. The widget vectors run parallel to the vectors in
 * rows_, joined by index. A change in a number, switch or list goes to valuesChanged(), which
 * writes the values, updates the filter's operations and ends in showValues(); that reads
 * everything back with signals blocked, so that no loop starts. Colours take their own path
 * through editColour(). While applying() holds, from the tap on Ok, the panel refuses changes of
 * value.
 */
#include "app/panels/dock/MVBigDockFilterController.h"

#include "app/panels/dock/MVBigDockTableViewController.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterable.h"
#include "engine/graph/KivProcessingManager.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

MVBigDockFilterController::MVBigDockFilterController(QWidget* parent) : QWidget(parent) {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    auto* layout = new QVBoxLayout(this);
    // The name is copied first because remove() edits a string in place. "Blur..." becomes "Blur",
    // and without a filter the title is empty.
    const auto bar = MVBigDockTableViewController::addBar(
        this, layout, filter ? QString(filter->name()).remove(QStringLiteral("...")) : QString());
    cancel_ = bar.cancel;
    show_ = bar.show;
    title_ = bar.title;
    reset_ = bar.reset;
    ok_ = bar.ok;
    connect(cancel_, &QToolButton::clicked, this, [this] { cancelTapped(); });
    connect(reset_, &QToolButton::clicked, this, [this] { resetTapped(); });
    connect(ok_, &QToolButton::clicked, this, [this] { okTapped(); });
    // Held down: the layer's own pixels; released, inside or outside the button: the filter's.
    connect(show_, &QToolButton::pressed, this, [this] { showTapped(true); });
    connect(show_, &QToolButton::released, this, [this] { showTapped(false); });
    show_->installEventFilter(this);

    // Filled before the widgets are made and kept as it is afterwards: the widget vectors and the
    // row numbers given to editColour() are indexes into it.
    rows_ = MVFilterValueRows::forFilter(filter);
    // A centre dragged on the canvas shows in the rows.
    if (filter) filter->setHelperMovedHandler([panel = QPointer<MVBigDockFilterController>(this)] {
        // The filter is given this handler and may call it after the panel is gone; the guarded
        // pointer is null by then.
        if (panel) panel->showValues();
    });
    // With no values to adjust, the panel consists of the bar alone.
    if (rows_.numbers.empty() && !rows_.edgeMode && rows_.switches.empty() && rows_.choices.empty() &&
        rows_.colours.empty())
        return;
    auto* rows = new QFormLayout;
    for (const MVFilterValueRows::Choice& choice : rows_.choices) {
        auto* box = new QComboBox(this);
        box->setObjectName(choice.key + QStringLiteral("ComboBox"));
        // Items go in before the signal is connected. The first item added to an empty combo box
        // becomes current and emits currentIndexChanged, which would run valuesChanged() on a
        // half-built panel.
        box->addItems(choice.items);
        rows->addRow(choice.title, box);
        connect(box, &QComboBox::currentIndexChanged, this, [this] { valuesChanged(); });
        choices_.push_back(box);
    }
    const auto addEdgeMode = [&] {
        if (!rows_.edgeMode) return;
        edgeMode_ = new QComboBox(this);
        edgeMode_->setObjectName(QStringLiteral("edgeModeComboBox"));
        edgeMode_->addItems({QStringLiteral("Transparent"), QStringLiteral("Clamp"),
                             QStringLiteral("Repeat (Seamless)"), QStringLiteral("Black")});
        rows->addRow(QStringLiteral("Edge Mode"), edgeMode_);
        connect(edgeMode_, &QComboBox::currentIndexChanged, this, [this] { valuesChanged(); });
    };
    for (std::size_t i = 0; i < rows_.numbers.size(); ++i) {
        // edgeModeAfter is the count of number rows above the edge mode: with 1 of 3, the row
        // follows the first number. With 3 or more the loop never meets that index, and the check
        // after the loop adds the row at the end, so it is added once in either case.
        if (i == rows_.edgeModeAfter) addEdgeMode();
        const MVFilterValueRows::Number& number = rows_.numbers[i];
        const double steps = std::pow(10.0, number.decimals);
        auto* row = new QHBoxLayout;
        NumberWidgets widgets;
        widgets.slider = new QSlider(Qt::Horizontal, this);
        // The slider counts in units of the last shown decimal. A value from 0 to 1 with shown 100
        // and one decimal gives steps 10 and a range of 0 to 1000; stop 255 puts 25.5 in the box,
        // which valuesChanged() stores as 0.255.
        widgets.slider->setRange(int(std::lround(number.minimum * number.shown * steps)),
                                 int(std::lround(number.maximum * number.shown * steps)));
        widgets.box = new QDoubleSpinBox(this);
        widgets.box->setObjectName(number.key + QStringLiteral("SpinBox"));
        // Comes before the range, because QDoubleSpinBox rounds its limits to the decimals in
        // force. Under the default of two, a minimum of 0.004 would become 0.
        widgets.box->setDecimals(number.decimals);
        widgets.box->setRange(number.minimum * number.shown, number.maximum * number.shown);
        widgets.box->setSuffix(number.suffix);
        row->addWidget(widgets.slider, 1);
        row->addWidget(widgets.box);
        rows->addRow(number.title, row);
        QDoubleSpinBox* box = widgets.box;
        // The slider reaches the filter through the box, so a drag and a typed number share one
        // path into valuesChanged().
        connect(widgets.slider, &QSlider::valueChanged, this, [box, steps](int value) { box->setValue(value / steps); });
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { valuesChanged(); });
        numbers_.push_back(widgets);
    }
    if (rows_.edgeModeAfter >= rows_.numbers.size()) addEdgeMode();
    for (const MVFilterValueRows::Switch& option : rows_.switches) {
        auto* box = new QCheckBox(option.title, this);
        box->setObjectName(option.key + QStringLiteral("CheckBox"));
        rows->addRow(QString(), box);
        connect(box, &QCheckBox::toggled, this, [this] { valuesChanged(); });
        switches_.push_back(box);
    }
    for (std::size_t i = 0; i < rows_.colours.size(); ++i) {
        auto* swatch = new QToolButton(this);
        swatch->setObjectName(rows_.colours[i].key + QStringLiteral("Button"));
        swatch->setIconSize(QSize(40, 18));
        rows->addRow(rows_.colours[i].title, swatch);
        connect(swatch, &QToolButton::clicked, this, [this, i] { editColour(i); });
        colours_.push_back(swatch);
    }
    layout->addLayout(rows);
    showValues();
}

// Searches the descriptions and returns the widget at the same index. The index is valid in both
// vectors because the constructor adds one widget per description; the other finders by key rely
// on the same rule.
QDoubleSpinBox* MVBigDockFilterController::spinBox(const QString& key) const {
    for (std::size_t i = 0; i < rows_.numbers.size(); ++i)
        if (rows_.numbers[i].key == key) return numbers_[i].box;
    return nullptr;
}

QCheckBox* MVBigDockFilterController::checkBox(const QString& key) const {
    for (std::size_t i = 0; i < rows_.switches.size(); ++i)
        if (rows_.switches[i].key == key) return switches_[i];
    return nullptr;
}

QToolButton* MVBigDockFilterController::colourButton(const QString& key) const {
    for (std::size_t i = 0; i < rows_.colours.size(); ++i)
        if (rows_.colours[i].key == key) return colours_[i];
    return nullptr;
}

namespace {

QColor qColorOf(const Color& colour) {
    return QColor::fromRgbF(float(colour.red()), float(colour.green()), float(colour.blue()));
}

// Alpha does not survive the trip through the dialog: qColorOf() drops it, and here it is set to
// 1.
Color colorOf(const QColor& colour) { return Color::colorWithRed(colour.redF(), colour.greenF(), colour.blueF(), 1.0); }

}  // namespace

void MVBigDockFilterController::editColour(std::size_t row) {
    if (row >= rows_.colours.size() || applying()) return;
    // Keeps a single colour dialog open. A dialog that has closed deleted itself through
    // WA_DeleteOnClose, and deleting the null pointer left behind does nothing.
    delete colourDialog_.data();
    const MVFilterValueRows::Colour& colour = rows_.colours[row];
    const Color before = colour.get();
    auto* dialog = new QColorDialog(qColorOf(before), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::DontUseNativeDialog);
    dialog->setWindowTitle(colour.title);
    colourDialog_ = dialog;
    const auto apply = [this, row](const Color& value) {
        // Asked again at each call, because the edit can end or start applying while the dialog
        // stands open.
        const auto& filter = KivFilterEdit::shared().activeFilterable();
        if (!filter || applying()) return;
        rows_.colours[row].set(value);
        filter->updateOperationsParameters();
        showValues();
    };
    connect(dialog, &QColorDialog::currentColorChanged, this, [apply](const QColor& value) { apply(colorOf(value)); });
    // Colours are applied while the user is still picking, so cancelling has to write the starting
    // colour back. That is the unconverted value read before the dialog opened.
    connect(dialog, &QDialog::rejected, this, [apply, before] { apply(before); });
    dialog->open();
}

QComboBox* MVBigDockFilterController::comboBox(const QString& key) const {
    for (std::size_t i = 0; i < rows_.choices.size(); ++i)
        if (rows_.choices[i].key == key) return choices_[i];
    return nullptr;
}

bool MVBigDockFilterController::applying() const {
    // From Ok on the panel's edit is applying, also between the last tile and the end.
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    return okPressed_ || (filter && filter->isApplying());
}

void MVBigDockFilterController::showValues() {
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        const MVFilterValueRows::Number& number = rows_.numbers[i];
        // The slider's position is rounded. Unblocked, it would travel through the box into
        // valuesChanged() and could alter a value that was merely being shown.
        const QSignalBlocker blockSlider(numbers_[i].slider);
        const double shown = number.get() * number.shown;
        MVBigDockTableViewController::showNumber(numbers_[i].box, shown);
        numbers_[i].slider->setValue(int(std::lround(shown * std::pow(10.0, number.decimals))));
    }
    if (edgeMode_ && rows_.edgeMode) {
        const QSignalBlocker blockEdge(edgeMode_);
        // Stored edge modes count from 1 and combo box entries from 0, so 1 selects the first
        // entry. The choices below follow the same rule, and valuesChanged() adds the 1 back.
        edgeMode_->setCurrentIndex(rows_.edgeMode->get() - 1);
    }
    for (std::size_t i = 0; i < switches_.size(); ++i) {
        const QSignalBlocker blockSwitch(switches_[i]);
        switches_[i]->setChecked(rows_.switches[i].get());
    }
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        const QSignalBlocker blockChoice(choices_[i]);
        choices_[i]->setCurrentIndex(rows_.choices[i].get() - 1);
    }
    for (std::size_t i = 0; i < colours_.size(); ++i) {
        QPixmap swatch(colours_[i]->iconSize());
        swatch.fill(qColorOf(rows_.colours[i].get()));
        colours_[i]->setIcon(QIcon(swatch));
    }
}

void MVBigDockFilterController::valuesChanged() {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    // Values change nothing once an apply runs: the apply uses the values it started with.
    if (!filter || applying()) {
        // Moves the widgets back to the values in force, so the panel does not go on showing a
        // change that was refused.
        showValues();
        return;
    }
    for (std::size_t i = 0; i < numbers_.size(); ++i) {
        const MVFilterValueRows::Number& number = rows_.numbers[i];
        // Only a value the user changed goes back, so that rounding to the shown decimals moves nothing else.
        const double shown = number.get() * number.shown;
        // With one decimal the limit is 0.05. A stored 12.34 shown as 12.3 differs by 0.04 and is
        // left alone; stepping the box to 12.4 makes the difference 0.06, and 12.4 is written.
        if (std::abs(numbers_[i].box->value() - shown) >= 0.5 * std::pow(10.0, -number.decimals))
            number.set(numbers_[i].box->value() / number.shown);
    }
    // Edge mode, switches and choices lose nothing to rounding, so they are written back without a
    // comparison.
    if (edgeMode_ && rows_.edgeMode) rows_.edgeMode->set(edgeMode_->currentIndex() + 1);
    for (std::size_t i = 0; i < switches_.size(); ++i) rows_.switches[i].set(switches_[i]->isChecked());
    for (std::size_t i = 0; i < choices_.size(); ++i) rows_.choices[i].set(choices_[i]->currentIndex() + 1);
    // Called once after all the setters, so the operations are updated from a complete set of
    // values.
    filter->updateOperationsParameters();
    // Reading back also brings the slider along when the number was typed into the box.
    showValues();
}

void MVBigDockFilterController::okTapped() {
    if (applying()) return;
    // Set before the call, so whatever runs during applyThenEndFilter() already finds applying()
    // true, and a second tap on Ok returns above.
    okPressed_ = true;
    KivFilterEdit::shared().applyThenEndFilter();
}

bool MVBigDockFilterController::eventFilter(QObject* watched, QEvent* event) {
    // The release is passed on, not swallowed, so the button can leave its pressed state.
    if (watched == show_ && event->type() == QEvent::MouseButtonRelease) showTapped(false);
    return QWidget::eventFilter(watched, event);
}

void MVBigDockFilterController::showTapped(bool down) {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    // Never while an apply runs, nor in the middle of a pass.
    if (!filter || applying() || KivProcessingManager::sharedInstance().isProcessing()) return;
    if (down)
        filter->hideFilterPreview();
    else
        filter->showFilterPreview();
}

// Cancel does not ask applying(), unlike Ok and Reset, so the request to end the filter goes out
// during an apply too.
void MVBigDockFilterController::cancelTapped() { KivFilterEdit::shared().endFilter(); }

void MVBigDockFilterController::resetTapped() {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    if (!filter || applying()) return;
    // Defaults are in the filter's own units, not the shown ones, so there is no division by
    // number.shown as in valuesChanged().
    for (const MVFilterValueRows::Number& number : rows_.numbers) number.set(number.defaultValue);
    if (rows_.edgeMode) rows_.edgeMode->set(rows_.edgeMode->defaultValue);
    for (const MVFilterValueRows::Switch& option : rows_.switches) option.set(option.defaultOn);
    for (const MVFilterValueRows::Choice& choice : rows_.choices) choice.set(choice.defaultValue);
    for (const MVFilterValueRows::Colour& colour : rows_.colours) colour.set(colour.defaultValue);
    // The setters above bypass the widgets and so do not lead to valuesChanged(); the operations
    // and the rows have to be brought up to date here.
    filter->updateOperationsParameters();
    showValues();
}
