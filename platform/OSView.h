#pragma once

#include "platform/CGRect.h"

class QPainter;

// What the engine renders of a platform view: its frame (in its superview's
// points) and its drawing, in its own coordinates (origin at the top left, y
// growing downwards, one unit a pixel). Application views adopt it.
class OSView {
public:
    virtual ~OSView() = default;
    virtual CGRect frame() const = 0;
    virtual void renderInContext(QPainter& painter) = 0;
};
