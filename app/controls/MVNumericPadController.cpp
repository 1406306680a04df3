/*
 * Builds the pad's strips and keys and turns presses, slider moves and unit choices into calls on
 * its delegate, which keeps the number itself. A press on the grid passes through eventFilter to
 * keyAt, pressKey and choose, and a held "up" or "down" comes back to choose from the repeat. The
 * whole-number, sign, unit and slider settings are read when configureFromProperty fills the pad,
 * so they are to be set before it. Changing the keys later goes through rebuildKeys, which lets go
 * of the held key first.
 */
#include "app/controls/MVNumericPadController.h"

#include "app/controls/MVActionRepeat.h"
#include "app/controls/MVControlStyle.h"
#include "app/controls/MVNumericPadCell.h"
#include "app/controls/MVNumericPadControllerDelegate.h"
#include "engine/properties/KivProperty.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The slider counts whole numbers, so the property's range is cut into this many steps: 0 to 200
// moves by 0.2.
constexpr int SliderSteps = 1000;
constexpr KivUnit LengthUnits[] = {KivUnitPixel, KivUnitInch, KivUnitCentimeter, KivUnitMillimeter, KivUnitPoint};

}  // namespace

// With a Width of 240 the quotients would be 240, 119, 79 and 59, so keys would be 59 wide, and
// four of them with three gaps would fill 239. rebuildKeys lays out four columns, so a new Width
// has to end the loop at four.
int MVNumericPadController::keySize() {
    // Fewer than 60 points a key: as many keys as that asks, one point of gap each.
    int width = Width;
    int count = 1;
    while (width / count >= 60) {
        --width;
        ++count;
    }
    return width / count;
}

// Row by row for four columns. rebuildKeys counts on this order: the optional keys follow "0", and
// without them there are 14 keys.
QStringList MVNumericPadController::buttonsArray(bool integerOnly, bool negativeActive) {
    QStringList keys{"7", "8", "9", "Del", "4", "5", "6", "Reset", "1", "2", "3", "up", "0"};
    if (!integerOnly) keys << QStringLiteral(".");
    if (negativeActive) keys << QStringLiteral("-");
    keys << QStringLiteral("down");
    return keys;
}

MVNumericPadController::MVNumericPadController(QWidget* parent)
    : QWidget(parent), repeat_(std::make_unique<MVActionRepeat>([this] {
          if (heldKey_) choose(heldKey_->title());
      })) {
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, Qt::black);
    setPalette(shade);

    unitsView_ = new QWidget(this);
    unitsView_->setAutoFillBackground(true);
    QPalette strip = unitsView_->palette();
    strip.setColor(QPalette::Window, MVControlStyle::white(0.25));
    unitsView_->setPalette(strip);
    auto* unitsTitle = new QLabel(tr("Units"), unitsView_);
    unitsTitle->setFont(MVControlStyle::lightFont(14));
    unitsTitle->setStyleSheet(QStringLiteral("color: %1").arg(MVControlStyle::white(0.8).name()));
    unitsTitle->setGeometry(12, 0, 100, keySize());
    unitLabel_ = new QLabel(unitsView_);
    unitLabel_->setFont(MVControlStyle::semiboldFont(14));
    unitLabel_->setStyleSheet(QStringLiteral("color: %1").arg(qColorFromColor(morvessanOrangeColor()).name()));
    unitLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    unitLabel_->setGeometry(Width - 112, 0, 100, keySize());
    // The labels let the pointer through to the strip, whose release event opens the unit list.
    for (QWidget* w : std::initializer_list<QWidget*>{unitsTitle, unitLabel_}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    unitsView_->installEventFilter(this);

    sliderView_ = new QWidget(this);
    sliderView_->setAutoFillBackground(true);
    QPalette sliderShade = sliderView_->palette();
    sliderShade.setColor(QPalette::Window, MVControlStyle::white(0.35));
    sliderView_->setPalette(sliderShade);
    slider_ = new QSlider(Qt::Horizontal, sliderView_);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setRange(0, SliderSteps);
    slider_->setGeometry(12, 0, Width - 24, keySize());
    connect(slider_, &QSlider::valueChanged, this, [this] {
        // valueChanged also fires when code moves the slider; only the user's moves go to the
        // delegate.
        if (settingSlider_) return;
        if (auto* d = delegate()) d->sliderValueChanged(static_cast<float>(sliderPosition()));
    });

    grid_ = new QWidget(this);
    grid_->setFocusPolicy(Qt::NoFocus);
    // The keys are transparent to the pointer, so their presses arrive at the grid and are caught
    // here.
    grid_->installEventFilter(this);
    grid_->setMouseTracking(false);

    okButton_ = new QPushButton(tr("OK"), grid_);
    okButton_->setFocusPolicy(Qt::NoFocus);
    okButton_->setFont(MVControlStyle::semiboldFont(14));
    okButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; }")
                                 .arg(MVControlStyle::white(0.9).name(),
                                      qColorFromColor(morvessanOrangeColor()).name()));
    connect(okButton_, &QPushButton::clicked, this, [this] {
        // Hidden first, since the delegate may close the pad in the call.
        okButton_->hide();
        if (auto* d = delegate()) d->didOkButtonPressed();
    });

    unitList_ = new QWidget(this);
    unitList_->setAutoFillBackground(true);
    unitList_->setPalette(strip);
    auto* rows = new QVBoxLayout(unitList_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    for (const KivUnit unit : LengthUnits) {
        auto* row = new QPushButton(unitList_);
        row->setFocusPolicy(Qt::NoFocus);
        row->setFont(MVControlStyle::lightFont(14));
        rows->addWidget(row);
        connect(row, &QPushButton::clicked, this, [this, unit] {
            showUnitList(false);
            resetUnitsToFirst(unit);
            if (auto* d = delegate()) d->changeUnit(unit);
        });
        unitRows_.emplace_back(unit, row);
    }
    unitList_->hide();
}

