#include "app/panels/dock/MVBigDockFilterController.h"

#include "app/panels/dock/MVBigDockTableViewController.h"
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/graph/KivProcessingManager.h"

#include <QComboBox>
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

// The slider runs in tenths of a pixel.
constexpr double kSliderSteps = 10.0;

}  // namespace

MVBigDockFilterController::MVBigDockFilterController(QWidget* parent) : QWidget(parent) {
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    auto* layout = new QVBoxLayout(this);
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

    const auto blur = std::dynamic_pointer_cast<KivGaussianBlurFilter>(filter);
    if (!blur) return;
    blur_ = blur;
    auto* rows = new QFormLayout;
    auto* radiusRow = new QHBoxLayout;
    radiusSlider_ = new QSlider(Qt::Horizontal, this);
    radiusSlider_->setRange(int(KivGaussianBlurFilter::kMinRadius * kSliderSteps),
                            int(KivGaussianBlurFilter::kMaxRadius * kSliderSteps));
    radiusBox_ = new QDoubleSpinBox(this);
    radiusBox_->setObjectName(QStringLiteral("radiusSpinBox"));
    radiusBox_->setRange(KivGaussianBlurFilter::kMinRadius, KivGaussianBlurFilter::kMaxRadius);
    radiusBox_->setDecimals(1);
    radiusBox_->setSuffix(QStringLiteral(" px"));
    radiusRow->addWidget(radiusSlider_, 1);
    radiusRow->addWidget(radiusBox_);
    rows->addRow(QStringLiteral("Radius"), radiusRow);
    edgeMode_ = new QComboBox(this);
    edgeMode_->setObjectName(QStringLiteral("edgeModeComboBox"));
    edgeMode_->addItems({QStringLiteral("Transparent"), QStringLiteral("Clamp"), QStringLiteral("Repeat (Seamless)"),
                         QStringLiteral("Black")});
    rows->addRow(QStringLiteral("Edge Mode"), edgeMode_);
    layout->addLayout(rows);
    showValues();
    connect(radiusSlider_, &QSlider::valueChanged, this, [this](int value) {
        radiusBox_->setValue(value / kSliderSteps);
    });
    connect(radiusBox_, &QDoubleSpinBox::valueChanged, this, [this] { valuesChanged(); });
    connect(edgeMode_, &QComboBox::currentIndexChanged, this, [this] { valuesChanged(); });
}

bool MVBigDockFilterController::applying() const {
    // From Ok on the panel's edit is applying, also between the last tile and the end.
    const auto& filter = KivFilterEdit::shared().activeFilterable();
    return okPressed_ || (filter && filter->isApplying());
}

void MVBigDockFilterController::showValues() {
    const auto blur = blur_.lock();
    if (!blur || !radiusBox_) return;
    const QSignalBlocker blockSlider(radiusSlider_);
    const QSignalBlocker blockBox(radiusBox_);
    const QSignalBlocker blockEdge(edgeMode_);
    radiusBox_->setValue(blur->radius());
    radiusSlider_->setValue(int(std::lround(blur->radius() * kSliderSteps)));
    edgeMode_->setCurrentIndex(blur->edgeMode() - 1);
}

void MVBigDockFilterController::valuesChanged() {
    const auto blur = blur_.lock();
    // Values change nothing once an apply runs: the apply uses the values it started with.
    if (!blur || applying()) {
        showValues();
        return;
    }
    blur->setRadius(radiusBox_->value());
    blur->setEdgeMode(edgeMode_->currentIndex() + 1);
    blur->updateOperationsParameters();
    showValues();
}

void MVBigDockFilterController::okTapped() {
    if (applying()) return;
    okPressed_ = true;
    KivFilterEdit::shared().applyThenEndFilter();
}

bool MVBigDockFilterController::eventFilter(QObject* watched, QEvent* event) {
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

void MVBigDockFilterController::cancelTapped() { KivFilterEdit::shared().endFilter(); }

void MVBigDockFilterController::resetTapped() {
    const auto blur = blur_.lock();
    if (!blur || applying()) return;
    blur->setRadius(KivGaussianBlurFilter::kDefaultRadius);
    blur->setEdgeMode(2);
    blur->updateOperationsParameters();
    showValues();
}
