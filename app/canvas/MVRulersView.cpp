/*
 * Turns one drag into one guideline. The press fetches the target and turns snapping to guidelines
 * off; moves create the guideline on first reaching the canvas view and then shift it; touchEnded
 * keeps or deletes it and turns snapping on again. The target fetched at the press serves the
 * whole drag. Mouse events arrive at this widget, so positions go through global coordinates into
 * the canvas view's. Direction 1 is a horizontal guideline placed by y, direction 2 a vertical one
 * placed by x.
 */
#include "app/canvas/MVRulersView.h"

#include "app/canvas/MVRulerView.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivGuideline.h"
#include "engine/document/KivGuidelines.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivRequests.h"

#include <QMouseEvent>

MVRulersView::MVRulersView(QString orientation, QWidget* parent) : QWidget(parent), orientation_(std::move(orientation)) {
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(orientation_ + QStringLiteral("RulersView"));
}

// Without a view the size is invalid, -1 by -1, so the hit tests below fail.
QSize MVRulersView::viewSize() const {
    return target_ && target_->view ? target_->view->size() : QSize();
}

std::optional<CGPoint> MVRulersView::screenPoint(const QPointF& globalPosition) const {
    if (!target_ || !target_->view) return std::nullopt;
    const QPointF local = target_->view->mapFromGlobal(globalPosition);
    return CGPoint{local.x(), local.y()};
}

bool MVRulersView::mouseOverCanvasView(CGPoint screen) const {
    const QSize size = viewSize();
    return screen.x >= 0 && screen.y >= 0 && screen.x < size.width() && screen.y < size.height();
}

bool MVRulersView::mouseOverRulerViewBottomToTop(CGPoint screen) const {
    return screen.y > MVRulerView::Thickness && screen.y < viewSize().height();
}

bool MVRulersView::mouseOverRulerViewLeftToRight(CGPoint screen) const {
    return screen.x > MVRulerView::Thickness && screen.x < viewSize().width();
}

// Only the axis the guideline moves along counts: a vertical one with the pointer at x = 300 in a
// wider view stays even when y is above the view. The first 18 points, the ruler's thickness, do
// not count as canvas.
bool MVRulersView::mouseOnCanvas(CGPoint screen) const {
    if (!addedGuideline_) return false;
    if (addedGuideline_->direction() == 2) return mouseOverRulerViewLeftToRight(screen);
    return addedGuideline_->direction() == 1 && mouseOverRulerViewBottomToTop(screen);
}

void MVRulersView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    target_ = targetSource_ ? targetSource_() : std::nullopt;
    addedGuideline_.reset();
    // Set even without a target: moves and the release are then still taken, but change nothing.
    dragging_ = true;
    lastGlobal_ = event->globalPosition();
    // The new guideline must not snap to itself or to the others while it moves.
    if (target_ && target_->image) target_->image->disableSnappingToGuidelines();
    event->accept();
}

void MVRulersView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    lastGlobal_ = event->globalPosition();
    const std::optional<CGPoint> screen = screenPoint(event->globalPosition());
    // screenPoint is empty without a target, so testing it first guards the uses of target_.
    if (!screen || !target_->image || !target_->canvas) return;
    const std::shared_ptr<KivGuidelines>& guidelines = target_->image->guidelines();
    if (!guidelines) return;
    const CGPoint location = target_->canvas->convertPointToDocumentSpace(*screen);
    if (addedGuideline_) {
        // The whole point is snapped, but only the coordinate that places the guideline is used.
        const CGPoint snapped = guidelines->snappedLocation(location);
        addedGuideline_->setLocation(addedGuideline_->direction() == 1 ? snapped.y : snapped.x);
        target_->canvas->fullRefreshSynchronously();
    } else if (mouseOverCanvasView(*screen)) {
        std::vector<std::shared_ptr<KivContentMerger>> others;
        for (const auto& merger : target_->image->visibleLayersToSnap())
            if (auto content = std::dynamic_pointer_cast<KivContentMerger>(merger)) others.push_back(std::move(content));
        guidelines->configureDynamicBeforeMovingMergers({}, others);
        // Editing starts before the guideline is added, so that endEditing or cancelEditing in
        // touchEnded covers the addition too.
        guidelines->startEditing();
        addedGuideline_ = topRuler() ? guidelines->addGuidelineAtLocation(location.y, 1, false)
                                     : guidelines->addGuidelineAtLocation(location.x, 2, false);
        target_->canvas->fullRefreshSynchronously();
    }
    updateInfo(screen);
    event->accept();
}

void MVRulersView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    touchEnded(event->globalPosition());
    event->accept();
}

void MVRulersView::hideEvent(QHideEvent* event) {
    // A hide event has no position, so the last known one decides whether the guideline stays.
    if (dragging_) touchEnded(lastGlobal_);
    QWidget::hideEvent(event);
}

void MVRulersView::touchEnded(const QPointF& globalPosition) {
    dragging_ = false;
    if (!target_) return;
    if (target_->image) target_->image->enableSnappingToGuidelines();
    const std::optional<CGPoint> screen = screenPoint(globalPosition);
    const std::shared_ptr<KivGuidelines> guidelines = target_->image ? target_->image->guidelines() : nullptr;
    if (addedGuideline_ && guidelines) {
        guidelines->resetDynamic();
        if (screen && mouseOnCanvas(*screen)) {
            guidelines->endEditing();
        } else {
            guidelines->deleteGuideline(addedGuideline_);
            guidelines->cancelEditing();
            if (target_->canvas) target_->canvas->fullRefreshSynchronously();
        }
    }
    // Dropping the guideline before updateInfo makes that call hide the info bar. target_ goes
    // last because screenPoint and the hit tests read it.
    addedGuideline_.reset();
    updateInfo(screen);
    target_.reset();
}

void MVRulersView::updateInfo(std::optional<CGPoint> screen) const {
    if (addedGuideline_ && screen && mouseOnCanvas(*screen)) {
        const QString format = addedGuideline_->direction() == 1 ? QStringLiteral("Y:%1") : QStringLiteral("X:%1");
        KivRequestShowInfoBar(format.arg(addedGuideline_->location(), 0, 'f', 2), false);
    } else {
        KivRequestHideInfoBar();
    }
}
