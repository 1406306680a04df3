/*
 * Paints a colour patch through the widget's palette and tells a click on it from a drag. A press
 * only notes its place; a move far enough from there starts the drag and makes the floating
 * square; the release ends either in a delegate call or in the drop handler. The hint label is
 * placed in the coordinates of its own parent, so it is laid out again when the preview moves or
 * changes size.
 */
#include "app/panels/presets/MVColorPreviewView.h"

#include "app/panels/presets/MVColorPreviewDelegate.h"
#include "app/panels/presets/MVSaveHintLabel.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivPresetItem.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

MVColorPreviewView::MVColorPreviewView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    // As a child of the preview's parent the label can be wider than the preview. The choice is
    // made once, here, and layoutInfo goes by the label's actual parent.
    infoLabel_ = new MVSaveHintLabel(parentWidget() ? parentWidget() : this);
    // The callback holds a bare this, so the destructor has to remove the observer.
    NotificationCenter::defaultCenter()->addObserver(this, KivPresetItem::DidChangeNotification, nullptr,
                                                     [this](const Notification&) { updateColorPreview(); });
}

MVColorPreviewView::~MVColorPreviewView() {
    NotificationCenter::defaultCenter()->removeObserver(this);
    // The square is a window without a parent, so Qt does not delete it when the preview goes in
    // the middle of a drag.
    delete representation_;
}

void MVColorPreviewView::setColor(const std::shared_ptr<KivColorPresetItem>& color) {
    color_ = color;
    updateColorPreview();
}

void MVColorPreviewView::updateColorPreview() {
    QPalette palette = this->palette();
    // No colour is painted black. The floating square gets the same palette, so it follows a
    // change during a drag.
    palette.setColor(QPalette::Window, color_ ? qColorFromColor(color_->color()) : QColor(Qt::black));
    setPalette(palette);
    if (representation_) representation_->setPalette(palette);
}

void MVColorPreviewView::layoutInfo() {
    const QWidget* container = infoLabel_->parentWidget();
    if (container == this) infoLabel_->setGeometry(0, 0, width(), 30);
    else infoLabel_->setGeometry(0, y(), container->width(), 30);
}

void MVColorPreviewView::showInfo() {
    layoutInfo();
    infoLabel_->showFor(HintDuration);
}

void MVColorPreviewView::hideInfoAnimated() { infoLabel_->hide(); }

void MVColorPreviewView::hideInfo() {
    infoLabel_->dismiss();
}

void MVColorPreviewView::moveRepresentation(const QPoint& global) {
    // The square is 50 x 50: a pointer at (300, 200) puts its corner at (275, 155) and its centre
    // at (300, 180).
    if (!representation_) return;
    // Centred 20 above the pointer, where the finger does not hide it.
    representation_->move(global.x() - 25, global.y() - 45);
}

void MVColorPreviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    dragging_ = false;
    pressedAt_ = event->position().toPoint();
}

void MVColorPreviewView::mouseMoveEvent(QMouseEvent* event) {
    // Without a drop handler or a colour no drag can start, and the release counts as a click.
    if (!pressed_ || !dropHandler_ || !color_) return QWidget::mouseMoveEvent(event);
    // Tested only until the drag starts; coming back to the start afterwards does not turn it into
    // a click again.
    if (!dragging_ && (event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    if (!dragging_) {
        dragging_ = true;
        representation_ = new QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        representation_->setObjectName(QStringLiteral("colorDragRepresentation"));
        representation_->resize(50, 50);
        representation_->setAutoFillBackground(true);
        representation_->setStyleSheet(QStringLiteral("border: 1px solid white;"));
        updateColorPreview();
        representation_->show();
    }
    moveRepresentation(event->globalPosition().toPoint());
}

void MVColorPreviewView::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // A release outside the preview drops the click.
    if (!dragging_) {
        // A click: the delegate hears of it.
        if (delegate_ && rect().contains(event->position().toPoint())) delegate_->colorPreviewTouchedDown(*this);
        return;
    }
    // The drag state is cleared and the square gone before the handler runs, so the handler finds
    // the drag already over. The colour is tested again because it may have been taken away during
    // the drag.
    dragging_ = false;
    delete representation_;
    representation_ = nullptr;
    if (dropHandler_ && color_) dropHandler_(color_, event->globalPosition().toPoint());
}

void MVColorPreviewView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (infoLabel_->isVisible()) layoutInfo();
}

void MVColorPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (infoLabel_->isVisible()) layoutInfo();
}
