#pragma once

#include "engine/document/KivGuideline.h"
#include "platform/CGAffineTransform.h"
#include "platform/CGPoint.h"
#include "platform/CGRect.h"
#include "platform/CGSize.h"

#include <QVariantMap>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class KivCanvas;
class KivContentMerger;
class KivImage3;

// The lines a document draws over its canvas: the user's own guides (saved
// with the document, edited with undo), the temporary guides built while layers
// move, and the document grid. Grid lines are never stored one by one: they
// follow from the grid spacing and subdivisions and are made only for the range
// asked for. Main thread only.
class KivGuidelines : public std::enable_shared_from_this<KivGuidelines> {
public:
    using Guideline = std::shared_ptr<KivGuideline>;

    static std::shared_ptr<KivGuidelines> initWithImage(const std::shared_ptr<KivImage3>& image);
    static std::shared_ptr<KivGuidelines> initWithDictionary(const QVariantMap& dictionary,
                                                             const std::shared_ptr<KivImage3>& image);
    // {"guidelines": [{"direction", "location"}, ...]} with the user's guides only.
    QVariantMap dictionaryValue() const;
    // A new set for the same document with the same user guides.
    std::shared_ptr<KivGuidelines> copy() const;
    // Replaces the user's guides; with undo, as one step titled by what changed.
    void updateFromDictionary(const QVariantMap& dictionary, bool undo);
    void cleanup() {}

    std::shared_ptr<KivImage3> image() const { return image_.lock(); }
    const std::vector<Guideline>& staticGuidelines() const { return staticGuidelines_; }
    const std::vector<Guideline>& dynamicGuidelines() const { return dynamicGuidelines_; }

    // --- Editing the user's guides ----------------------------------------------------------
    // One interactive edit between start and end records one undo step.
    void startEditing();
    void endEditing();
    // Drops the edit without recording; the caller has put things back.
    void cancelEditing();
    bool editing() const { return editing_; }
    Guideline addGuidelineAtLocation(double location, int direction, bool inEmptySpace);
    void deleteGuideline(const Guideline& guideline);
    void deleteSelectedGuideline();
    void selectGuideline(const Guideline& guideline);
    Guideline selectedGuideline() const;
    bool isAnyGuidelineSelected() const { return selectedGuideline() != nullptr; }
    void deselect();
    // The user's guide to pick for a touch at a document point, within a radius in screen points.
    Guideline nearestStaticGuidelineAtLocation(CGPoint location, double radius) const;
    // A free location near the centre of the screen for a new guide.
    double newHorizontalGuidelineLocation() const;
    double newVerticalGuidelineLocation() const;
    CGPoint screenCenterInScreenSpace() const;
    CGPoint screenCenterInDocumentSpace() const;

    // --- Guides for moving layers -------------------------------------------------------------
    void configureDynamicBeforeMovingMergers(const std::vector<std::shared_ptr<KivContentMerger>>& moving,
                                             const std::vector<std::shared_ptr<KivContentMerger>>& others);
    void addDynGuideWithLocation(double location, int direction, double start, double end, int type);
    void updateDynamicWithRect(CGRect rect) { updateDynamicVisibilityForRect(rect); }
    // Shows the guides that the moving rectangle (document space) lines up with.
    void updateDynamicVisibilityForRect(CGRect rect);
    bool isAnyDynamicGuidelineVisible() const;
    // Also true once more after the last visible one went, so the canvas clears it.
    bool isOrWasAnyDynamicGuidelineVisible();
    void resetDynamic() { dynamicGuidelines_.clear(); }

    // --- Grid ----------------------------------------------------------------------------------
    // Takes the document size and grid settings.
    void configureGrid();
    // The same, then redraws the canvas.
    void reconfigureGrid();
    // The number of grid lines of a direction.
    int gridLineCount(int direction) const;
    // The grid lines of a direction whose locations lie in [from, to], in order,
    // each main line followed by its subdivisions, flagged visible by the last
    // visibility computation; with visibleOnly, the shown ones alone (what the
    // canvas draws: never more than its size over the least gap between lines).
    std::vector<KivGuideline> gridGuidelines(int direction, double from, double to, bool visibleOnly = false) const;
    // Decides which grid lines are shown at the canvas's current scale.
    void updateGridVisibility();
    // Every how many main lines one is shown.
    int gridMainStep() const { return mainStep_; }
    // Every how many subdivisions one is shown; the subdivision count shows none.
    int gridSubdivisionStep() const { return subdivisionStep_; }

