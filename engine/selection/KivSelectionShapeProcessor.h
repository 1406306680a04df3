#pragma once

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <memory>
#include <vector>

class KivSelectionMask;
class KivStorage2;

// Writes shapes and whole-mask edits into the selection's locked RAM copy (its
// `storage`, one 8-bit value per pixel, pixel (0, 0) at the top-left corner of
// the mask's rectangle). New shapes combine with the mask by its combine mode:
// New replaces it, Add takes min(m + n, 255), Subtract max(m − n, 0) and
// Intersect min(m, n). Every call reports the rectangle it changed, in mask
// pixels. The selection must be locked for writing for the whole call.
class KivSelectionShapeProcessor {
public:
    static std::shared_ptr<KivSelectionShapeProcessor> initWithSelection(const std::shared_ptr<KivSelectionMask>& selection);

    // Clears the mask and selects every pixel inside the document.
    void processAll();
    // Every value v becomes 255 − v.
    void processInvert();
    // Every value that is not 0 becomes 255.
    void processSharpen();
    // Shifts the mask by the delta rounded to whole pixels (halves away from zero).
    void processMoveWithDelta(CGPoint delta);
    // Combines the alpha of a RAM storage of the mask's size into the mask.
    void processFromStorage(KivStorage2& storage);
    void processRectangle(CGRect rect);
    void processEllipse(CGRect rect, bool hardEdges);
    // A closed polygon; a blur above 0 feathers the shape by its whole pixels first.
    void processPolygon(const std::vector<CGPoint>& points, bool hardEdges, float blur);
    // Selects the colour region of the document's composite (of every layer with
    // sample 2, else of the selected ones) around the seed, given in mask pixels:
    // tolerance 0 to 255, edge hard (1), antialiased (2) or smart (3). Without an
    // active layer New and Add select the whole document, Subtract and Intersect
    // change nothing.
    void processMagicWand(CGPoint point, bool hasActiveLayer, float tolerance, bool contiguous, int64_t edge,
                          int64_t sample);

    // The steps the operations above are made of.
    void preProcess();
    void postProcess();
    void postProcessWithStorage(KivStorage2& shape);
    void cleanExceptRect(CGRect rect);
    void blurWithRadius(int32_t radius, KivStorage2& storage);

    CGRect changedRect() const { return changedRect_; }
    void setChangedRect(CGRect rect) { changedRect_ = rect; }
    std::shared_ptr<KivSelectionMask> selection() const { return selection_.lock(); }
    void setSelection(const std::weak_ptr<KivSelectionMask>& selection) { selection_ = selection; }

private:
    // The mask's locked copy; none when the selection is gone or not locked.
    KivStorage2* maskStorage() const;
    int64_t combineMode() const;
    void setWholeMaskChanged();
    // Draws a shape with the render operation into the mask (New) or a scratch copy combined afterwards.
    template <class Draw>
    void processShape(const Draw& draw);

    std::weak_ptr<KivSelectionMask> selection_;
    CGRect changedRect_ = CGRectZero;
};
