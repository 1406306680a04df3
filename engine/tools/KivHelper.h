#pragma once

#include <memory>

class KivHelperOverlay;
class KivObserver;
class KivToolDocument;
class Notification;

// Something a tool shows over the canvas while it is active: a handle, an
// invisible probe, a line or a shape outline. Every helper belongs to one tool,
// which attaches it to the active canvas, shows it, hit-tests it and drives it.
// From its creation on the helper follows every change of the canvas transform
// (pan, zoom, rotation) through updateLocations, shown or hidden, so that it
// stays over the same document point. A helper whose document went away does
// nothing. Main thread only.
class KivHelper : public std::enable_shared_from_this<KivHelper> {
public:
    KivHelper();
    virtual ~KivHelper();
    KivHelper(const KivHelper&) = delete;
    KivHelper& operator=(const KivHelper&) = delete;

    // The document whose canvas the helper is shown on; held weakly, so a closed
    // document leaves the helper without one.
    std::shared_ptr<KivToolDocument> canvas() const { return canvas_.lock(); }
    virtual void setCanvas(const std::shared_ptr<KivToolDocument>& canvas) { canvas_ = canvas; }

    virtual void draw() {}
    virtual void show() {}
    virtual void hide() {}
    virtual void updateLocations() {}
    // Ends the transform observation; later calls do nothing. Subclasses extend
    // it and call the base.
    virtual void cleanup();

    // The helper takes every touch on the canvas, wherever it lands.
    virtual bool receiveAllEvents() const { return receiveAllEvents_; }
    void setReceiveAllEvents(bool receive) { receiveAllEvents_ = receive; }

protected:
    // The drawing layer over the canvas the helper is on; null without a canvas.
    std::shared_ptr<KivHelperOverlay> overlay() const;

private:
    void canvasTransformChanged(const Notification& notification);

    std::weak_ptr<KivToolDocument> canvas_;
    std::shared_ptr<KivObserver> canvasTransformObserver_;
    bool receiveAllEvents_ = false;
};
