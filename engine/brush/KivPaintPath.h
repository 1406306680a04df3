#pragma once

#include "foundation/KivPrPoint.h"
#include "platform/Color.h"

#include <memory>
#include <optional>
#include <vector>

class KivBrushInterface;
class KivPaintNode;
class KivPaintStroke;
class KivRandom;

// Turns a short run of smoothed nodes into dabs: flattens the nodes into a
// polyline of brush points, walks it placing one dab every spacing step,
// interpolates pressure, velocity, tilt and rotation for each dab, lets each dab
// compute its dynamics, and carries the distance left over after the last dab
// to the next path through `remainder` (`remainder2` for the second tip), so
// spacing stays even across the many small paths of one stroke. The caller sets
// the brush, colour, flags and carried state, asks for the dabs of the main tip
// (and of the second tip), and reads the carried state back. Main thread only.
class KivPaintPath {
public:
    using Dabs = std::vector<std::shared_ptr<KivPaintStroke>>;

    KivPaintPath() = default;

    // The polyline of all nodes, recomputed on every call.
    std::vector<KivPrPoint> flattenedPoints() const;
    // The dabs of the whole path for the main tip (or the second tip).
    Dabs generateStrokesWithRandomizer(KivRandom& randomizer, bool secondBrush, bool preview);
    // The same dabs, made in `dabs` in place of what it held: a dab of the list
    // that nothing else holds any longer is reset to a new dab and used again,
    // the rest are replaced, so that a caller keeping the list from sample to
    // sample allocates only for dabs beyond the last sample's count.
    void generateStrokesInto(Dabs& dabs, KivRandom& randomizer, bool secondBrush, bool preview);
    // Appends the dabs of one straight piece and carries the remainder and length on.
    void generateStrokesFromPoint(const KivPrPoint& from, const KivPrPoint& toPoint, Dabs& inArray,
                                  KivRandom& withRandomizer, bool secondBrush, bool preview);
    // A dab for a jitter copy of `stroke`: its place, sample and step, the path's state.
    std::shared_ptr<KivPaintStroke> anotherStrokeFromStroke(const KivPaintStroke& stroke) const;

    const std::vector<std::shared_ptr<KivPaintNode>>& nodes() const { return nodes_; }
    void setNodes(std::vector<std::shared_ptr<KivPaintNode>> nodes) { nodes_ = std::move(nodes); }
    void addNode(std::shared_ptr<KivPaintNode> node) { nodes_.push_back(std::move(node)); }

    std::shared_ptr<const KivBrushInterface> brush;
    // The paint colour; none paints white.
    std::optional<Color> color;
    bool calculatingFullLength = false;
    float initialVelocity = 0;
    float initialDirection = 0;
    float remainder = 0;
    float remainder2 = 0;
    float length = 0;
    float lengthWhenEndingStarted = 0;
    float fullLength = 0;
    float flow = 0;
    bool forceSinglePixelSpacing = false;
    bool forceSingleJitterCount = false;
    bool hardEdges = false;
    bool stylus = false;
    bool touch3d = false;
    // 0 normal; 1 one dab of the main tip at the first node's anchor; 2 one of the second tip.
    int airbrush = 0;

private:
    // The stroke state the path hands every dab: start velocity and direction,
    // lengths, hard edges and the kind of input.
    void applyPathState(KivPaintStroke& dab) const;
    void generateStrokes(Dabs& dabs, KivRandom& randomizer, bool secondBrush, bool preview);
    // The spacing and jitter count of one piece, read from the brush's settings
    // or, through a path's pieces, from the settings the dabs' cache just read.
    struct PieceSettings {
        float spacing = 0;
        int jitterCount = 0;
    };
    void generateStrokesFromPoint(const KivPrPoint& from, const KivPrPoint& toPoint, Dabs& inArray,
                                  KivRandom& withRandomizer, bool secondBrush, bool preview,
                                  const PieceSettings& settings);
    // A new dab at the end of the list: the reusable one in the next place
    // while the list is being made again, else one allocated and appended.
    KivPaintStroke& appendDab(Dabs& dabs);
    void fillJitterCopy(KivPaintStroke& dab, const KivPaintStroke& stroke) const;

    std::vector<std::shared_ptr<KivPaintNode>> nodes_;
    // The next place of the list being made again; none when dabs are appended.
    static constexpr std::size_t kAppend = std::size_t(-1);
    std::size_t nextPlace_ = kAppend;
};
