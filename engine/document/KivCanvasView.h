#pragma once

#include "engine/document/KivAntsPointList.h"
#include "platform/CGSize.h"

// The view a canvas draws into, as the canvas sees it.
class KivCanvasView {
public:
    virtual ~KivCanvasView() = default;

    // The size of the view's frame in points.
    virtual CGSize frameSize() const = 0;
    // Re-reads the drawing surface's size (after a return to the foreground).
    virtual void updateOpenGLSize() {}
    // Takes freshly computed marching-ants points for display.
    virtual void prepareAntsForOpenGLDisplay(const KivAntsPointList& points) { (void)points; }
};
