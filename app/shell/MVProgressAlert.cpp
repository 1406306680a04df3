#include "app/shell/MVProgressAlert.h"

#include "platform/MainQueue.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>
#include <utility>

namespace {

int kindValue(KivProgressAlertKind kind) { return static_cast<int>(kind); }

}  // namespace

MVProgressAlert::MVProgressAlert(QWidget* parent, const QString& title, const QString& description,
                                 KivProgressAlertKind kind, bool hasCancel, std::function<void()> buttonAction)
    : QDialog(parent), kind_(kind), buttonAction_(std::move(buttonAction)) {
    setModal(false);
    setWindowModality(Qt::NonModal);
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Message and button by kind: a progress alert keeps room below its text
    // for the accessory, and for the button under it when it can be cancelled.
    const int k = kindValue(kind);
    QString message = description;
    QString buttonTitle;
    if (k >= 1 && hasCancel) {
        message += QLatin1Char('\n');
        buttonTitle = QStringLiteral("Cancel");
        accessorySpacing_ = 53;
    } else if (k >= 1) {
        message += QStringLiteral("\n\n");
        accessorySpacing_ = 20;
    } else if (k == 0) {
        buttonTitle = QStringLiteral("OK");
    } else if (hasCancel) {
        buttonTitle = QStringLiteral("Cancel");
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, k >= 1 ? 0 : 12);
    titleLabel_ = new QLabel(title, this);
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    titleLabel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel_);
    messageLabel_ = new QLabel(message, this);
    messageLabel_->setAlignment(Qt::AlignCenter);
    messageLabel_->setWordWrap(true);
    layout->addWidget(messageLabel_);

    if (!buttonTitle.isEmpty()) {
        button_ = new QPushButton(buttonTitle, this);
        button_->setAutoDefault(false);
        connect(button_, &QPushButton::clicked, this, [this] {
            if (buttonAction_) buttonAction_();
        });
    }

    if (k == kindValue(KivProgressAlertKind::Activity)) {
        auto* indicator = new QProgressBar(this);
        indicator->setRange(0, 0);  // busy
        indicator->setTextVisible(false);
        indicator->setMaximumHeight(6);
        indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        accessory_ = indicator;
    } else if (k == kindValue(KivProgressAlertKind::ProgressBar)) {
        buildProgressBar();
    }
    if (k >= 1) {
        // The accessory's bottom lies `accessorySpacing_` above the alert's
        // bottom, with the button (if any) in the strip below it.
        auto* bottom = new QWidget(this);
        auto* bottomLayout = new QVBoxLayout(bottom);
        bottomLayout->setContentsMargins(0, 0, 0, 0);
        bottomLayout->setSpacing(0);
        if (accessory_) {
            accessory_->setParent(bottom);
            bottomLayout->addWidget(accessory_);
        }
        auto* strip = new QWidget(bottom);
        strip->setFixedHeight(accessorySpacing_);
        auto* stripLayout = new QHBoxLayout(strip);
        stripLayout->setContentsMargins(0, 0, 0, 0);
        if (button_) stripLayout->addWidget(button_, 0, Qt::AlignCenter);
        bottomLayout->addWidget(strip);
        layout->addWidget(bottom);
    } else if (button_) {
        layout->addWidget(button_, 0, Qt::AlignCenter);
    }
    setMinimumWidth(270);
}

MVProgressAlert::~MVProgressAlert() {
    if (transitionTimer_) transitionTimer_->invalidate();
}

void MVProgressAlert::buildProgressBar() {
    // A container spanning the alert: the track 3 high, 6 above the container's
    // bottom and 30 from each side; in it a clipping view; in that the bar.
    accessory_ = new QWidget(this);
    auto* containerLayout = new QHBoxLayout(accessory_);
    containerLayout->setContentsMargins(30, 0, 30, 6);
    track_ = new QWidget(accessory_);
    track_->setFixedHeight(3);
    track_->setAttribute(Qt::WA_StyledBackground);
    track_->setStyleSheet(QStringLiteral("background-color: rgb(204, 204, 204); border-radius: 1px;"));
    containerLayout->addWidget(track_);
    clip_ = new QWidget(track_);
    clip_->setGeometry(0, 0, 0, 3);
    bar_ = new QWidget(clip_);
    bar_->setAttribute(Qt::WA_StyledBackground);
    bar_->setStyleSheet(QStringLiteral("background-color: rgb(0, 128, 255); border-radius: 1px;"));
    track_->installEventFilter(this);
}

