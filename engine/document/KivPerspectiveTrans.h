#pragma once

#include "engine/document/KivTransformable2.h"
#include "foundation/KivPerspectiveTransform.h"

#include <utility>

class KivMipmapBuffer;

// The pending perspective transform of a raster layer or of the selection mask
// (free transform, selection transform, part move). The transform node runs the
// distort operation on the layer: live on the GPU where there is one, and on
// commit on the CPU with the chosen interpolation, its rows split over the
// worker pool. With a selection only the selected part moves, blended over the
// rest (which keeps the moved part too for a duplicating move). Main thread only.
class KivPerspectiveTrans : public KivTransformable2 {
public:
    ~KivPerspectiveTrans() override;

    bool clipToSelection() const override { return false; }
    KivOperationClassRef transformOperationClass() const override;
    void updateOperationsParameters() override;

    // The matrix in document space, from the untransformed layer to its place;
    // all zeros until the first set.
    const KivPerspectiveTransform& perspectiveTransform() const { return perspectiveTransform_; }
    // Stores the matrix, dirties the preview and asks the canvas for a refresh.
    void setPerspectiveTransform(const KivPerspectiveTransform& transform);
    // How much the transform stretches the content bounds: the longer mapped
    // horizontal edge over their width, the longer vertical edge over their height.
    std::pair<double, double> transformScale() const;

    // Renders the transformed layer (or the moved part over the rest) into a new
    // content buffer over the destination united with the document, clamped to
    // the largest image, and installs it after recording the old one for undo.
    // A destination the storage manager refuses, or a matrix that cannot be
    // applied, leaves the layer as it was with an alert.
    void applyTransforming() override;

    // The interpolation the commit uses: the active transform tool's, else linear.
    static int commitInterpolation();

protected:
    MergerPtr instantiate() const override { return std::make_shared<KivPerspectiveTrans>(); }

private:
    // The layer's pixels with their alpha times the selection (inverted: times its complement).
    std::shared_ptr<KivMipmapBuffer> maskedCopy(KivMipmapBuffer& source, bool inverted) const;
    // The rest laid under the transformed part, tile by tile, in the result.
    void compositeOver(KivMipmapBuffer& result, KivMipmapBuffer& rest) const;
    void refuse(const QString& reason);

    KivPerspectiveTransform perspectiveTransform_{0, 0, 0, 0, 0, 0, 0, 0, 0};
};
