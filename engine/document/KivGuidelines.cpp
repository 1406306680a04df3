/*
 * Keeps the guides of one document and finds the lines a point should snap to. The user's guides
 * are stored lines that pass through a dictionary for saving, copying and undo; the guides for
 * moving layers are built once before a move and then shown or hidden as the rectangle moves; grid
 * lines are computed on demand from spacing and subdivisions. Snapping gathers these three sources
 * in nearestTarget, picks one line per direction, and nearestGuidelinesAtLocation then applies the
 * radius. The grid's visible steps depend on the canvas scale, so updateGridVisibility has to run
 * after a scale change before the visible lines are asked for.
 */
#include "engine/document/KivGuidelines.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivContentMerger.h"
#include "engine/document/KivImage3.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/CGSize.h"
#include "platform/UndoManager.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kGuidelinesKey = QStringLiteral("guidelines");
// No line farther than this is ever found by a nearest-line search.
constexpr double kFarthestLine = 999999;
// A new guide keeps this far from the nearest one, and steps on by kNewGuideStep.
constexpr double kNewGuideClearance = 28;
// Larger than the clearance, so one step away from a guide that lies exactly at the tried position
// is enough to clear that guide.
constexpr double kNewGuideStep = 30;
// The least on-screen gap between two shown grid lines, in points.
constexpr double kLeastGridGap = 5;
// Bounds the doubling in updateGridVisibility: at scale 0 no step would ever reach the least gap,
// and the loop would not end. The largest step is 2^20 = 1048576 cells.
constexpr int kLargestMainStepExponent = 20;
// The scale, in view points per document pixel, from which the pixel grid is shown.
constexpr double kPixelGridScale = 5;

// A value of 0 counts as not set. This also keeps a zero out of the grid spacing and subdivisions,
// which are used as divisors.
int settingOr(const KivImage3& image, const QString& key, int fallback) {
    const int value = image.properties()->integerForKey(key);
    return value == 0 ? fallback : value;
}

// The scale of a transform: view points per document pixel.
double scaleOf(const CGAffineTransform& t) { return std::sqrt(t.a * t.a + t.c * t.c); }

}  // namespace

// --- Creation and the dictionary form ----------------------------------------------------------

std::shared_ptr<KivGuidelines> KivGuidelines::initWithImage(const std::shared_ptr<KivImage3>& image) {
    // Has to be owned by a shared_ptr, since registering an undo step calls shared_from_this.
    auto guidelines = std::make_shared<KivGuidelines>();
    guidelines->image_ = image;
    guidelines->configureGrid();
    return guidelines;
}

std::shared_ptr<KivGuidelines> KivGuidelines::initWithDictionary(const QVariantMap& dictionary,
                                                                 const std::shared_ptr<KivImage3>& image) {
    auto guidelines = initWithImage(image);
    // Without undo, so that filling a new object does not add a step to the document's history.
    guidelines->updateFromDictionary(dictionary, false);
    return guidelines;
}

QVariantMap KivGuidelines::dictionaryValue() const {
    QVariantList list;
    for (const auto& line : staticGuidelines_) list.append(line->dictionaryValue());
    return {{kGuidelinesKey, list}};
}

// Going through the dictionary gives the copy line objects of its own. They come out visible and
// unselected, and the guides for moving layers are not carried over.
std::shared_ptr<KivGuidelines> KivGuidelines::copy() const { return initWithDictionary(dictionaryValue(), image()); }

// Replaces the whole list of user guides with the one in the dictionary; a dictionary without the
// key empties it. With undo set, the guides held at the time of the call become the state that
// undo returns to.
void KivGuidelines::updateFromDictionary(const QVariantMap& dictionary, bool undo) {
    const QVariantList entries = dictionary.value(kGuidelinesKey).toList();
    const auto document = image();
    const auto undoManager = document ? document->undoManager() : nullptr;
    // This block has to come before the list is cleared, because both the saved state and the
    // title are taken from the old guides.
    if (undo && undoManager) {
        prepareToUndo(*undoManager);
        const QVariantMap current = dictionaryValue();
        // The action calls back with undo set, so undoing registers the opposite change, which is
        // what redo then runs.
        undoManager->registerUndoWithTarget<KivGuidelines>(
            shared_from_this(), [current](KivGuidelines& self) { self.updateFromDictionary(current, true); });
        const auto count = static_cast<qsizetype>(staticGuidelines_.size());
        // The title follows from the counts alone: going from 2 guides to 3 is an addition, from 3
        // to 2 a deletion, and an equal count is called a move.
        const QString title = entries.size() > count   ? QStringLiteral("Add Guideline")
                              : entries.size() < count ? QStringLiteral("Delete Guideline")
                                                       : QStringLiteral("Move Guideline");
        finalizeUndoWithTitle(*undoManager, title, document, std::nullopt);
    }
    // The lines are created anew, so a Guideline pointer obtained earlier no longer refers to a
    // member of the list, and the selection is lost.
    staticGuidelines_.clear();
    for (const QVariant& entry : entries) {
        auto line = std::make_shared<KivGuideline>(KivGuideline::initWithDictionary(entry.toMap()));
        line->setVisible(true);
        staticGuidelines_.push_back(std::move(line));
    }
    // Undo and redo reach this method through the undo manager, with no caller of this class at
    // hand to redraw; in other cases nothing is refreshed here.
    if (undoManager && (undoManager->isUndoing() || undoManager->isRedoing()))
        if (const auto shown = canvas()) shown->fullRefreshSynchronously();
}

