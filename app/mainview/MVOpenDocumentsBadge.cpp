/*
 * Keeps a number badge on one item of a menu bar, its value read from a counter callback. Notices
 * of a document becoming active, resigning or closing don't count at once: they queue a single
 * recount for the next turn of the event loop. The recount sets the value, then sizes and places
 * the badge. Resize, layout and show events of the bar only place it again, with the value
 * unchanged.
 */
#include "app/mainview/MVOpenDocumentsBadge.h"

#include "app/controls/MVNumberBadgeView.h"
#include "app/documents/MVDocument.h"
#include "app/shell/MVDocumentInterface.h"

#include "platform/NotificationCenter.h"

#include <QEvent>
#include <QMenuBar>

#include <algorithm>
#include <cmath>

namespace {

// The badge's height; its width grows with the number.
constexpr int BadgeHeight = 18;

}  // namespace

MVOpenDocumentsBadge::MVOpenDocumentsBadge(QMenuBar* bar, QAction* documentsItem, Counter counter)
    : QObject(bar), bar_(bar), item_(documentsItem), counter_(std::move(counter)) {
    if (!bar_) return;
    badge_ = new MVNumberBadgeView(bar_);
    badge_->setObjectName(QStringLiteral("numberActiveDocumentsBadgeView"));
    bar_->installEventFilter(this);
    const std::weak_ptr<const void> alive = alive_;
    for (const QString& name : {MVDocumentInterface::DidBecomeActiveNotification,
                                MVDocumentInterface::WillResignActiveNotification, MVDocument::DidCloseNotification})
        NotificationCenter::defaultCenter()->addObserver(
            this, name, nullptr, [this](const Notification& n) { countLater(n); }, alive);
    // Gives the first value without waiting for a notice.
    update();
}

MVOpenDocumentsBadge::~MVOpenDocumentsBadge() {
    NotificationCenter::defaultCenter()->removeObserver(this);
}

MVNumberBadgeView* MVOpenDocumentsBadge::view() const { return badge_; }

void MVOpenDocumentsBadge::countLater(const Notification&) {
    // A closing document leaves the list after its notices: count once the
    // controller is done with it.
    if (countQueued_) return;
    countQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before counting, so a notice arriving during the count queues another one.
            countQueued_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void MVOpenDocumentsBadge::update() {
    if (!badge_) return;
    // The value goes in before placing, since the width is taken from the badge's shape.
    badge_->setValue(counter_ ? counter_() : 0);
    place();
}

void MVOpenDocumentsBadge::place() {
    if (!badge_ || !bar_ || !item_) return;
    const QRect cell = bar_->actionGeometry(item_);
    // An item with no area in the bar leaves the badge where it was.
    if (!cell.isValid()) return;
    // A shape 20.3 wide gives 21 + 2 = 23; narrow ones stay at least 18, as wide as high.
    const int width = std::max(BadgeHeight, static_cast<int>(std::ceil(badge_->shapeRect().width())) + 2);
    badge_->resize(width, BadgeHeight);
    // Over the item's top-right corner, inside the bar.
    const int x = std::min(cell.right() + 1 - width + 1, bar_->width() - width);
    badge_->move(x, std::max(0, cell.top() - 2));
    badge_->raise();
}

bool MVOpenDocumentsBadge::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
                            event->type() == QEvent::Show))
        place();
    return QObject::eventFilter(watched, event);
}