    // --- Snapping ---------------------------------------------------------------------------------
    // Points within this many screen points of a target line snap to it.
    static constexpr double SnappingRadius = 20;
    // The user's and moving-layer guides that are snapping targets now, in the
    // order that breaks ties: the dynamic guides of the kinds switched on (while
    // the active tool asks for them or the guides are being edited), then the
    // user's guides. Empty while the tool reports the control key held. The grid
    // lines are targets after these while snapsToGrid(); they are made on demand
    // around each query rather than listed.
    std::vector<Guideline> snappingGuidelines() const;
    bool snapsToGrid() const;
    // The nearest horizontal (vertical) line to a document coordinate among the
    // targets when dynamic, else among the user's guides; the first in target
    // order wins a tie.
    std::optional<KivGuideline> nearestHorizontalGuidelineAtLocation(double location, bool dynamic) const;
    std::optional<KivGuideline> nearestVerticalGuidelineAtLocation(double location, bool dynamic) const;
    // The same among the targets, measured by the lines' screen locations.
    std::optional<KivGuideline> nearestHorizontalGuidelineAtScreenLocation(double screenLocation) const;
    std::optional<KivGuideline> nearestVerticalGuidelineAtScreenLocation(double screenLocation) const;
    // The target lines that catch a point within a radius of screen points: the
    // horizontal one first, then the vertical one. Nothing when no target line
    // of either direction exists.
    std::optional<std::vector<KivGuideline>> nearestGuidelinesAtLocation(CGPoint location, double radius) const;
    // The point moved onto the lines that catch it.
    CGPoint snappedLocation(CGPoint location) const;
    // Per axis, the distance to the line that would catch the point; the largest
    // finite double for an axis nothing catches.
    CGSize snappingDistance(CGPoint location) const;
    // The point snapped to where a caught line crosses the line through p1 and
    // p2, when that crossing is within the radius of the point's foot on it.
    CGPoint snappedLocation(CGPoint location, CGPoint usingSnappingLineP1, CGPoint andSnappingLineP2) const;
    CGSize snappingDistance(CGPoint location, CGPoint usingSnappingLineP1, CGPoint andSnappingLineP2) const;
    // Where the guide crosses the infinite line through p1 and p2; nothing when parallel.
    static std::optional<CGPoint> intersectionOfGuideline(const KivGuideline& guideline, CGPoint andSnappingLineP1,
                                                          CGPoint andSnappingLineP2);

    // --- Pixel grid -------------------------------------------------------------------------------
    bool shouldDisplayPixelGrid() const;
    // One band of four screen points per pixel-grid line over the visible area.
    const std::vector<std::array<CGPoint, 4>>& pixelGridArrayOfPoints();

private:
    std::shared_ptr<KivCanvas> canvas() const;
    double canvasScale() const;
    double newGuidelineLocation(int direction) const;
    // The nearest target of a direction by a distance measure, scanning the
    // listed targets then the grid lines about gridNear (a document coordinate).
    template <typename Distance>
    std::optional<KivGuideline> nearestTarget(int direction, bool dynamic, double gridNear, Distance distance) const;
    // The crossing of the caught lines with the line p1p2 nearest the foot on screen.
    std::optional<CGPoint> snappingCrossing(CGPoint foot, CGPoint p1, CGPoint p2) const;

    std::weak_ptr<KivImage3> image_;
    std::vector<Guideline> staticGuidelines_;
    std::vector<Guideline> dynamicGuidelines_;
    bool editing_ = false;
    std::optional<QVariantMap> staticGuidelinesForUndo_;
    bool wasVisible_ = false;
    // Grid: whole document size, spacing, subdivisions and the shown steps.
    int gridWidth_ = 0;
    int gridHeight_ = 0;
    int gridSpacing_ = 100;
    int gridSubdivisions_ = 4;
    int mainStep_ = 1;
    int subdivisionStep_ = 1;
    double gridVisibilityScale_ = 0;
    std::optional<CGAffineTransform> pixelGridTransform_;
    std::vector<std::array<CGPoint, 4>> pixelGridArrayOfPoints_;
};