// Defined here, where MVActionRepeat is a complete type, as the unique_ptr needs to delete it.
MVNumericPadController::~MVNumericPadController() = default;

// Null without a delegate or when the object is of another kind, so each caller tests it.
MVNumericPadControllerDelegate* MVNumericPadController::delegate() const {
    return dynamic_cast<MVNumericPadControllerDelegate*>(delegate_.data());
}

void MVNumericPadController::configureFromProperty(const std::shared_ptr<KivProperty>& property) {
    if (!property) return;
    property_ = property;
    for (const auto& [unit, row] : unitRows_) row->setText(property->abbreviationForUnit(unit));
    if (!sliderHidden_) {
        changeSliderMin(property->minimumValue(), property->maximumValue());
        setSliderPosition(property->getValueForCurvatureValue(property->value()));
    }
    resetUnitsToFirst(property->displayUnit());
    rebuildKeys();
}

void MVNumericPadController::rebuildKeys() {
    // The held key is about to be deleted, so the highlight and the repeat end first.
    releaseKey();
    for (MVNumericPadCell* key : keys_) delete key;
    keys_.clear();
    numericArray_ = buttonsArray(integerOnly_, isNegativeActive_);
    const int k = keySize();
    // "0" fills what the optional keys of its row leave.
    const int optional = static_cast<int>(numericArray_.size()) - 14;
    for (int i = 0, column = 0, row = 0; i < numericArray_.size(); ++i) {
        const QString& title = numericArray_[i];
        // The last row has to come to four columns. With "." and "-" there are 16 keys, optional
        // is 2 and "0" spans 1; with neither, it spans 3 and, for k = 59, is 3 * 59 + 2 = 179
        // wide, taking in the two gaps.
        const int span = title == QLatin1String("0") ? 3 - optional : 1;
        auto* key = new MVNumericPadCell(title, grid_);
        key->setGeometry(column * (k + 1), row * (k + 1), span * k + span - 1, k);
        keys_.push_back(key);
        column += span;
        if (column == 4) {
            column = 0;
            ++row;
        }
    }
    // New children lie on top of older ones, so OK has to be raised over the new keys.
    okButton_->raise();
    layoutPad();
}

void MVNumericPadController::layoutPad() {
    const int k = keySize();
    int y = 0;
    unitsView_->setVisible(isUnitActive_);
    if (isUnitActive_) {
        unitsView_->setGeometry(0, y, Width, k);
        y += k;
    }
    sliderView_->setVisible(!sliderHidden_);
    if (!sliderHidden_) {
        sliderView_->setGeometry(0, y, Width, k);
        y += k;
    }
    grid_->setGeometry(0, y, Width, Width);
    unitList_->setGeometry(grid_->geometry());
    // Over "up" and "down", whatever strips lie above.
    okButton_->setGeometry(Width - k, Width - 2 * k - 1, k, 2 * k + 1);
    // The pad is as tall as its visible strips and the square grid: with a Width of 240 and keys
    // of 59, both strips give 118 + 240 = 358.
    setFixedSize(Width, y + Width);
}

