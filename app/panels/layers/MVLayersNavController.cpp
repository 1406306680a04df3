#include "app/panels/layers/MVLayersNavController.h"

#include "app/controls/MVTableViewController.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayerOptionsContoller.h"
#include "app/panels/layers/MVLayersController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int kBackBarHeight = 32;
const QString kEffectsStackName = QStringLiteral("layerEffectsNavController");

}  // namespace

MVLayersNavController::MVLayersNavController(MVLayersController* root, QWidget* parent)
    : MVNavigationController(parent), root_(root) {
    setObjectName(QStringLiteral("layersNavController"));
    backBar_ = new QWidget(this);
    backBar_->setObjectName(QStringLiteral("layersBackBar"));
    backBar_->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(backBar_);
    bar->setContentsMargins(8, 2, 8, 2);
    backButton_ = new QToolButton(backBar_);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setText(QStringLiteral("\u2039 Back"));
    backButton_->setToolTip(QStringLiteral("Back (Esc)"));
    backTitle_ = new QLabel(backBar_);
    backTitle_->setAlignment(Qt::AlignCenter);
    bar->addWidget(backButton_);
    bar->addWidget(backTitle_, 1);
    // As wide as the button, so that the title stays in the middle.
    bar->addSpacing(backButton_->sizeHint().width());
    backBar_->hide();
    connect(backButton_, &QToolButton::clicked, this, [this] { goBack(); });
    // Escape goes back wherever the focus is in the window, while there is a page to leave.
    escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape_->setContext(Qt::WindowShortcut);
    escape_->setEnabled(false);
    connect(escape_, &QShortcut::activated, this, [this] { goBack(); });
    // A popped page is removed after the one below it shows.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateBackBar(); });
    connect(this, &QStackedWidget::widgetRemoved, this, [this] { updateBackBar(); });
    pushViewController(root, false);
}

void MVLayersNavController::popToRootViewController() {
    while (viewControllerCount() > 1) popViewControllerAnimated(false);
}

QSize MVLayersNavController::sizeHint() const { return root_ ? root_->sizeHint() : MVNavigationController::sizeHint(); }

void MVLayersNavController::showEvent(QShowEvent* event) {
    popToRootViewController();
    MVNavigationController::showEvent(event);
    updateBackBar();
}

void MVLayersNavController::hideEvent(QHideEvent* event) {
    MVNavigationController::hideEvent(event);
    escape_->setEnabled(false);
}

void MVLayersNavController::resizeEvent(QResizeEvent* event) {
    MVNavigationController::resizeEvent(event);
    backBar_->setGeometry(0, 0, width(), kBackBarHeight);
}

MVNavigationController* MVLayersNavController::effectsStack() const {
    auto* stack = dynamic_cast<MVNavigationController*>(currentWidget());
    return stack && stack->objectName() == kEffectsStackName ? stack : nullptr;
}

bool MVLayersNavController::showsBackBar() const { return backBar_->isVisibleTo(this); }

void MVLayersNavController::updateBackBar() {
    const MVNavigationController* effects = effectsStack();
    // The effects page brings its own bar; an effect page over it does not.
    const bool shown = viewControllerCount() > 1 && (!effects || effects->viewControllerCount() > 1);
    backBar_->setVisible(shown);
    if (shown) {
        const QWidget* page = effects ? effects->topViewController() : currentWidget();
        backTitle_->setText(page ? page->windowTitle() : QString());
        backBar_->setGeometry(0, 0, width(), kBackBarHeight);
        backBar_->raise();
    }
    setContentsMargins(0, shown ? kBackBarHeight : 0, 0, 0);
    escape_->setEnabled(isVisible() && viewControllerCount() > 1);
}

void MVLayersNavController::goBack() {
    if (MVNavigationController* effects = effectsStack()) {
        if (effects->viewControllerCount() > 1) {
            effects->popViewControllerAnimated(true);
        } else if (auto* page = dynamic_cast<MVLayerEffectsController*>(effects->topViewController())) {
            page->done();
        }
        return;
    }
    popViewControllerAnimated(true);
}

MVLayerEffectsController* MVLayersNavController::presentLayerEffects(QObject* sender) {
    if (!dynamic_cast<MVLayersController*>(sender) && !dynamic_cast<MVLayerOptionsContoller*>(sender)) return nullptr;
    const auto image = root_ ? root_->activeImage() : nullptr;
    if (!image || !image->activeLayer()) return nullptr;
    auto* stack = new MVNavigationController;
    stack->setObjectName(kEffectsStackName);
    auto* page = new MVLayerEffectsController(image->activeLayer());
    stack->pushViewController(page, false);
    // An effect page pushed over the effects page shows the bar with Back.
    const QPointer<MVLayersNavController> self(this);
    for (const auto signal : {&QStackedWidget::currentChanged, &QStackedWidget::widgetRemoved})
        connect(stack, signal, this, [self] {
            if (self) self->updateBackBar();
        });
    // An editor screen pushed over an effect page (a colour, a gradient) is
    // larger than the panel: the panel grows to show it whole, and takes its
    // own size back when a page of rows is shown again.
    auto grownFrom = std::make_shared<std::optional<QRect>>();
    const auto fit = [self, stack, grownFrom] {
        if (!self || !stack->currentWidget()) return;
        if (dynamic_cast<MVTableViewController*>(stack->currentWidget())) {
            // Once the screen has left the stack, whose smallest size it set.
            if (!*grownFrom || stack->count() != stack->currentIndex() + 1) return;
            stack->layout()->activate();
            self->layout()->activate();
            self->setGeometry(*std::exchange(*grownFrom, std::nullopt));
            return;
        }
        const QSize wanted = stack->currentWidget()->sizeHint() + QSize(0, self->contentsMargins().top());
        if (wanted.width() <= self->width() && wanted.height() <= self->height()) return;
        if (!*grownFrom) *grownFrom = self->geometry();
        QRect frame(self->pos(), self->size().expandedTo(wanted));
        // Kept inside the window: wider to the left, taller only as far as the bottom.
        if (const QWidget* room = self->parentWidget()) {
            frame.setWidth(std::min(frame.width(), room->width()));
            frame.moveLeft(std::clamp(frame.left(), 0, room->width() - frame.width()));
            frame.setHeight(std::min(frame.height(), std::max(0, room->height() - frame.top())));
        }
        self->setGeometry(frame);
    };
    connect(stack, &QStackedWidget::currentChanged, this, fit);
    connect(stack, &QStackedWidget::widgetRemoved, this, fit);
    const QPointer<MVNavigationController> presented(stack);
    page->setDismissHandler([self, presented] {
        if (!self) return;
        while (presented && self->indexOf(presented) >= 0 && self->viewControllerCount() > 1)
            self->popViewControllerAnimated(true);
    });
    pushViewController(stack, true);
    return page;
}
