#pragma once

class KivEvent;

// What the canvas forwards to the touch controller that navigates the view.
// Every command has an empty default: a controller implements the ones it
// serves and the rest are dropped.
class KivCanvasTouchController {
public:
    virtual ~KivCanvasTouchController() = default;

    // Zooms about the screen centre to the scale divided by the screen's scale.
    virtual void scaleTo(float scale) { (void)scale; }
    virtual void scaleToFit() {}
    virtual void zoomIn() {}
    virtual void zoomOut() {}
    virtual void rotateRight() {}
    virtual void rotateLeft() {}
    virtual void resetRotation() {}
    virtual void redrawCursor() {}
    virtual void allowSmallZoom(bool allow) { (void)allow; }
    virtual void magnifyWithKivEvent(const KivEvent& event) { (void)event; }
    virtual void offsetWithKivEvent(const KivEvent& event) { (void)event; }
    virtual void rotateWithKivEvent(const KivEvent& event) { (void)event; }
};
