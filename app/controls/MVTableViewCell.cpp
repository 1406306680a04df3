/*
 * Draws and lays out a table row and turns a press and release on it into a call of the tap
 * handler. Changes of size, of accessory and of built-in labels pass through layoutCell(), which
 * divides the row between content and accessory and then calls layoutContent(), the step that
 * subclasses replace. The accessory and the interaction flag exist twice, as applied now and as
 * remembered for enabling, so that disabling the cell loses neither.
 */
#include "app/controls/MVTableViewCell.h"

#include "app/controls/MVControlStyle.h"
#include "app/controls/MVWidgetBindingView.h"
#include "platform/MainQueue.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>

namespace {

constexpr int AccessoryWidth = 32;
constexpr int SeparatorInset = 16;
constexpr int ProgressSide = 20;
constexpr int ProgressRightMargin = 18;

QString accessoryText(MVTableViewCell::Accessory accessory) {
    switch (accessory) {
    case MVTableViewCell::Accessory::DisclosureIndicator: return QStringLiteral("\u203A");
    case MVTableViewCell::Accessory::Checkmark: return QStringLiteral("\u2713");
    case MVTableViewCell::Accessory::None: break;
    }
    return {};
}

}  // namespace

MVTableViewCell::MVTableViewCell(QWidget* parent) : QWidget(parent) {
    contentView_ = new QWidget(this);
    contentOpacity_ = new QGraphicsOpacityEffect(contentView_);
    contentOpacity_->setOpacity(1.0);
    contentView_->setGraphicsEffect(contentOpacity_);
    accessoryView_ = new QLabel(this);
    accessoryView_->setAlignment(Qt::AlignCenter);
    accessoryView_->setFont(MVControlStyle::semiboldFont(20));
    accessoryView_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 178);"));
    accessoryView_->hide();
    progressIndicator_ = new QProgressBar(this);
    // An empty range makes QProgressBar show a busy animation instead of a percentage.
    progressIndicator_->setRange(0, 0);
    progressIndicator_->setTextVisible(false);
    // Lets clicks on the indicator reach the row beneath it.
    progressIndicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    progressIndicator_->hide();
    setAttribute(Qt::WA_StyledBackground, false);
    // During construction this call resolves to the base cellHeight(), 44, so a subclass with
    // another height must resize itself.
    resize(320, static_cast<int>(cellHeight()));
}

MVTableViewCell::~MVTableViewCell() = default;

// Goes through the apply methods, not the public setters, because those would overwrite the
// remembered values with the disabled ones.
void MVTableViewCell::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) {
        contentOpacity_->setOpacity(1.0);
        applyAccessory(accessoryAfterEnabling_);
        applyUserInteraction(interactionAfterEnabling_);
    } else {
        // The remembered accessory and flag stay what they were.
        contentOpacity_->setOpacity(0.3);
        applyAccessory(Accessory::None);
        applyUserInteraction(false);
    }
}

void MVTableViewCell::setAccessoryType(Accessory accessory) {
    accessoryAfterEnabling_ = accessory;
    applyAccessory(accessory);
}

void MVTableViewCell::setUserInteractionEnabled(bool enabled) {
    interactionAfterEnabling_ = enabled;
    applyUserInteraction(enabled);
}

void MVTableViewCell::applyAccessory(Accessory accessory) {
    accessory_ = accessory;
    accessoryView_->setText(accessoryText(accessory));
    accessoryView_->setVisible(accessory != Accessory::None);
    // Showing or hiding the accessory changes the width left for the content, even though the
    // row's own size stays the same.
    layoutCell();
}

void MVTableViewCell::applyUserInteraction(bool enabled) {
    userInteractionEnabled_ = enabled;
    // Disabling the content view disables the controls inside it too, while the row widget itself
    // still receives presses.
    contentView_->setEnabled(enabled);
}

QLabel* MVTableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = new QLabel(contentView_);
        // Styles whichever built-in labels exist, so it must come after the label is created.
        resetFont();
        layoutCell();
    }
    return textLabel_;
}

