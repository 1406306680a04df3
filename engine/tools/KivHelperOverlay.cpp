/*
 * Keeps one overlay per canvas in a static list and, within each overlay, an ordered list of weak
 * view references whose last entry is drawn on top. A change to the list ends in a display
 * request, and a later paint call walks the live views. Entries of dead canvases are swept out by
 * the next lookup, those of dead views by the next removal.
 */
#include "engine/tools/KivHelperOverlay.h"

#include "engine/tools/KivHelperView.h"

#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <utility>

std::shared_ptr<KivHelperOverlay> KivHelperOverlay::forCanvas(const std::shared_ptr<KivCanvas>& canvas) {
    if (!canvas) return nullptr;
    static std::vector<std::pair<std::weak_ptr<KivCanvas>, std::shared_ptr<KivHelperOverlay>>> overlays;
    std::erase_if(overlays, [](const auto& entry) { return entry.first.expired(); });
    for (const auto& [owner, overlay] : overlays)
        if (owner.lock() == canvas) return overlay;
    auto overlay = std::make_shared<KivHelperOverlay>();
    overlays.emplace_back(canvas, overlay);
    return overlay;
}

void KivHelperOverlay::addView(const std::shared_ptr<KivHelperView>& view) {
    if (!view) return;
    if (const auto previous = view->superview(); previous && previous.get() != this) previous->removeView(view.get());
    // Drops the view's earlier place here, so that it is listed once and ends up on top.
    removeView(view.get());
    views_.push_back(view);
    view->setSuperview(shared_from_this());
    setNeedsDisplay();
}

void KivHelperOverlay::removeView(const KivHelperView* view) {
    const auto before = views_.size();
    // Expired entries go too, so a repaint may be asked for even when the view was not listed.
    std::erase_if(views_, [view](const auto& entry) {
        const auto live = entry.lock();
        return !live || live.get() == view;
    });
    if (views_.size() != before) setNeedsDisplay();
}

std::vector<std::shared_ptr<KivHelperView>> KivHelperOverlay::views() const {
    std::vector<std::shared_ptr<KivHelperView>> live;
    for (const auto& entry : views_)
        if (auto view = entry.lock()) live.push_back(std::move(view));
    return live;
}

void KivHelperOverlay::setNeedsDisplay() const {
    if (displayRequest_) displayRequest_();
}

void KivHelperOverlay::paint(QPainter& painter) const {
    // views() hands out strong references, so no view dies while it is being painted.
    for (const auto& view : views()) {
        if (view->alpha() <= 0.0) continue;
        const CGRect frame = view->frame();
        painter.save();
        painter.setOpacity(view->alpha());
        painter.translate(frame.origin.x, frame.origin.y);
        painter.setClipRect(QRectF(0, 0, frame.size.width, frame.size.height));
        view->drawRect(painter);
        painter.restore();
    }
}
