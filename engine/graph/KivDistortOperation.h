#pragma once

#include "engine/graph/KivEdgeMode.h"
#include "engine/graph/KivOperation2.h"
#include "engine/storage/KivInterpolation.h"
#include "foundation/KivPerspectiveTransform.h"
#include "foundation/KivPointList.h"

#include <cstdint>

// Resamples input 1 through a perspective transform: every output pixel takes the
// colour found at its inverse-transformed place in the input. It carries the
// geometric changes of pixels (the tiled buffers' resize and transform, the
// transform tools).
//
// Parameters: "perspectiveTransform" (the forward transform from source to
// destination document coordinates; all nine fields 0 when absent),
// "contentBounds" (the source content's document rectangle), "interpolation"
// (1 nearest, 2 linear, 3 to 5 cubic), "highestQuality" (forces the CPU road and
// lets it use the chosen sampler) and "makeOpaque" (optional: sampled pixels get
// alpha 255 on the sampler road).
//
// On the GPU the shader works in document coordinates, nearest for
// interpolation 1 and linear otherwise. On the CPU, format-5 input and output
// take a nearest-pixel copy unless "highestQuality" asks for a smoother
// interpolation; everything else goes through the interpolation's sampler.
class KivDistortOperation : public KivOperationClass<KivDistortOperation> {
public:
    bool needsOutputStorageDetails() const override { return true; }
    int edgeMode() const override { return KivEdgeModeTransparent; }
    bool forceProcessingWholeOutput() const override { return true; }
    bool allowGPUProcessing() const override;
    bool allowCPUProcessing() const override { return true; }

    // The document rectangle the transformed source rectangle covers, rounded outwards.
    CGRect destRectFromRect(CGRect rect) const override;
    // The source's document rectangle that the destination pixels in the rectangle
    // read, grown by the sampler's reach at the level (doubled for the cubic
    // samplers), kept within the content bounds and rounded outwards; the zero
    // rectangle when the transformed content does not reach the rectangle.
    CGRect sourceRectFromRect(CGRect rect, int inLevel) const override;
    // The points bounding the overlap of the rectangle (grown by 1) and the
    // transformed content bounds.
    KivPointList realContentPointsForRect(CGRect rect, int inLevel) const;

    // Reads the parameters into the fields and prepares the level's transform.
    void updateValuesFromParametersForLevel(int level);
    // The forward transform expressed in the level's pixels.
    void updateMatrixForLevel(int level);

    void setUniforms() override;
    void processCPU() override;
    void processTransform();
    void processCore(int core, int cores) override;
    void processTransformWithCore(int core, int cores);
    void processFastTransformWithCore(int core, int cores);

    // Whether the quadrilateral's diagonals cross (it is convex).
    static bool isPolygonConvexX1(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                                  double y4);

    CGRect contentBounds() const { return contentBounds_; }
    const KivPerspectiveTransform& perspectiveTransform() const { return perspectiveTransform_; }
    const KivPerspectiveTransform& perspectiveTransformForCurrentLevel() const {
        return perspectiveTransformForCurrentLevel_;
    }
    const KivPerspectiveTransform& perspectiveTransformForProcessing() const {
        return perspectiveTransformForProcessing_;
    }
    int64_t interpolation() const { return interpolation_; }
    bool makeOpaque() const { return makeOpaque_; }
    // Which CPU road the last processTransform took.
    bool lastUsedFastPath() const { return fastPath_; }

protected:
    void init() override;

private:
    bool highestQuality() const;
    // The forward level transform of a level-1 transform.
    static KivPerspectiveTransform transformForLevel(const KivPerspectiveTransform& transform, int level);

    CGRect contentBounds_ = CGRectZero;
    KivPerspectiveTransform perspectiveTransform_{0, 0, 0, 0, 0, 0, 0, 0, 0};
    KivPerspectiveTransform perspectiveTransformForCurrentLevel_{0, 0, 0, 0, 0, 0, 0, 0, 0};
    KivPerspectiveTransform perspectiveTransformForProcessing_{0, 0, 0, 0, 0, 0, 0, 0, 0};
    int64_t interpolation_ = KivInterpolationNearest;
    bool makeOpaque_ = false;
    bool fastPath_ = false;
};