// --- Editing the user's guides ---------------------------------------------------------------------

void KivGuidelines::startEditing() {
    // Besides marking the session, this flag makes the guides for moving layers count as snapping
    // targets in snappingGuidelines, whatever the active tool asks for.
    editing_ = true;
    staticGuidelinesForUndo_ = dictionaryValue();
}

// Turns the whole session into one undo step. The snapshot is first put back silently, so that the
// second update sees it as the old state: a guide dragged from 10 through 11 and 12 to 50 goes
// back to 10 in a single undo.
void KivGuidelines::endEditing() {
    const QVariantMap edited = dictionaryValue();
    if (staticGuidelinesForUndo_) updateFromDictionary(*staticGuidelinesForUndo_, false);
    updateFromDictionary(edited, true);
    cancelEditing();
}

// Drops the snapshot and the mode but leaves the guides where they are; endEditing relies on that,
// as it calls this after applying the edited guides.
void KivGuidelines::cancelEditing() {
    editing_ = false;
    staticGuidelinesForUndo_.reset();
}

// Registers no undo step itself. Between startEditing and endEditing the new guide becomes part of
// the step that endEditing registers.
KivGuidelines::Guideline KivGuidelines::addGuidelineAtLocation(double location, int direction, bool inEmptySpace) {
    auto line = std::make_shared<KivGuideline>();
    line->setDirection(direction);
    line->setVisible(true);
    // The given location is ignored when an empty place is asked for. Otherwise it is rounded, as
    // a new line snaps to pixels by default: 12.6 becomes 13.
    line->setLocation(inEmptySpace ? newGuidelineLocation(direction) : location);
    staticGuidelines_.push_back(line);
    if (const auto shown = canvas()) shown->fullRefreshSynchronously();
    return line;
}

void KivGuidelines::deleteGuideline(const Guideline& guideline) {
    // Compares pointers, not values: another line at the same location stays, and a guideline that
    // is not in the list changes nothing.
    std::erase(staticGuidelines_, guideline);
}

void KivGuidelines::deleteSelectedGuideline() {
    if (const auto selected = selectedGuideline()) deleteGuideline(selected);
}

void KivGuidelines::selectGuideline(const Guideline& guideline) {
    // Clearing first leaves at most one guide selected, which selectedGuideline counts on when it
    // returns the first one found. A null guideline therefore just clears the selection.
    deselect();
    if (guideline) guideline->setSelected(true);
}

KivGuidelines::Guideline KivGuidelines::selectedGuideline() const {
    const auto found = std::ranges::find_if(staticGuidelines_, [](const Guideline& line) { return line->selected(); });
    return found == staticGuidelines_.end() ? nullptr : *found;
}

void KivGuidelines::deselect() {
    for (const auto& line : staticGuidelines_) line->setSelected(false);
}

// Finds the guide under the pointer among the user's guides. The best line of each direction is
// kept apart, and the nearer of the two is returned if it lies within the radius.
KivGuidelines::Guideline KivGuidelines::nearestStaticGuidelineAtLocation(CGPoint location, double radius) const {
    const auto shown = canvas();
    // The radius is given in screen units, so the reach in the document shrinks as the zoom grows:
    // 8 at 2 view points per pixel is 4 document pixels. Without a canvas it is 0 and an exact hit
    // is needed.
    const double documentRadius = shown ? shown->convertSizeToDocumentSpace(CGSizeMake(radius, radius)).width : 0;
    Guideline horizontal;
    Guideline vertical;
    double horizontalDistance = kFarthestLine;
    double verticalDistance = kFarthestLine;
    for (const auto& line : staticGuidelines_) {
        const bool isVertical = line->direction() == KivGuidelineDirectionVertical;
        const double distance = std::abs(line->location() - (isVertical ? location.x : location.y));
        double& best = isVertical ? verticalDistance : horizontalDistance;
        if (distance < best) {
            best = distance;
            (isVertical ? vertical : horizontal) = line;
        }
    }
    // A tie goes to the vertical guide. With no guides both distances are still kFarthestLine,
    // which the radius test below turns away.
    const bool verticalWins = verticalDistance <= horizontalDistance;
    const double distance = verticalWins ? verticalDistance : horizontalDistance;
    if (distance > documentRadius) return nullptr;
    return verticalWins ? vertical : horizontal;
}

double KivGuidelines::newHorizontalGuidelineLocation() const {
    return newGuidelineLocation(KivGuidelineDirectionHorizontal);
}

double KivGuidelines::newVerticalGuidelineLocation() const {
    return newGuidelineLocation(KivGuidelineDirectionVertical);
}

