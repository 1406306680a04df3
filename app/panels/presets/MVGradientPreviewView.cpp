/*
 * Shows a gradient as a wide strip and serves as the source for dragging it. A new gradient, a
 * resize and a change notification all lead to updateGradientPreview, which renders the gradient
 * into the cached image_; painting just stretches that cache over the checkers. Whatever alters
 * the look of the gradient must therefore refresh the cache, as a plain repaint would show the old
 * ramp. The drag methods share one test, so the dragged picture and the dragged item are available
 * at the same points.
 */
#include "app/panels/presets/MVGradientPreviewView.h"

#include "app/panels/presets/MVSaveHintLabel.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "foundation/UIColorAdditions.h"
#include "foundation/UIColorInterface.h"
#include "platform/NotificationCenter.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>

MVGradientPreviewView::MVGradientPreviewView(QWidget* parent) : QWidget(parent) {
    nameLabel_ = new QLabel(this);
    nameLabel_->setObjectName(QStringLiteral("gradientNameLabel"));
    nameLabel_->setAlignment(Qt::AlignCenter);
    // Presses on the name pass through to the view, so a drag can start there too.
    nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    nameLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    QFont nameFont = nameLabel_->font();
    nameFont.setBold(true);
    nameFont.setPointSize(12);
    nameLabel_->setFont(nameFont);
    // Keeps the white name readable over light colours; the label takes ownership of the effect.
    auto* shadow = new QGraphicsDropShadowEffect(nameLabel_);
    shadow->setOffset(0, 0);
    shadow->setBlurRadius(2);
    shadow->setColor(Qt::black);
    nameLabel_->setGraphicsEffect(shadow);
    nameLabel_->hide();
    infoLabel_ = new MVSaveHintLabel(this);
    // The callback captures this and is registered for preset changes in general;
    // presetItemChanged sorts out which ones matter.
    NotificationCenter::defaultCenter()->addObserver(
        this, KivPresetItem::DidChangeNotification, nullptr,
        [this](const Notification& notification) { presetItemChanged(notification); });
}

MVGradientPreviewView::~MVGradientPreviewView() {
    // Needed because a later notification would otherwise call into a destroyed view.
    NotificationCenter::defaultCenter()->removeObserver(this);
}

void MVGradientPreviewView::setGradient(const std::shared_ptr<KivGradientPresetItem>& gradient) {
    gradient_ = gradient;
    updateGradientPreview();
}

void MVGradientPreviewView::setShowLabel(bool show) {
    showLabel_ = show;
    updateNameLabel();
}

void MVGradientPreviewView::updateGradientPreview() {
    // One row is enough because the colours run horizontally: a view 400 wide and 50 high asks for
    // 400 x 1, and paintEvent stretches it down. With no gradient or no width the image is empty
    // and only the checkers are painted.
    image_ = gradient_ && width() > 0 ? gradient_->imageWithSize(CGSizeMake(width(), 1), false, std::nullopt) : QImage();
    updateNameLabel();
    update();
}

void MVGradientPreviewView::updateNameLabel() {
    nameLabel_->setVisible(showLabel_ && gradient_);
    // The name is read anew at each update, so a renamed gradient shows its new name after its
    // change report.
    nameLabel_->setText(showLabel_ && gradient_ ? gradient_->name() : QString());
}

void MVGradientPreviewView::presetItemChanged(const Notification& notification) {
    const auto item =
        notification.object().toMap().value(QStringLiteral("presetItem")).value<std::shared_ptr<KivPresetItem>>();
    if (!gradient_ || !item) return;
    // The item is not compared with the shown gradient: a report about another gradient also
    // renders the row again.
    if (std::dynamic_pointer_cast<KivGradientPresetItem>(item)) {
        updateGradientPreview();
    } else if (std::dynamic_pointer_cast<KivColorPresetItem>(item) && gradient_->hasColorStopForColorItem(*item)) {
        // The gradient may hear of its colour after the preview: its ramp is stale either way.
        gradient_->invalidate();
        updateGradientPreview();
    }
}

void MVGradientPreviewView::updateGradientPreviewLayout() {
    // At a height of 50 the name takes y = 30 to 49 and the hint y = 0 to 29, so they meet without
    // overlapping; a lower view would make them overlap.
    nameLabel_->setGeometry(0, height() - 20, width(), 20);
    infoLabel_->setGeometry(0, 0, width(), 30);
}

void MVGradientPreviewView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateGradientPreviewLayout();
    // The image is as wide as the view, so a new width needs a new rendering and not just a
    // repaint.
    updateGradientPreview();
}

void MVGradientPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), morvessanLightCheckersPattern());
    if (!image_.isNull()) painter.drawImage(QRectF(rect()), image_);
}

// --- The hint --------------------------------------------------------------------------------

void MVGradientPreviewView::showInfo() {
    // Places the hint by the current size before it appears.
    updateGradientPreviewLayout();
    infoLabel_->showFor(HintDuration);
}

void MVGradientPreviewView::hideInfoAnimated() { infoLabel_->hide(); }

void MVGradientPreviewView::hideInfo() {
    infoLabel_->dismiss();
}

// --- Dragging --------------------------------------------------------------------------------

bool MVGradientPreviewView::canDragAtPoint(QPoint point) { return gradient_ && rect().contains(point); }

QWidget* MVGradientPreviewView::representationViewAtPoint(QPoint point) {
    // The caller must handle null, returned outside the view or without a gradient.
    if (!canDragAtPoint(point)) return nullptr;
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("gradientDragRepresentation"));
    // A grab at (100, 40) gives x = 75 and y = -5, so the picture is centred on the pointer and
    // reaches 5 pixels below it. It has no parent, so no widget here deletes it.
    view->setGeometry(point.x() - 25, point.y() - 45, 50, 50);
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setBrush(QPalette::Window, morvessanLightCheckersPattern());
    view->setPalette(palette);
    // The name in the selector keeps the border off the thumbnail label, which is a QWidget as
    // well.
    view->setStyleSheet(QStringLiteral("QWidget#gradientDragRepresentation { border: 1px solid white; }"));
    auto* thumbnail = new QLabel(view);
    thumbnail->setGeometry(0, 0, 50, 50);
    thumbnail->setPixmap(QPixmap::fromImage(gradient_->thumbnailWithSize(CGSizeMake(50, 50))));
    return view;
}

std::shared_ptr<KivPresetItem> MVGradientPreviewView::dataItemAtPoint(QPoint point) {
    // Hands out the edited gradient itself, not a copy.
    return canDragAtPoint(point) ? gradient_ : nullptr;
}
