#pragma once

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <cstdint>
#include <memory>

class KivStorage2;
class KivTiledBuffer;

// How the next shape combines with the mask, shape value n into mask value m.
enum KivSelectionCombineMode : int64_t {
    KivSelectionCombineModeNew = 1,        // the mask is cleared first: n
    KivSelectionCombineModeAdd = 2,        // min(m + n, 255)
    KivSelectionCombineModeSubtract = 3,   // max(m − n, 0)
    KivSelectionCombineModeIntersect = 4,  // min(m, n)
};

// What the mask processors and the marching ants read of the selection they
// serve: the document's selection implements it. Mask pixel (0, 0) is the
// top-left corner of `maskRectInDocumentSpace`, which may be larger than the
// document and start left of or above it.
class KivSelectionMask {
public:
    virtual ~KivSelectionMask() = default;

    // The RAM copy of the whole mask while it is locked; none otherwise.
    virtual const std::shared_ptr<KivStorage2>& storage() const = 0;
    virtual int64_t combineMode() const = 0;
    virtual CGRect maskRectInDocumentSpace() const = 0;
    // The size of the document the mask lies over; zero without one.
    virtual CGSize maskDocumentSize() const = 0;
    // The mask's level-1 tiles; none when it has no content.
    virtual std::shared_ptr<KivTiledBuffer> getTiledBuffer() const = 0;
    // A RAM copy of the document's composite at the document's size and origin,
    // of every layer or of the selected ones only; none without a document.
    [[nodiscard]] virtual std::shared_ptr<KivStorage2> compositeRAMStorage(bool allLayers) = 0;
    // A document point on the canvas in its OpenGL points; the point itself without a canvas.
    virtual CGPoint convertPointFromDocumentSpaceToOpenGL(CGPoint point) const = 0;
    // The canvas's device pixels per OpenGL point, or the main screen's without a canvas.
    virtual double canvasScaleFactor() const = 0;
    // The canvas's view in OpenGL points; zero without a canvas.
    virtual CGSize canvasOpenGLSize() const = 0;
    // Rebuilds the outline from a RAM copy of the whole mask as a command leaves it.
    virtual void renderMarchingAntsFromCopy(KivStorage2& copy) = 0;
};
