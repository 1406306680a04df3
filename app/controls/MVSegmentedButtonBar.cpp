/*
 * Keeps a row of checkable buttons in step with one selected index. The button vector, the layout
 * and the group ids share one order, so a position serves for all three. A user's click arrives
 * through the group and updates the index before valueChanged() runs; the event filter then
 * reports the end of the press to touchesEnded().
 */
#include "app/controls/MVSegmentedButtonBar.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

MVSegmentedButtonBar::MVSegmentedButtonBar(QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    QObject::connect(group_, &QButtonGroup::idClicked, this, [this](int id) { segmentClicked(id); });
}

void MVSegmentedButtonBar::insertSegmentWithTitle(const QString& title, int index) {
    index = std::clamp(index, 0, numberOfSegments());
    auto* button = new QToolButton(this);
    button->setText(title);
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    button->installEventFilter(this);
    buttons_.insert(buttons_.begin() + index, button);
    layout_->insertWidget(index, button);
    // A segment added to a shown bar shows at once.
    button->show();
    // Ids follow the positions.
    for (int i = 0; i < numberOfSegments(); ++i) {
        // Without fresh ids, a button pushed along by the insertion would still report its old
        // position when clicked.
        group_->removeButton(buttons_[i]);
        group_->addButton(buttons_[i], i);
    }
    // The selection stays with its button: with 1 selected, inserting at 0 or 1 makes it 2, while
    // inserting at 2 leaves it. An unset -1 is below any index.
    if (selected_ >= index) ++selected_;
}

void MVSegmentedButtonBar::removeAllSegments() {
    for (QToolButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    selected_ = -1;
}

QString MVSegmentedButtonBar::titleForSegmentAtIndex(int index) const {
    const QToolButton* button = segmentButton(index);
    return button ? button->text() : QString();
}

QToolButton* MVSegmentedButtonBar::segmentButton(int index) const {
    return index >= 0 && index < numberOfSegments() ? buttons_[index] : nullptr;
}

void MVSegmentedButtonBar::setSelectedSegmentIndex(int index) {
    if (index < 0 || index >= numberOfSegments()) {
        // An exclusive group keeps one button checked: let go of it for a moment.
        group_->setExclusive(false);
        for (QToolButton* button : buttons_) button->setChecked(false);
        group_->setExclusive(true);
        selected_ = -1;
        return;
    }
    // setChecked() does not emit idClicked, so this does not reach valueChanged().
    buttons_[index]->setChecked(true);
    selected_ = index;
}

void MVSegmentedButtonBar::segmentClicked(int index) {
    // A click on the segment already selected still arrives here but is no change.
    if (index == selected_) return;
    selected_ = index;
    valueChanged();
}

bool MVSegmentedButtonBar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || forwardingRelease_ || event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // The button handles the release first (a click selects), then the bar hears how the press ended.
    const int before = selected_;
    const QPoint at = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    const QPointer<MVSegmentedButtonBar> self(this);
    // sendEvent() passes through this filter again; the flag lets that second pass reach the
    // button instead of recursing.
    forwardingRelease_ = true;
    QCoreApplication::sendEvent(button, event);
    // A handler run by the click may have deleted the bar, so no member may be touched then.
    if (!self) return true;
    forwardingRelease_ = false;
    touchesEnded(before, rect().contains(at));
    return true;
}