// Starts at the middle of the screen and steps on until no guide of the same direction is nearer
// than the clearance. With the centre at 400 and guides at 400 and 430, it tries 400 and 430 and
// settles on 460. The search runs in screen units so that the gap looks the same at any zoom; the
// result is a whole document pixel.
double KivGuidelines::newGuidelineLocation(int direction) const {
    const auto shown = canvas();
    const bool vertical = direction == KivGuidelineDirectionVertical;
    const CGPoint centre = screenCenterInScreenSpace();
    double screen = vertical ? centre.x : centre.y;
    const auto nearestDistance = [&](double at) {
        double best = kFarthestLine;
        // Without a canvas there is nothing to measure on; this value ends the search at once, and
        // the method then returns 0.
        if (!shown) return best;
        for (const auto& line : staticGuidelines_)
            if (line->direction() == direction) best = std::min(best, std::abs(line->screenLocation(*shown) - at));
        return best;
    };
    while (nearestDistance(screen) < kNewGuideClearance) screen += kNewGuideStep;
    if (!shown) return 0;
    const CGPoint point = shown->convertPointToDocumentSpace(CGPointMake(screen, screen));
    return std::round(vertical ? point.x : point.y);
}

CGPoint KivGuidelines::screenCenterInScreenSpace() const {
    const auto shown = canvas();
    if (!shown) return CGPointMake(0, 0);
    const CGSize size = shown->openGLSize();
    return CGPointMake(std::round(size.width / 2), std::round(size.height / 2));
}

CGPoint KivGuidelines::screenCenterInDocumentSpace() const {
    const auto shown = canvas();
    return shown ? shown->screenCenterInDocumentSpace() : CGPointMake(0, 0);
}

// --- Guides for moving layers ------------------------------------------------------------------------

void KivGuidelines::configureDynamicBeforeMovingMergers(const std::vector<std::shared_ptr<KivContentMerger>>& moving,
                                                        const std::vector<std::shared_ptr<KivContentMerger>>& others) {
    // Lines of an earlier move describe old layer positions and would otherwise pile up with the
    // new ones.
    resetDynamic();
    const auto document = image();
    if (!document) return;
    const CGSize size = document->size();
    const double w = size.width;
    const double h = size.height;
    // Cut to whole pixels like the layer edges below, so that the two can be compared exactly.
    const auto wi = static_cast<double>(static_cast<long long>(w));
    const auto hi = static_cast<double>(static_cast<long long>(h));
    const double wc = std::floor(w / 2);
    const double hc = std::floor(h / 2);
    constexpr int vertical = KivGuidelineDirectionVertical;
    constexpr int horizontal = KivGuidelineDirectionHorizontal;
    // The six document lines are added whatever the snapping settings are; snappingGuidelines
    // leaves out the types that are switched off.
    addDynGuideWithLocation(0, vertical, 0, h, KivDynamicGuidelineTypeImageEdge);
    addDynGuideWithLocation(0, horizontal, 0, w, KivDynamicGuidelineTypeImageEdge);
    addDynGuideWithLocation(wi, vertical, 0, h, KivDynamicGuidelineTypeImageEdge);
    addDynGuideWithLocation(hi, horizontal, 0, w, KivDynamicGuidelineTypeImageEdge);
    addDynGuideWithLocation(wc, vertical, 0, h, KivDynamicGuidelineTypeImageCenter);
    addDynGuideWithLocation(hc, horizontal, 0, w, KivDynamicGuidelineTypeImageCenter);

    // The null rectangle is the neutral element of a union. Starting from a zero rectangle would
    // pull the origin into the bounds.
    CGRect movingBounds = CGRectNull;
    const auto addLayer = [&](const std::shared_ptr<KivContentMerger>& layer, bool isMoving) {
        if (!layer) return;
        const CGRect bounds = layer->contentBoundsInDocumentSpace();
        if (isMoving) movingBounds = CGRectUnion(movingBounds, bounds);
        // Edges are cut towards zero and centres rounded down: a layer from 10.6 to 50.2 gives
        // lines at 10 and 50 and a centre of floor(30.4) = 30.
        const auto x0 = static_cast<double>(static_cast<long long>(CGRectGetMinX(bounds)));
        const auto x1 = static_cast<double>(static_cast<long long>(CGRectGetMaxX(bounds)));
        const auto y0 = static_cast<double>(static_cast<long long>(CGRectGetMinY(bounds)));
        const auto y1 = static_cast<double>(static_cast<long long>(CGRectGetMaxY(bounds)));
        const double cx = std::floor(CGRectGetMidX(bounds));
        const double cy = std::floor(CGRectGetMidY(bounds));
        // An edge on the document's own edge, or a centre on its centre, already has a line and
        // gets no second one. Only like kinds are compared, so a layer edge on the document's
        // centre still adds a line.
        if (x0 != 0) addDynGuideWithLocation(x0, vertical, y0, y1, KivDynamicGuidelineTypeLayerEdge);
        if (x1 != wi) addDynGuideWithLocation(x1, vertical, y0, y1, KivDynamicGuidelineTypeLayerEdge);
        if (y0 != 0) addDynGuideWithLocation(y0, horizontal, x0, x1, KivDynamicGuidelineTypeLayerEdge);
        if (y1 != hi) addDynGuideWithLocation(y1, horizontal, x0, x1, KivDynamicGuidelineTypeLayerEdge);
        // A centre line starts as a single point at the layer's centre.
        // updateDynamicVisibilityForRect later stretches it towards the centre of the moving
        // rectangle.
        if (cx != wc) addDynGuideWithLocation(cx, vertical, cy, cy, KivDynamicGuidelineTypeLayerCenter);
        if (cy != hc) addDynGuideWithLocation(cy, horizontal, cx, cx, KivDynamicGuidelineTypeLayerCenter);
    };
    // Moving layers contribute lines too, so the place they started from can be found again during
    // the move.
    for (const auto& layer : moving) addLayer(layer, true);
    for (const auto& layer : others) addLayer(layer, false);
    if (!moving.empty() && !CGRectIsEmpty(movingBounds)) updateDynamicVisibilityForRect(movingBounds);
}