bool MVProgressAlert::eventFilter(QObject* watched, QEvent* event) {
    if (watched == track_ && event->type() == QEvent::Resize) layoutBar();
    return QDialog::eventFilter(watched, event);
}

void MVProgressAlert::setProgress(double fraction) {
    if (!track_) return;
    fraction_ = fraction;
    layoutBar();
}

void MVProgressAlert::layoutBar() {
    // The bar fills the track; the clip shows the completed fraction of it.
    // The fraction is not clamped: the clip widget clips to the track anyway.
    const int width = track_->width();
    const int height = track_->height();
    bar_->setGeometry(0, 0, width, height);
    clip_->setGeometry(0, 0, static_cast<int>(std::lround(fraction_ * width)), height);
}

QString MVProgressAlert::title() const { return titleLabel_->text(); }
QString MVProgressAlert::message() const { return messageLabel_->text(); }
QString MVProgressAlert::buttonTitle() const { return button_ ? button_->text() : QString(); }

void MVProgressAlert::transition(bool animated, std::function<void()> finish, std::function<void()> completion) {
    // A transition cut short by this one still lets its caller go on.
    if (completion_) MainQueue::shared().async(std::move(completion_));
    completion_ = std::move(completion);
    std::weak_ptr<int> alive = alive_;
    auto end = [this, alive, finish = std::move(finish)] {
        if (alive.expired()) return;
        transitionTimer_.reset();
        finish();
        // The completion may start a new alert or dismiss this one.
        if (auto completion = std::exchange(completion_, nullptr)) completion();
    };
    if (animated) {
        transitionTimer_ = MainTimer::scheduledTimer(transitionDuration, std::move(end));
    } else if (state_ == State::Presenting) {
        endWhenOnScreen(std::move(end), presentationTurns);
    } else {
        MainQueue::shared().async(std::move(end));
    }
}

void MVProgressAlert::endWhenOnScreen(std::function<void()> end, int turnsLeft) {
    std::weak_ptr<int> alive = alive_;
    MainQueue::shared().async([this, alive, end = std::move(end), turnsLeft]() mutable {
        // A dismissal begun meanwhile has run the caller's completion already.
        if (alive.expired() || state_ != State::Presenting) return;
        const QWindow* window = windowHandle();
        const bool exposed = isVisible() && window && window->isExposed();
        if (!exposed && turnsLeft > 0) return endWhenOnScreen(std::move(end), turnsLeft - 1);
        // Drawn and shown now, before the work blocks the event loop.
        if (exposed) repaint();
        end();
    });
}

void MVProgressAlert::present(bool animated, std::function<void()> completion) {
    if (state_ != State::Built) return;
    state_ = State::Presenting;
    show();
    raise();
    transition(animated, [this] { state_ = State::Presented; }, std::move(completion));
}

void MVProgressAlert::dismiss(bool animated, std::function<void()> completion) {
    if (state_ == State::Dismissing || state_ == State::Dismissed) return;
    state_ = State::Dismissing;
    if (!animated) hide();
    // The completion may start a new alert; this one goes afterwards.
    transition(
        animated,
        [this] {
            state_ = State::Dismissed;
            hide();
            deleteLater();
        },
        std::move(completion));
}

void MVProgressAlert::moveOver(QWidget* window) {
    if (!window || parentWidget() == window) return;
    const bool shown = isVisible();
    setParent(window, windowFlags());
    if (shown) {
        show();
        raise();
    }
}

void MVProgressAlert::reject() {
    // Escape: the same as the button; an alert without one stays until hidden.
    if (button_ && state_ == State::Presented) button_->click();
}

void MVProgressAlert::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}
