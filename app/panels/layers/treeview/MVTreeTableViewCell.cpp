/*
 * Lays out a row's buttons, image and title, and paints its background and border itself. The drop
 * line is a child widget outside the layout, so it is placed by hand when shown and again on
 * resize. Button clicks are passed to the delegate together with the cell, and without a delegate
 * they do nothing.
 */
#include "app/panels/layers/treeview/MVTreeTableViewCell.h"

#include "app/panels/layers/treeview/MVTreeTableViewCellDelegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

const QColor CellBackground(59, 60, 64);

}  // namespace

MVTreeTableViewCell::MVTreeTableViewCell(QWidget* parent) : QWidget(parent) {
    // Tells Qt not to clear the widget before painting, so paintEvent has to fill the whole
    // rectangle or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    expandButton_ = new QToolButton(this);
    expandButton_->setAutoRaise(true);
    previewImage_ = new QLabel(this);
    titleLabel_ = new QLineEdit(this);
    titleLabel_->setFrame(false);
    infoButton_ = new QToolButton(this);
    infoButton_->setText(QStringLiteral("i"));
    infoButton_->setAutoRaise(true);
    layout->addWidget(expandButton_);
    layout->addWidget(previewImage_);
    layout->addWidget(titleLabel_, 1);
    layout->addWidget(infoButton_);
    // Not added to the layout: it lies over the other widgets and must not push them aside.
    lineView_ = new QWidget(this);
    lineView_->setAutoFillBackground(true);
    lineView_->hide();
    connect(expandButton_, &QToolButton::clicked, this, [this] { collapseButtonAction(); });
    connect(infoButton_, &QToolButton::clicked, this, [this] { infobuttonAction(); });
}

int MVTreeTableViewCell::leftMargin() const { return layout()->contentsMargins().left(); }

void MVTreeTableViewCell::initCellWithTitle(const QString& title, std::int64_t, std::int64_t level, bool expanded) {
    expandButton_->show();
    lineView_->hide();
    previewImage_->show();
    titleLabel_->setText(title);
    const QMargins margins = layout()->contentsMargins();
    // Only the left margin follows the level: level 2 gives 40 pixels, level 0 none. A level of
    // -1, the root's, would give a negative margin, so pass levels of real rows.
    layout()->setContentsMargins(static_cast<int>(level) * IndentPerLevel, margins.top(), margins.right(), margins.bottom());
    expandButton_->setText(expanded ? QStringLiteral("v") : QStringLiteral(">"));
}

void MVTreeTableViewCell::visibleActiveLine(bool visible, const QColor& color, bool onTop) {
    if (!visible) {
        lineView_->hide();
        return;
    }
    // Kept so that resizeEvent can put the line back on the same edge.
    lineOnTop_ = onTop;
    QPalette colours = lineView_->palette();
    colours.setColor(QPalette::Window, color);
    lineView_->setPalette(colours);
    placeLine();
    lineView_->show();
    // The line overlaps its siblings and would be hidden by them if it were not on top.
    lineView_->raise();
}

void MVTreeTableViewCell::placeLine() {
    // In a cell 50 pixels high the bottom line starts at 45 and covers the last 5.
    lineView_->setGeometry(0, lineOnTop_ ? 0 : height() - ActiveLineHeight, width(), ActiveLineHeight);
}

void MVTreeTableViewCell::clearCell() {
    lineView_->hide();
    drawBorder(false);
}

void MVTreeTableViewCell::drawBorder(bool border) {
    border_ = border;
    update();
}

void MVTreeTableViewCell::collapseButtonAction() {
    if (delegate_) delegate_->expandCellButtonTapped(*this);
}

void MVTreeTableViewCell::infobuttonAction() {
    if (delegate_) delegate_->infoCellTapped(*this);
}

void MVTreeTableViewCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), CellBackground);
    if (border_) {
        painter.setPen(QPen(Qt::blue, BorderWidth));
        painter.setBrush(Qt::NoBrush);
        // The pen straddles the outline: inset by half its width so all of it is inside.
        painter.drawRect(QRectF(rect()).adjusted(BorderWidth / 2.0, BorderWidth / 2.0, -BorderWidth / 2.0, -BorderWidth / 2.0));
    }
}

void MVTreeTableViewCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeLine();
}