// Gives both extents the same range. The pair ending in 0 keeps the line's own range, while the
// other is rewritten as the rectangle moves; drawing covers the union of both. The line stays
// hidden until a rectangle meets it.
void KivGuidelines::addDynGuideWithLocation(double location, int direction, double start, double end, int type) {
    auto line = std::make_shared<KivGuideline>();
    line->setDirection(direction);
    line->setLocation(location);
    line->setLineStart0(start);
    line->setLineEnd0(end);
    line->setLineStart(start);
    line->setLineEnd(end);
    line->setDynamicGuidelineType(type);
    dynamicGuidelines_.push_back(std::move(line));
}

// Shows the lines that the rectangle touches with an edge or its centre, whatever type the line
// has, and hides the rest.
void KivGuidelines::updateDynamicVisibilityForRect(CGRect rect) {
    const auto trunc = [](double v) { return static_cast<double>(static_cast<long long>(v)); };
    // Cut in the same way as the layer edges the lines were made from, since the tests below
    // compare for equality: an edge at 10.6 meets a line at 10.
    const double minX = trunc(CGRectGetMinX(rect));
    const double maxX = trunc(CGRectGetMaxX(rect));
    const double minY = trunc(CGRectGetMinY(rect));
    const double maxY = trunc(CGRectGetMaxY(rect));
    // A centre between two pixels matches on either side: from 10 to 21 the middle is 15.5, so
    // lines at 15 and 16 both count.
    const double midX0 = std::floor(CGRectGetMidX(rect));
    const double midX1 = std::ceil(CGRectGetMidX(rect));
    const double midY0 = std::floor(CGRectGetMidY(rect));
    const double midY1 = std::ceil(CGRectGetMidY(rect));
    for (const auto& line : dynamicGuidelines_) {
        const double l = trunc(line->location());
        const bool vertical = line->direction() == KivGuidelineDirectionVertical;
        // Edges of the moving rectangle across the line, and the line's own centre values.
        const double low = vertical ? minX : minY;
        const double high = vertical ? maxX : maxY;
        const double mid0 = vertical ? midX0 : midY0;
        const double mid1 = vertical ? midX1 : midY1;
        const bool onEdge = l == low || l == high;
        const bool onCentre = l == mid0 || l == mid1;
        line->setVisible(onEdge || onCentre);
        // An edge match takes precedence over a centre match. The line then reaches along the
        // rectangle's side: for a layer spanning 100 to 200 and a rectangle spanning 300 to 400 it
        // is drawn from 100 to 400.
        if (onEdge) {
            line->setLineStart(vertical ? minY : minX);
            line->setLineEnd(vertical ? maxY : maxX);
        } else if (onCentre) {
            const double across = vertical ? midY0 : midX1;
            // Start and end coincide on purpose: the union with the line's own range then runs
            // from the source layer or document to the rectangle's centre.
            line->setLineStart(across);
            line->setLineEnd(across);
        }
    }
}

bool KivGuidelines::isAnyDynamicGuidelineVisible() const {
    return std::ranges::any_of(dynamicGuidelines_, [](const Guideline& line) { return line->visible(); });
}

// Stays true for one more call after the last line has disappeared, which lets a caller that
// redraws on true erase it. Visible, hidden, hidden gives true, true, false. Each call moves the
// remembered state on, so it should be asked once per update.
bool KivGuidelines::isOrWasAnyDynamicGuidelineVisible() {
    const bool visibleNow = isAnyDynamicGuidelineVisible();
    const bool result = visibleNow || wasVisible_;
    wasVisible_ = visibleNow;
    return result;
}

// --- Grid -----------------------------------------------------------------------------------------------

void KivGuidelines::configureGrid() {
    if (const auto document = image()) {
        gridWidth_ = static_cast<int>(document->size().width);
        gridHeight_ = static_cast<int>(document->size().height);
        gridSpacing_ = settingOr(*document, QStringLiteral("gridSpacing"), 100);
        gridSubdivisions_ = settingOr(*document, QStringLiteral("gridSubdivisions"), 4);
    }
    // The steps belong to the old spacing. Setting the remembered scale to 0 makes
    // updateGridVisibility work them out again even if the canvas scale has not changed.
    mainStep_ = 1;
    subdivisionStep_ = 1;
    gridVisibilityScale_ = 0;
}

void KivGuidelines::reconfigureGrid() {
    configureGrid();
    if (const auto shown = canvas()) shown->fullRefreshSynchronously();
}

