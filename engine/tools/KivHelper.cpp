/*
 * Ties a helper to the canvas transform notifications from construction to cleanup, each one
 * leading to updateLocations, and finds the overlay through the weakly held document.
 */
#include "engine/tools/KivHelper.h"

#include "engine/tools/KivHelperOverlay.h"
#include "engine/tools/KivToolDocument.h"

#include "engine/document/KivCanvas.h"

#include "foundation/KivObserver.h"

KivHelper::KivHelper()
    : canvasTransformObserver_(KivObserver::observeNotification(KivCanvas::TransformDidChangeNotification, this,
                                                                &KivHelper::canvasTransformChanged)) {}

// The observer was given a raw this, so it must end here; the qualified call skips subclass
// overrides, whose parts are already destroyed.
KivHelper::~KivHelper() { KivHelper::cleanup(); }

void KivHelper::cleanup() {
    if (!canvasTransformObserver_) return;
    canvasTransformObserver_->cleanup();
    canvasTransformObserver_.reset();
}

std::shared_ptr<KivHelperOverlay> KivHelper::overlay() const {
    const auto document = canvas();
    return document ? KivHelperOverlay::forCanvas(document->canvas()) : nullptr;
}

void KivHelper::canvasTransformChanged(const Notification& notification) {
    (void)notification;
    updateLocations();
}