QLabel* MVTableViewCell::detailTextLabel() {
    if (!detailTextLabel_) {
        // Makes sure the title label exists as well, so a row with a value label has both for the
        // layout.
        textLabel();
        detailTextLabel_ = new QLabel(contentView_);
        detailTextLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        resetFont();
        layoutCell();
    }
    return detailTextLabel_;
}

void MVTableViewCell::resetFont() {
    const QFont font = MVControlStyle::lightFont(14);
    if (textLabel_) {
        textLabel_->setFont(font);
        QPalette palette = textLabel_->palette();
        palette.setColor(QPalette::WindowText, MVControlStyle::white(0.7));
        textLabel_->setPalette(palette);
    }
    if (detailTextLabel_) {
        detailTextLabel_->setFont(font);
        QPalette palette = detailTextLabel_->palette();
        palette.setColor(QPalette::WindowText, MVControlStyle::white(0.9));
        detailTextLabel_->setPalette(palette);
    }
}

void MVTableViewCell::showProgressIndicatorWithCompletion(std::function<void()> completion) {
    progressIndicator_->show();
    progressIndicator_->raise();
    if (!completion) return;
    // Queued instead of called directly, so that control returns to the event loop first and the
    // indicator can be painted. The weak pointer expires with the cell, and the completion is then
    // dropped.
    MainQueue::shared().async([alive = std::weak_ptr<int>(alive_), completion = std::move(completion)] {
        if (!alive.expired()) completion();
    });
}

void MVTableViewCell::hideProgressIndicator() { progressIndicator_->hide(); }

std::vector<KivBindingView*> MVTableViewCell::subviews() const {
    return MVWidgetBindingView::subviewsOf(contentView_, wrappers_);
}

void MVTableViewCell::layoutContent(const QSize& size) {
    // With both labels in a content width of 320, a third is 106 and the value label starts at 320
    // - 106 - 8 = 206, ending 8 short of the right edge. Without a value label the title runs to
    // the edge.
    const int third = size.width() / 3;
    if (textLabel_) textLabel_->setGeometry(SeparatorInset, 0, size.width() - SeparatorInset - (detailTextLabel_ ? third : 0), size.height());
    if (detailTextLabel_) detailTextLabel_->setGeometry(size.width() - third - 8, 0, third, size.height());
}

// A 320 by 44 row with a check mark leaves 288 for the content, and the indicator sits at x = 282,
// y = 12. The indicator takes no width from the content, so it may cover the end of it.
// layoutContent() is called explicitly because labels can change while the content size does not.
void MVTableViewCell::layoutCell() {
    const int accessoryWidth = accessory_ == Accessory::None ? 0 : AccessoryWidth;
    const QSize content(std::max(0, width() - accessoryWidth), height());
    contentView_->setGeometry(QRect(QPoint(0, 0), content));
    accessoryView_->setGeometry(width() - AccessoryWidth, 0, AccessoryWidth, height());
    progressIndicator_->setGeometry(width() - ProgressRightMargin - ProgressSide,
                                    qRound((height() - ProgressSide) * 0.5), ProgressSide, ProgressSide);
    layoutContent(content);
}

void MVTableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCell();
}

void MVTableViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A disabled cell still records presses but does not draw them.
    const bool highlighted = pressed_ && selectionHighlight_ && enabled_;
    painter.fillRect(rect(), highlighted ? MVControlStyle::white(0.5) : MVControlStyle::white(0.35));
    painter.fillRect(QRect(SeparatorInset, height() - 1, width() - SeparatorInset, 1), MVControlStyle::white(0.25));
}

void MVTableViewCell::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
    // Accepting the press keeps it from the parent widget and makes this row the receiver of the
    // matching release.
    event->accept();
}

void MVTableViewCell::mouseReleaseEvent(QMouseEvent* event) {
    // A release counts only after a left press that this row took itself.
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    event->accept();
    // Releasing outside the row cancels the tap; the pressed state has already been cleared and
    // repainted by then.
    if (rect().contains(event->position().toPoint()) && tapHandler_) {
        // The handler may rebuild the table around this cell.
        const auto handler = tapHandler_;
        handler();
    }
}