// Counts the lines from 0 to the extent, hidden ones included. An extent of 250 with spacing 100
// and 4 subdivisions has 2 full cells of 4 lines, then 200, 225 and 250 in the last one: 11 lines.
int KivGuidelines::gridLineCount(int direction) const {
    const int extent = direction == KivGuidelineDirectionVertical ? gridWidth_ : gridHeight_;
    if (extent < 0) return 0;
    const int lastCell = extent / gridSpacing_;
    int inLastCell = 0;
    const double lastStart = static_cast<double>(lastCell) * gridSpacing_;
    for (int k = 0; k < gridSubdivisions_ && lastStart + k * static_cast<double>(gridSpacing_) / gridSubdivisions_ <= extent;
         ++k)
        ++inLastCell;
    return lastCell * gridSubdivisions_ + inLastCell;
}

std::vector<KivGuideline> KivGuidelines::gridGuidelines(int direction, double from, double to,
                                                        bool visibleOnly) const {
    std::vector<KivGuideline> lines;
    const bool vertical = direction == KivGuidelineDirectionVertical;
    const int extent = vertical ? gridWidth_ : gridHeight_;
    const int across = vertical ? gridHeight_ : gridWidth_;
    if (extent < 0 || to < from) return lines;
    const double spacing = gridSpacing_;
    // Limits the work to cells that overlap both the range and the grid. A range starting at -50
    // begins with cell 0, and one that ends below 0 gives no cells.
    const long long firstCell = std::max(0LL, static_cast<long long>(std::floor(from / spacing)));
    const long long lastCell = std::min<long long>(extent / gridSpacing_, static_cast<long long>(std::floor(to / spacing)));
    // Subdivisions are only shown while every main line is, so the shown lines
    // are every mainStep-th cell and every subdivisionStep-th line inside a cell.
    const long long cellStep = visibleOnly ? mainStep_ : 1;
    const int lineStep = visibleOnly ? subdivisionStep_ : 1;
    // Rounds up to a multiple of the step counted from cell 0, not from the range, so the same
    // lines are chosen wherever the view is scrolled: first cell 5 with step 4 gives (5 + 3) / 4 *
    // 4 = 8.
    for (long long cell = (firstCell + cellStep - 1) / cellStep * cellStep; cell <= lastCell; cell += cellStep) {
        const double start = static_cast<double>(cell) * spacing;
        for (int k = 0; k < gridSubdivisions_; k += lineStep) {
            // Worked out from the cell's start each time, so rounding errors do not add up along
            // the grid.
            const double x = start + k * spacing / gridSubdivisions_;
            if (x > extent || x > to) break;
            // Skips instead of stopping, because the first cell can begin before the range and
            // still have later lines inside it.
            if (x < from) continue;
            KivGuideline line;
            line.setDirection(direction);
            // Has to be set before the location, which is rounded according to it. Main lines fall
            // on whole pixels, while a subdivision such as 33.33 (spacing 100 in 3 parts) keeps
            // its fraction.
            line.setSnapToPixels(k == 0);
            line.setLocation(x);
            line.setSubdivision(k > 0);
            line.setLineStart0(0);
            line.setLineEnd0(across);
            line.setLineStart(0);
            line.setLineEnd(across);
            line.setVisible(k == 0 ? cell % mainStep_ == 0 : k % subdivisionStep_ == 0);
            lines.push_back(line);
        }
    }
    return lines;
}

// Thins the grid out so that neighbouring lines keep the least gap on screen. The result is kept
// in the two steps until the scale changes or configureGrid resets it.
void KivGuidelines::updateGridVisibility() {
    const double scale = canvasScale();
    if (scale == gridVisibilityScale_) return;
    gridVisibilityScale_ = scale;
    const double mainGap = gridSpacing_ * scale;
    const int n = gridSubdivisions_;
    subdivisionStep_ = n;
    // Takes the smallest divisor of the subdivision count that leaves enough room; a divisor keeps
    // the spacing even across main lines. Spacing 100 at scale 0.1 with 4 subdivisions has gaps of
    // 2.5, so step 2 with gaps of 5 is chosen. If none fits, the step stays n and just the main
    // lines remain.
    for (int i = 1; i <= n; ++i) {
        if (n % i == 0 && (mainGap / n) * i >= kLeastGridGap) {
            subdivisionStep_ = i;
            break;
        }
    }
    int exponent = 0;
    while (exponent < kLargestMainStepExponent && mainGap * std::ldexp(1.0, exponent) < kLeastGridGap) ++exponent;
    // The main step is a power of two, so zooming out drops every other shown line and the rest
    // stay in place. Spacing 100 at scale 0.01 has a gap of 1, which takes three doublings: every
    // 8th cell is shown.
    mainStep_ = 1 << exponent;
}

// --- Snapping ---------------------------------------------------------------------------------------------

namespace {

// The snapping distance of an axis that nothing catches.
constexpr double kNoDistance = std::numeric_limits<double>::max();

// Null when no tool is active or the active one does not have this interface; callers test for it.
std::shared_ptr<KivToolInterface> activeToolInterface() {
    return std::dynamic_pointer_cast<KivToolInterface>(KivPresetGroup::activeTool());
}

bool dynamicTypeSwitchedOn(const KivImage3& document, int type) {
    switch (type) {
        case KivDynamicGuidelineTypeImageEdge: return document.snapToImageBounds();
        case KivDynamicGuidelineTypeImageCenter: return document.snapToImageCenter();
        case KivDynamicGuidelineTypeLayerEdge: return document.snapToLayerBounds();
        case KivDynamicGuidelineTypeLayerCenter: return document.snapToLayerCenter();
        // Lines without a dynamic type are not governed by these switches and do not count as
        // dynamic targets.
        default: return false;
    }
}

}  // namespace

