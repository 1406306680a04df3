#pragma once

#include <memory>

class KivToolDocument;

// Something a tool shows over the canvas: a handle, an invisible drag area, a
// line. The helpers themselves (how they look, where they are touched) come
// from the on-canvas helpers; the tools only place, show and hide them.
class KivHelper {
public:
    virtual ~KivHelper() = default;

    // Attaches the helper to the canvas of a document.
    virtual void setCanvas(const std::shared_ptr<KivToolDocument>& canvas) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // The helper takes every touch on the canvas, wherever it lands.
    virtual bool receiveAllEvents() const { return false; }
};
