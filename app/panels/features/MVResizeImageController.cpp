/*
 * Keeps width and height in proportion and within the pixel budget while they are edited, and puts
 * the resize itself behind a short timer. lengthChanged() answers an edit by writing a side back,
 * with updatingWidthOrHeight_ set around the writes so that notifications they cause are ignored.
 * done() sets waitingToResize_ and schedules the base class's done(); cancelling or destroying the
 * dialog in the meantime invalidates the timer.
 */
#include "app/panels/features/MVResizeImageController.h"

#include "app/panels/features/MVFeatureRows.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "platform/MainTimer.h"

#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>

namespace {

const QString kResizeWidthKey = QStringLiteral("width");
const QString kResizeHeightKey = QStringLiteral("height");
const QString kScaleProportionally = QStringLiteral("scaleProportionally");

}  // namespace

MVResizeImageController::MVResizeImageController(QWidget* parent) : MVResizeController(parent) {
    setWindowTitle(QStringLiteral("Resize Image"));
}

MVResizeImageController::~MVResizeImageController() {
    if (pendingDone_) pendingDone_->invalidate();
}

void MVResizeImageController::addRows() {
    rows().addNumberRow(QStringLiteral("resolution"));
    rows().addChoiceRow(QStringLiteral("interpolation"), KivOptionLists::interpolations());
    rows().addSwitchRow(kScaleProportionally);
}

void MVResizeImageController::lengthChanged(const QString& key) {
    const auto properties = boundProperties();
    const bool proportional = properties->boolForKey(kScaleProportionally);
    const auto width = properties->propertyForKey(kResizeWidthKey);
    const auto height = properties->propertyForKey(kResizeHeightKey);
    if (!width || !height) return;
    if (key == kScaleProportionally) {
        // Turning proportions off leaves both sides as they are.
        if (proportional) {
            // Back to the starting size, in pixels whatever the unit shown.
            updatingWidthOrHeight_ = true;
            setLengthInPixels(kResizeWidthKey, width->defaultValue(), false);
            setLengthInPixels(kResizeHeightKey, height->defaultValue(), false);
            updatingWidthOrHeight_ = false;
        }
        return;
    }
    const bool widthChanged = key == kResizeWidthKey;
    if ((!widthChanged && key != kResizeHeightKey) || updatingWidthOrHeight_) return;
    updatingWidthOrHeight_ = true;
    double w = properties->floatPixelsForKey(kResizeWidthKey);
    double h = properties->floatPixelsForKey(kResizeHeightKey);
    const double w0 = width->defaultValue();
    const double h0 = height->defaultValue();
    // The ratio comes from the starting size, not the present one, so rounding does not build up
    // over repeated edits. From 4000 x 3000, a width of 2000 gives a height of round(0.75 * 2000)
    // = 1500.
    if (proportional) {
        if (widthChanged) h = std::round(h0 / w0 * w);
        else w = std::round(w0 / h0 * h);
    }
    const double budget = maxImagePixels();
    if (budget > 0 && w * h > budget) {
        // Rounded down, so the size kept is within the budget.
        if (proportional) {
            // These are the sides of the starting shape whose area equals the budget: for 12000000
            // pixels and a 4000 x 3000 start, sqrt(12000000 * 4000 / 3000) = 4000 and
            // sqrt(12000000 * 3000 / 4000) = 3000.
            setLengthInPixels(kResizeWidthKey, std::sqrt(budget * w0 / h0), true);
            setLengthInPixels(kResizeHeightKey, std::sqrt(budget * h0 / w0), true);
        } else {
            setLengthInPixels(key, budget / (widthChanged ? h : w), true);
        }
    } else if (proportional) {
        setLengthInPixels(widthChanged ? kResizeHeightKey : kResizeWidthKey, widthChanged ? h : w, false);
    }
    updatingWidthOrHeight_ = false;
}

void MVResizeImageController::done() {
    // A second press during the wait must not add another indicator and timer.
    if (waitingToResize_) return;
    // A number still being typed is taken first, so the resize uses it.
    rows().commitTypedText();
    if (!shouldDismissController()) return;
    // A busy indicator in the Done button's place, drawn before the resize blocks.
    doneButton()->hide();
    activityIndicator_ = new QProgressBar(this);
    activityIndicator_->setObjectName(QStringLiteral("activityIndicator"));
    activityIndicator_->setRange(0, 0);
    activityIndicator_->setMaximumWidth(doneButton()->sizeHint().width());
    if (QWidget* box = doneButton()->parentWidget(); box && box->layout()) box->layout()->addWidget(activityIndicator_);
    activityIndicator_->show();
    waitingToResize_ = true;
    QPointer<MVResizeImageController> self(this);
    pendingDone_ = MainTimer::scheduledTimer(0.01, [self] {
        if (!self || !self->waitingToResize_) return;
        self->waitingToResize_ = false;
        // Named with its class because a virtual call would land in this override again and start
        // another wait.
        self->MVFeatureController::done();
    });
}

void MVResizeImageController::cancel() {
    // Cancelled while the resize waits: it does not happen.
    if (pendingDone_) pendingDone_->invalidate();
    waitingToResize_ = false;
    MVResizeController::cancel();
}