// Collects the stored lines that can catch a point now; holding Control suspends them all. Dynamic
// lines come first, and since nearestTarget keeps the earlier of two equally near lines, they win
// a tie against the user's guides.
std::vector<KivGuidelines::Guideline> KivGuidelines::snappingGuidelines() const {
    std::vector<Guideline> targets;
    const auto document = image();
    const auto tool = activeToolInterface();
    if (!document || (tool && tool->isControlKeyDown())) return targets;
    if ((tool && tool->snapToDynamicGuides()) || editing_) {
        for (const auto& line : dynamicGuidelines_)
            if (dynamicTypeSwitchedOn(*document, line->dynamicGuidelineType())) targets.push_back(line);
    }
    if (document->snapToGuidelines()) targets.insert(targets.end(), staticGuidelines_.begin(), staticGuidelines_.end());
    return targets;
}

// Follows the same Control rule as snappingGuidelines. It is asked separately because grid lines
// are not stored and have to be generated around the point.
bool KivGuidelines::snapsToGrid() const {
    const auto document = image();
    const auto tool = activeToolInterface();
    return document && !(tool && tool->isControlKeyDown()) && document->snapToGrid();
}

// Returns the line of one direction with the smallest distance, as a copy, since grid lines are
// temporary. The caller's function decides whether distance is measured in the document or on
// screen; gridNear is a document coordinate in either case. With dynamic off, the user's guides
// alone are searched, regardless of the snapping settings and the Control key.
template <typename Distance>
std::optional<KivGuideline> KivGuidelines::nearestTarget(int direction, bool dynamic, double gridNear,
                                                         Distance distance) const {
    std::optional<KivGuideline> best;
    double bestDistance = kFarthestLine;
    const auto consider = [&](const KivGuideline& line) {
        if (line.direction() != direction) return;
        const double d = distance(line);
        // Strictly less, so of equally near lines the first one considered stays, and stored lines
        // go before the grid.
        if (d < bestDistance) {
            bestDistance = d;
            best = line;
        }
    };
    for (const auto& line : dynamic ? snappingGuidelines() : staticGuidelines_) consider(*line);
    if (dynamic && snapsToGrid()) {
        // The nearest grid line to any coordinate lies within one spacing of it
        // once the coordinate is brought inside the grid.
        const int extent = direction == KivGuidelineDirectionVertical ? gridWidth_ : gridHeight_;
        // For a point outside the document the nearest grid line is at the border: -500 is
        // searched around 0. A non-finite coordinate is replaced because gridGuidelines converts
        // the range to integers, which is undefined for infinity and NaN.
        const double near = std::isfinite(gridNear) ? std::clamp(gridNear, 0.0, static_cast<double>(extent)) : 0.0;
        for (const auto& line : gridGuidelines(direction, near - gridSpacing_, near + gridSpacing_)) consider(line);
    }
    return best;
}

std::optional<KivGuideline> KivGuidelines::nearestHorizontalGuidelineAtLocation(double location, bool dynamic) const {
    return nearestTarget(KivGuidelineDirectionHorizontal, dynamic, location,
                         [location](const KivGuideline& line) { return std::abs(line.location() - location); });
}

std::optional<KivGuideline> KivGuidelines::nearestVerticalGuidelineAtLocation(double location, bool dynamic) const {
    return nearestTarget(KivGuidelineDirectionVertical, dynamic, location,
                         [location](const KivGuideline& line) { return std::abs(line.location() - location); });
}

namespace {

// The document coordinate of the line whose screen location is the given one:
// a line's screen location is an affine function of its location.
double locationAtScreenLocation(const KivCanvas& canvas, int direction, double screenLocation) {
    KivGuideline line;
    line.setDirection(direction);
    line.setSnapToPixels(false);
    line.setLocation(0);
    // Probes the mapping at 0 and 1 and inverts it. If these land at 20 and 22 the slope is 2, and
    // screen location 120 is document location (120 - 20) / 2 = 50. A falling axis works as well,
    // as its slope is merely negative.
    const double atZero = line.screenLocation(canvas);
    line.setLocation(1);
    const double slope = line.screenLocation(canvas) - atZero;
    return slope == 0 ? 0 : (screenLocation - atZero) / slope;
}

}  // namespace

std::optional<KivGuideline> KivGuidelines::nearestHorizontalGuidelineAtScreenLocation(double screenLocation) const {
    const auto shown = canvas();
    if (!shown) return std::nullopt;
    // Distances are compared on screen, but the grid has to be generated around a document
    // coordinate, hence the conversion.
    return nearestTarget(KivGuidelineDirectionHorizontal, true,
                         locationAtScreenLocation(*shown, KivGuidelineDirectionHorizontal, screenLocation),
                         [&](const KivGuideline& line) { return std::abs(line.screenLocation(*shown) - screenLocation); });
}

