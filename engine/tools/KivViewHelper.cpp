/*
 * Owns one view for the helper's whole life, adds it to or takes it off the overlay, and puts
 * redraws after a location change off to the main queue.
 */
#include "engine/tools/KivViewHelper.h"

#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivHelperView.h"

#include "platform/MainQueue.h"

KivViewHelper::KivViewHelper() : view_(std::make_shared<KivHelperView>()) {}

KivViewHelper::~KivViewHelper() { view_->removeFromSuperview(); }

void KivViewHelper::show() {
    if (const auto layer = overlay()) layer->addView(view_);
}

void KivViewHelper::hide() { view_->removeFromSuperview(); }

void KivViewHelper::cleanup() {
    KivHelper::cleanup();
    hide();
}

void KivViewHelper::alphaShow() { view_->setAlpha(1.0); }

void KivViewHelper::alphaHide() { view_->setAlpha(0.0); }

void KivViewHelper::drawDelayed() {
    // shared_from_this needs the helper to be owned by a shared_ptr already, so this cannot run
    // from a constructor.
    auto self = shared_from_this();
    MainQueue::shared().async([self]() { self->draw(); });
}

void KivViewHelper::updateLocations() {
    KivHelper::updateLocations();
    drawDelayed();
}
