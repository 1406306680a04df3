#pragma once

#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivTouch.h"
#include "engine/tools/KivTouchEvent.h"
#include "platform/MainQueue.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <memory>
#include <vector>

// The registered painting tools over one image made the active document, on a
// manual clock at 120 frames per second, as the program sets them up. Start
// after the image exists; stop before the image goes.
struct PaintingToolsSupport {
    std::shared_ptr<KivToolsPresetContainer> container;
    std::shared_ptr<KivImageDocument> document;

    void start(const std::shared_ptr<KivImage3>& image) {
        KivTool::registerClasses();
        container = std::make_shared<KivToolsPresetContainer>();
        KivPresetManager::sharedInstance()->setToolsContainer(container);
        document = KivImageDocument::initWithImage(image);
        const auto active = document;
        KivActiveDocument::setSource([active] { return active; });
        MainScreen::setMaximumFramesPerSecondOverride(120.0);
        MediaClock::setManual(100.0);
    }

    void stop() {
        if (container) container->setActiveToolQuiet(nullptr);
        KivActiveDocument::reset();
        KivPresetManager::resetSharedInstance();
        for (const char* name :
             {"KivPaintDrawable", "KivEraserDrawable", "KivSpongeDrawable", "KivDodgeBurnDrawable", "KivBlurSharpenDrawable",
              "KivCloneDrawable", "KivHealDrawable", "KivWetPaintDrawable"})
            KivDrawableClass::unregisterClass(QLatin1String(name));
        MainTimer::reset();
        MediaClock::reset();
        MainScreen::setMaximumFramesPerSecondOverride(std::nullopt);
    }
};

// A pen touch at a screen point (lightly pressed unless told), and the input event that carries it alone.
inline KivTouch stylusTouchAt(CGPoint point, double force = 0.25) {
    KivTouch touch;
    touch.identifier = 1;
    touch.type = KivTouchType::Stylus;
    touch.timestamp = MediaClock::now();
    touch.location = touch.preciseLocation = point;
    touch.force = force;
    touch.maximumPossibleForce = 1.0;
    touch.forceAvailable = true;
    return touch;
}
inline std::shared_ptr<KivTouchEvent> touchEventOf(const KivTouch& touch) {
    return std::make_shared<KivTouchEvent>(KivTouchEvent{touch, {touch}, {}, {}});
}

// A pen tap in the view: one dab centred on the point.
inline void penTap(KivTool& tool, QObject& view, CGPoint point) {
    const KivTouch touch = stylusTouchAt(point);
    tool.touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
    tool.touchesEnded({touch}, touchEventOf(touch), &view, -1.0);
    MainQueue::shared().drain();
}

// A mouse gesture through the points, 20 ms apart; `cancelled` lifts it while
// a second touch stays down.
inline void mouseGesture(KivTool& tool, QObject& view, const std::vector<CGPoint>& points, bool cancelled = false) {
    KivTouch touch = stylusTouchAt(points.front());
    touch.type = KivTouchType::Indirect;
    tool.touchesBegan({touch}, touchEventOf(touch), &view, touch.timestamp);
    for (std::size_t i = 1; i < points.size(); ++i) {
        MediaClock::advance(0.02);
        touch.location = touch.preciseLocation = points[i];
        touch.timestamp = MediaClock::now();
        tool.touchesMoved({touch}, touchEventOf(touch), &view, -1.0);
        MainQueue::shared().drain();
    }
    auto event = std::make_shared<KivTouchEvent>(*touchEventOf(touch));
    if (cancelled) {
        KivTouch other = touch;
        other.identifier = 2;
        event->allTouches = {touch, other};
    }
    tool.touchesEnded({touch}, event, &view, -1.0);
    MainQueue::shared().drain();
}