std::optional<KivGuideline> KivGuidelines::nearestVerticalGuidelineAtScreenLocation(double screenLocation) const {
    const auto shown = canvas();
    if (!shown) return std::nullopt;
    return nearestTarget(KivGuidelineDirectionVertical, true,
                         locationAtScreenLocation(*shown, KivGuidelineDirectionVertical, screenLocation),
                         [&](const KivGuideline& line) { return std::abs(line.screenLocation(*shown) - screenLocation); });
}

// Picks at most one line per direction, the horizontal one first. No value means there was no
// candidate at all; an empty list means that the candidates were too far away.
std::optional<std::vector<KivGuideline>> KivGuidelines::nearestGuidelinesAtLocation(CGPoint location,
                                                                                    double radius) const {
    const auto shown = canvas();
    const double documentRadius = shown ? shown->convertSizeToDocumentSpace(CGSizeMake(radius, radius)).width : 0;
    const auto horizontal = nearestHorizontalGuidelineAtLocation(location.y, true);
    const auto vertical = nearestVerticalGuidelineAtLocation(location.x, true);
    if (!horizontal && !vertical) return std::nullopt;
    std::vector<KivGuideline> caught;
    // Strictly inside the radius, so without a canvas, where the radius is 0, nothing is caught,
    // not even an exact hit.
    if (horizontal && std::abs(horizontal->location() - location.y) < documentRadius) caught.push_back(*horizontal);
    if (vertical && std::abs(vertical->location() - location.x) < documentRadius) caught.push_back(*vertical);
    return caught;
}

// Each axis snaps on its own: with a vertical line at 100 and a horizontal one at 50 both in
// reach, (101, 48) becomes (100, 50); with just the vertical one it becomes (100, 48).
CGPoint KivGuidelines::snappedLocation(CGPoint location) const {
    const auto caught = nearestGuidelinesAtLocation(location, SnappingRadius);
    if (!caught) return location;
    for (const auto& line : *caught) {
        if (line.direction() == KivGuidelineDirectionHorizontal) location.y = line.location();
        else location.x = line.location();
    }
    return location;
}

CGSize KivGuidelines::snappingDistance(CGPoint location) const {
    // An axis that nothing catches keeps the largest value, so it loses against any real distance
    // when a caller looks for the smallest.
    CGSize distance = CGSizeMake(kNoDistance, kNoDistance);
    const auto caught = nearestGuidelinesAtLocation(location, SnappingRadius);
    if (!caught) return distance;
    for (const auto& line : *caught) {
        if (line.direction() == KivGuidelineDirectionHorizontal) distance.height = std::abs(location.y - line.location());
        else distance.width = std::abs(location.x - line.location());
    }
    return distance;
}

// Intersects the guide with the endless line through p1 and p2, so the result can lie beyond
// either point. For a horizontal guide at 50 and the points (0, 0) and (10, 20), the denominator
// is -20 and t is -50 / -20 = 2.5, which gives (25, 50).
std::optional<CGPoint> KivGuidelines::intersectionOfGuideline(const KivGuideline& guideline, CGPoint p1, CGPoint p2) {
    const bool horizontal = guideline.direction() == KivGuidelineDirectionHorizontal;
    const double gx = horizontal ? 1 : 0;
    const double gy = horizontal ? 0 : 1;
    const double gx0 = horizontal ? 0 : guideline.location();
    const double gy0 = horizontal ? guideline.location() : 0;
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double denominator = dx * gy - dy * gx;
    // Zero when the line runs parallel to the guide, and also when p1 and p2 coincide.
    if (denominator == 0) return std::nullopt;
    const double t = ((p1.y - gy0) * gx - (p1.x - gx0) * gy) / denominator;
    return CGPointMake(p1.x + t * dx, p1.y + t * dy);
}

// Looks for guides near the foot and returns the point where one of them crosses the line, so that
// snapping keeps the point on that line. Of two crossings, the one nearer to the foot on screen
// wins.
std::optional<CGPoint> KivGuidelines::snappingCrossing(CGPoint foot, CGPoint p1, CGPoint p2) const {
    const auto caught = nearestGuidelinesAtLocation(foot, SnappingRadius);
    if (!caught || caught->empty()) return std::nullopt;
    const auto shown = canvas();
    const CGPoint footOnScreen = shown ? shown->convertPointFromDocumentSpace(foot) : CGPointZero;
    std::optional<CGPoint> best;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& line : *caught) {
        const auto crossing = intersectionOfGuideline(line, p1, p2);
        if (!crossing) continue;
        const CGPoint onScreen = shown ? shown->convertPointFromDocumentSpace(*crossing) : CGPointZero;
        const float d = std::hypot(static_cast<float>(onScreen.x - footOnScreen.x),
                                   static_cast<float>(onScreen.y - footOnScreen.y));
        // The first crossing is taken whatever its distance, so a result exists as soon as one
        // guide crosses the line.
        if (!best || d < bestDistance) {
            bestDistance = d;
            best = *crossing;
        }
    }
    return best;
}

