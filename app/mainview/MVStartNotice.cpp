/*
 * Shows and refreshes a message label on the window while a start drags on. The constructor stamps
 * the clock, each preparing() measures against that stamp, and finish(), which the destructor also
 * runs, removes the label.
 */
#include "app/mainview/MVStartNotice.h"

#include "platform/MediaClock.h"

#include <QLabel>
#include <QWidget>

MVStartNotice::MVStartNotice(QWidget* window, Clock clock)
    : window_(window), clock_(clock ? std::move(clock) : Clock([] { return MediaClock::now(); })) {
    started_ = clock_();
}

MVStartNotice::~MVStartNotice() { finish(); }

void MVStartNotice::preparing(const QString& what) {
    if (!window_ || clock_() - started_ < delay) return;
    if (!label_) {
        label_ = new QLabel(window_);
        label_->setObjectName(QStringLiteral("startNotice"));
        label_->setAlignment(Qt::AlignCenter);
        label_->setStyleSheet(QStringLiteral("QLabel { background: rgba(40, 40, 40, 230); color: white; "
                                             "font-size: 15px; padding: 14px; border-radius: 6px; }"));
    }
    label_->setText(what);
    label_->adjustSize();
    // At least 360 wide: in a window 1000 wide, a text needing 200 gets 360 and starts at x = 320.
    const QSize size(std::max(label_->width(), 360), label_->height());
    // Along the top, over the bars rather than the picture's view.
    label_->setGeometry(QRect(QPoint((window_->width() - size.width()) / 2, 28), size));
    label_->show();
    label_->raise();
    // Painted now: the start goes on without returning to the event loop.
    label_->repaint();
}

void MVStartNotice::finish() {
    if (label_) {
        // Hidden at once, since the deletion waits for the event loop; clearing the pointer below
        // lets finish() run again without effect.
        label_->hide();
        label_->deleteLater();
        if (window_) window_->update();
    }
    label_ = nullptr;
}

bool MVStartNotice::isShown() const { return label_ && label_->isVisible(); }

QString MVStartNotice::text() const { return label_ ? label_->text() : QString(); }