MVNumericPadCell* MVNumericPadController::cell(const QString& title) const {
    const auto found = std::find_if(keys_.begin(), keys_.end(), [&](auto* key) { return key->title() == title; });
    return found == keys_.end() ? nullptr : *found;
}

QPushButton* MVNumericPadController::unitRow(KivUnit unit) const {
    for (const auto& [u, row] : unitRows_)
        if (u == unit) return row;
    return nullptr;
}

void MVNumericPadController::updateIntegerCell(bool integerOnly) {
    integerOnly_ = integerOnly;
    rebuildKeys();
}

void MVNumericPadController::resetUnitsToFirst(KivUnit unit) {
    const auto property = property_.lock();
    if (!isUnitActive_ || !property) return;
    unitLabel_->setText(property->abbreviationForUnit(unit));
}

void MVNumericPadController::showOkButton(bool shown) { okButton_->setVisible(shown); }

void MVNumericPadController::changeSliderMin(float minimum, float maximum) {
    sliderMinimum_ = minimum;
    sliderMaximum_ = std::max(minimum, maximum);
}

void MVNumericPadController::setSliderPosition(double position) {
    const double span = sliderMaximum_ - sliderMinimum_;
    // From 0 to 200, 50 gives t = 0.25 and step 250. A value outside the range goes to the nearer
    // end, and an empty range to the left end, which also avoids a division by zero.
    const double t = span > 0 ? std::clamp((position - sliderMinimum_) / span, 0.0, 1.0) : 0.0;
    // setValue emits valueChanged before it returns. Unguarded, a position of 50.07 would land on
    // step 250 and be sent back to the delegate as 50.
    settingSlider_ = true;
    slider_->setValue(static_cast<int>(std::lround(t * SliderSteps)));
    settingSlider_ = false;
}

double MVNumericPadController::sliderPosition() const {
    return sliderMinimum_ + (sliderMaximum_ - sliderMinimum_) * slider_->value() / double(SliderSteps);
}

bool MVNumericPadController::isRepeating() const { return repeat_->isRunning(); }

void MVNumericPadController::choose(const QString& title) {
    auto* d = delegate();
    if (!d) return;
    if (title == QLatin1String("Del")) d->deleteChar();
    else if (title == QLatin1String("Reset")) d->clear();
    else if (title == QLatin1String("up")) d->increment();
    else if (title == QLatin1String("down")) d->decrement();
    else if (title == QLatin1String("-")) d->changeSign();
    else if (title == QLatin1String(",")) d->insertDigit(QStringLiteral("."));
    else d->insertDigit(title);
}

MVNumericPadCell* MVNumericPadController::keyAt(const QPoint& gridPosition) const {
    for (MVNumericPadCell* key : keys_)
        if (key->geometry().contains(gridPosition)) return key;
    return nullptr;
}

void MVNumericPadController::pressKey(MVNumericPadCell* key) {
    releaseKey();
    // Between keys nothing is chosen and nothing repeats.
    if (!key) return;
    heldKey_ = key;
    key->setHighlighted(true);
    // A copy, as choose may lead to the key being deleted while the title is still in use.
    const QString title = key->title();
    // Started before choose, so that if the call releases the key, the repeat is stopped with it.
    if (title == QLatin1String("up") || title == QLatin1String("down")) repeat_->startAfterDelay();
    // Last: the key may close the pad.
    choose(title);
}

void MVNumericPadController::releaseKey() {
    repeat_->stop();
    if (heldKey_) heldKey_->setHighlighted(false);
    heldKey_ = nullptr;
}

void MVNumericPadController::showUnitList(bool shown) {
    unitList_->setVisible(shown);
    if (shown) unitList_->raise();
}

bool MVNumericPadController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == unitsView_ && event->type() == QEvent::MouseButtonRelease) {
        showUnitList(!unitList_->isVisible());
        return true;
    }
    if (watched != grid_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press in the gap between keys finds none, and pressKey then only lets go of the old
        // one.
        if (mouse->button() == Qt::LeftButton) pressKey(keyAt(mouse->position().toPoint()));
        return true;
    }
    // Sliding to another key inside the grid changes nothing: the first one stays held until the
    // release.
    case QEvent::MouseMove:
        // Sliding off the grid lets the key go.
        if (!grid_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) releaseKey();
        return true;
    case QEvent::MouseButtonRelease:
        releaseKey();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}
