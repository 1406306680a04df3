#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <memory>
#include <vector>

class KivSelectionMask;
class KivStorage2;

// The marching-ants outline of a selection: the borders between pixels inside
// the selection (value 128 or more) and pixels outside it, as line segments,
// two points each. Group 0 holds the outline of the mask, group 1 the active
// outline of the last changed rectangle. Points are handed out in screen space
// through the document's canvas (document space without one), moved by the
// perspective transform the selection is shown through while it is transformed.
class KivSelectionRenderer {
public:
    static std::shared_ptr<KivSelectionRenderer> initWithSelection(const std::shared_ptr<KivSelectionMask>& selection);

    // Rebuilds the outline from the selection's locked RAM copy.
    void renderMarchingAnts();
    // Rebuilds the outline from a RAM copy of the mask whose top-left pixel lies at `origin`.
    void renderMarchingAntsFromStorage(KivStorage2& storage, CGPoint origin);
    bool isAnythingSelected() const { return !segments_.empty(); }
    void clear();
    void setChangedRect(CGRect rect) { changedRect_ = rect; }
    CGRect changedRect() const { return changedRect_; }
    // The active outline becomes the border of the changed rectangle, with YES
    // also the ellipse inscribed in it in 2° steps.
    void updateActiveRect(bool withEllipse);
    void setPerspectiveTransform(const KivPerspectiveTransform& transform);

    int32_t getNumPoints(int32_t group) const;
    // The group's points as x, y float pairs in screen space, moved by the delta
    // rounded to whole points; `recomputed` tells whether they were made anew.
    const float* getPoints(int32_t group, CGPoint delta, bool* recomputed);

    // The outline in document space, two points per segment (for tests and the canvas).
    const std::vector<CGPoint>& segments() const { return segments_; }

private:
    CGPoint toScreen(CGPoint point) const;

    std::weak_ptr<KivSelectionMask> selection_;
    std::vector<CGPoint> segments_;
    std::vector<CGPoint> activeSegments_;
    CGRect changedRect_ = CGRectZero;
    KivPerspectiveTransform transform_{1, 0, 0, 0, 1, 0, 0, 0, 1};
    bool identity_ = true;
    std::vector<float> screenPoints_[2];
    CGPoint screenDelta_[2] = {};
    bool screenValid_[2] = {false, false};
};
