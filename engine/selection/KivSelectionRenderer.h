#pragma once

#include "foundation/KivPerspectiveTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <cstdint>
#include <memory>

class KivSelectionMask;
class KivStorage2;

// The marching ants: the borders between pixels inside the selection (value 128
// or more) and pixels outside it, traced as pixel-edge segments, taken to the
// canvas's OpenGL pixels (through the perspective transform while the selection
// is transformed), cut into single points and sorted into groups by the
// diagonal they lie on. The canvas draws some groups black and the others white
// and moves the choice along, which makes the dashes march. While the selection
// is dragged the ready points are moved instead of traced again.
//
// Every buffer is allocated once, with the renderer; capacities are fixed and
// whatever lies beyond them is dropped. Masks wider than `MaxTracedWidth` or
// taller than `MaxTracedHeight` are traced over that much of them only.
class KivSelectionRenderer {
public:
    static constexpr int32_t MaxSegments = 131072;
    static constexpr int32_t MaxGroups = 32;
    static constexpr int32_t MaxPointsPerGroup = 16384;
    static constexpr int32_t MaxOutPointsPerGroup = 65536;
    static constexpr int32_t MaxActiveSegments = 2000;
    static constexpr int32_t MaxActivePoints = 8192;
    static constexpr int32_t ScanlineEntries = 16484;
    static constexpr int32_t MaxTracedWidth = ScanlineEntries - 3;
    static constexpr int32_t MaxTracedHeight = 32767;

    // A boundary segment in mask pixel corners; `open` marks edges found against the row above.
    struct BoundarySegment {
        int16_t x1, y1, x2, y2;
        bool open;
    };
    struct Segment {
        int32_t x1, y1, x2, y2;
    };

    static std::shared_ptr<KivSelectionRenderer> initWithSelection(const std::shared_ptr<KivSelectionMask>& selection);
    KivSelectionRenderer();

    // Traces the selection's locked RAM copy again.
    void renderMarchingAnts();
    // Traces a RAM copy of the whole mask whose top-left pixel lies at `origin` in the document.
    void renderMarchingAntsFromStorage(KivStorage2& storage, CGPoint origin);
    void clear();
    bool isAnythingSelected() const { return numSegs_ > 0; }

    // The number of groups in use, (int)(8 × screen factor), 1 to 32.
    int32_t numberOfGroups() const { return groups_; }
    // The number of groups a render at the screen factor uses; the canvas picks
    // its black and white groups among them.
    static int32_t numberOfGroupsForFactor(float factor);
    // The canvas's scale factor, or the main screen's without a canvas.
    float screenFactor() const;
    // The group's points as x, y float pairs in OpenGL points, moved by the delta
    // rounded to whole points; `needsGLPreparing` tells whether they were made
    // anew (the caller may then rewrite them in place). None for a group not in use.
    float* getPoints(int32_t group, CGPoint delta, bool* needsGLPreparing);
    int32_t getNumPoints(int32_t group) const;
    int32_t getNumOriginalPoints(int32_t group) const;
    int32_t getNumOutPoints(int32_t group) const;

    void setPerspectiveTransform(const KivPerspectiveTransform& transform) { transform_ = transform; }
    const KivPerspectiveTransform& perspectiveTransform() const { return transform_; }

    void setChangedRect(CGRect rect) { changedRect_ = rect; }
    CGRect changedRect() const { return changedRect_; }
    // The active outline becomes the border of the changed rectangle, with YES
    // also the ellipse inscribed in it in 2° steps.
    void updateActiveRect(bool withEllipse);
    int32_t getNumActivePoints() const { return numActivePoints_; }
    // x, y float pairs in OpenGL points.
    const float* activePoints() const { return &activePoints_[0].x; }

    // The traced boundary, in mask pixel corners.
    int32_t numberOfBoundarySegments() const { return numSegs_; }
    const BoundarySegment& boundarySegment(int32_t index) const { return segs_[index]; }
    // The boundary in OpenGL pixels.
    int32_t numberOfSegments() const { return numSegments_; }
    const Segment& segment(int32_t index) const { return segments_[index]; }

    std::shared_ptr<KivSelectionMask> selection() const { return selection_.lock(); }
    void setSelection(const std::weak_ptr<KivSelectionMask>& selection) { selection_ = selection; }

private:
    struct Point {
        float x, y;
    };
    struct ActiveSegment {
        float x1, y1, x2, y2;
    };

    // --- The trace ---------------------------------------------------------------------------
    void generateBoundary(const uint8_t* data, int32_t width, int32_t height, int32_t bytesPerRow);
    // The run list of a row (none: outside the mask): 0, every x where the row
    // switches between outside and inside, the width when it ends inside, then INT32_MAX.
    static void findEmptySegs(const uint8_t* row, int32_t width, int32_t* list, int32_t* count);
    void makeHorizSegs(int32_t start, int32_t end, int32_t scanline, const int32_t* empty, int32_t numEmpty,
                       int32_t* cursor, bool top);
    void processHorizSeg(int32_t x1, int32_t y, int32_t x2, bool open);
    void boundaryAddSeg(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool open);

    // --- To the canvas --------------------------------------------------------------------------
    void transformSegs(CGPoint origin, float factor);
    void selRenderPoints(float factor);
    void addPoint(int32_t x, int32_t y, bool inView, float factor);
    void saveOriginalRenderPoints();
    void resetDeltas();
    CGSize openGLSize() const;

    std::weak_ptr<KivSelectionMask> selection_;
    KivPerspectiveTransform transform_{1, 0, 0, 0, 1, 0, 0, 0, 1};
    CGRect changedRect_ = CGRectZero;
    int32_t groups_ = 8;

    std::unique_ptr<BoundarySegment[]> segs_;
    int32_t numSegs_ = 0;
    std::unique_ptr<int32_t[]> vertSegs_;
    std::unique_ptr<int32_t[]> emptySegs_[3];

    std::unique_ptr<Segment[]> segments_;
    int32_t numSegments_ = 0;

    std::unique_ptr<Point[]> points_;
    std::unique_ptr<Point[]> originalPoints_;
    std::unique_ptr<Point[]> outPoints_;
    int32_t numPoints_[MaxGroups] = {};
    int32_t numOriginalPoints_[MaxGroups] = {};
    int32_t numOutPoints_[MaxGroups] = {};
    CGPoint deltas_[MaxGroups] = {};

    std::unique_ptr<ActiveSegment[]> activeSegments0_;
    std::unique_ptr<Segment[]> activeSegments_;
    int32_t numActiveSegments_ = 0;
    std::unique_ptr<Point[]> activePoints_;
    int32_t numActivePoints_ = 0;
};