namespace {

// The foot of the perpendicular from a point to the line through p1 and p2.
CGPoint footOnLine(CGPoint point, CGPoint p1, CGPoint p2) {
    const double lengthSquared = (p1.x - p2.x) * (p1.x - p2.x) + (p1.y - p2.y) * (p1.y - p2.y);
    // Coinciding points define no direction; p1 is returned and the division by zero avoided.
    if (lengthSquared == 0) return p1;
    // The share of the way from p1 to p2 at which the foot lies. For the point (3, 4) and a line
    // from (0, 0) to (10, 0) it is 30 / 100 = 0.3, so the foot is (3, 0).
    const double t = ((point.x - p1.x) * (p2.x - p1.x) + (point.y - p1.y) * (p2.y - p1.y)) / lengthSquared;
    return CGPointMake(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y));
}

}  // namespace

// Snaps along a given line instead of along the axes. If nothing is caught, the original location
// comes back, not its foot on the line.
CGPoint KivGuidelines::snappedLocation(CGPoint location, CGPoint usingSnappingLineP1,
                                       CGPoint andSnappingLineP2) const {
    const CGPoint foot = footOnLine(location, usingSnappingLineP1, andSnappingLineP2);
    const auto crossing = snappingCrossing(foot, usingSnappingLineP1, andSnappingLineP2);
    if (!crossing) return location;
    const auto shown = canvas();
    if (!shown) return location;
    const CGPoint a = shown->convertPointFromDocumentSpace(*crossing);
    const CGPoint b = shown->convertPointFromDocumentSpace(foot);
    // A guide can pass close to the foot and still cross the line far away when the two are nearly
    // parallel, so the crossing itself is tested again, in screen units.
    return std::hypot(a.x - b.x, a.y - b.y) <= SnappingRadius ? *crossing : location;
}

CGSize KivGuidelines::snappingDistance(CGPoint location, CGPoint usingSnappingLineP1,
                                       CGPoint andSnappingLineP2) const {
    const CGPoint foot = footOnLine(location, usingSnappingLineP1, andSnappingLineP2);
    const auto crossing = snappingCrossing(foot, usingSnappingLineP1, andSnappingLineP2);
    // Here both axes have a distance or neither has, because the crossing fixes both coordinates
    // at once.
    if (!crossing) return CGSizeMake(kNoDistance, kNoDistance);
    return CGSizeMake(std::abs(location.x - crossing->x), std::abs(location.y - crossing->y));
}

// --- Pixel grid ----------------------------------------------------------------------------------------------

bool KivGuidelines::shouldDisplayPixelGrid() const {
    const auto shown = canvas();
    return shown && scaleOf(shown->canvasTransform()) >= kPixelGridScale;
}

// The bands are kept until the canvas transform changes, because rebuilding converts four corners
// per line. The returned reference is to the member itself, so a later call can change what it
// shows.
const std::vector<std::array<CGPoint, 4>>& KivGuidelines::pixelGridArrayOfPoints() {
    const auto shown = canvas();
    if (!shown) {
        // Forgetting the transform forces a rebuild once there is a canvas again.
        pixelGridTransform_.reset();
        pixelGridArrayOfPoints_.clear();
        return pixelGridArrayOfPoints_;
    }
    const CGAffineTransform transform = shown->canvasTransform();
    if (pixelGridTransform_ && *pixelGridTransform_ == transform) return pixelGridArrayOfPoints_;
    pixelGridTransform_ = transform;
    pixelGridArrayOfPoints_.clear();
    const CGRect visible = shown->canvasRectInDocumentSpace();
    const auto document = image();
    const double width = document ? static_cast<long long>(document->size().width) : 0;
    const double height = document ? static_cast<long long>(document->size().height) : 0;
    const auto firstX = static_cast<long long>(CGRectGetMinX(visible));
    const auto lastX = static_cast<long long>(CGRectGetMaxX(visible));
    const auto firstY = static_cast<long long>(CGRectGetMinY(visible));
    const auto lastY = static_cast<long long>(CGRectGetMaxY(visible));
    // One line per whole document pixel across the visible range. The same extent is passed for
    // both pairs, since the band covers their union, and this ends the lines at the document's
    // border.
    for (long long x = firstX; x <= lastX; ++x)
        pixelGridArrayOfPoints_.push_back(KivGuideline::screenPointsForLocation(
            *shown, static_cast<double>(x), KivGuidelineDirectionVertical, 0, 0, height, height));
    for (long long y = firstY; y <= lastY; ++y)
        pixelGridArrayOfPoints_.push_back(KivGuideline::screenPointsForLocation(
            *shown, static_cast<double>(y), KivGuidelineDirectionHorizontal, 0, 0, width, width));
    return pixelGridArrayOfPoints_;
}

// --- Helpers --------------------------------------------------------------------------------------------------

std::shared_ptr<KivCanvas> KivGuidelines::canvas() const {
    // Looked up on each call rather than kept. The result is null without a document, which is why
    // users of it here test it first.
    const auto document = image();
    return document ? document->canvas() : nullptr;
}

double KivGuidelines::canvasScale() const {
    const auto shown = canvas();
    // The 0 for a missing canvas equals the value configureGrid stores, so updateGridVisibility
    // then returns early and leaves both steps at 1.
    return shown ? scaleOf(shown->canvasTransform()) : 0;
}
