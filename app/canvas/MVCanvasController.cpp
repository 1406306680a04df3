/*
 * Turns changes of the document into frames on the GL view. Notifications only record what is
 * needed, a refresh strength and whether tiles must be processed first, and displayLinkCallback()
 * works that off, one step per frame; the synchronous paths process at once and call it directly.
 * A frame takes one of two passes: the normal one shows the current mipmap level, the fast one,
 * used while the canvas moves, stacks levels from coarse to fine. Work that must wait until a
 * frame has been shown, such as committing a stroke or ending a movement, is kept in flags that
 * the callback reads after the display.
 */
#include "app/canvas/MVCanvasController.h"

#include "app/canvas/MVDisplayLink.h"
#include "app/canvas/MVGLDisplayView.h"
#include "engine/brush/KivDrawable3.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivImageSelect.h"
#include "engine/document/KivSelectable.h"
#include "engine/graph/KivGraphActiveImage.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/graph/KivStorage2Operations.h"
#include "engine/selection/KivSelectionRenderer.h"
#include "engine/storage/KivAuxStorage.h"
#include "engine/storage/KivPixelFormat.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/storage/KivTiledBuffer.h"
#include "foundation/KivObserver.h"
#include "platform/MainScreen.h"
#include "platform/MainTimer.h"
#include "platform/Notification.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kStrokeDidDrawNotification = QStringLiteral("KivStrokeDidDraw");
const QString kSelectionChangedNotification = QStringLiteral("KivSelection2Changed");

// The flags travel in a map that is the notification's object. A missing key, or an object that is
// no map, reads as false.
bool objectFlag(const Notification& notification, const char* key) {
    return notification.object().toMap().value(QString::fromLatin1(key)).toBool();
}

KivProcessingManager& processingManager() { return KivProcessingManager::sharedInstance(); }

bool hasSelection(const KivImage3& image) { return image.select() && image.select()->hasSelection(); }

void updateMarchingAnts(const KivImage3& image) {
    // Without a selection there is no outline to rebuild.
    if (hasSelection(image) && image.selectable()) image.selectable()->updateMarchingAnts();
}

// Commits the finished stroke of the active layer's drawable into the layer,
// now that the pass showing its last dabs is on screen.
void commitActiveDrawable(const KivImage3& image) {
    if (const auto drawable = std::dynamic_pointer_cast<KivDrawable3>(image.activeDrawable())) drawable->doBlit();
}

}  // namespace

std::shared_ptr<MVCanvasController> MVCanvasController::initWithDocument(
    const std::shared_ptr<KivImage3>& document, std::shared_ptr<MVGLDisplayView> glDisplayView,
    const DisplayLinkMaker& displayLinkMaker) {
    std::shared_ptr<MVCanvasController> controller(new MVCanvasController());
    controller->document_ = document;
    controller->glDisplayView_ = std::move(glDisplayView);
    if (controller->glDisplayView_ && document) controller->glDisplayView_->attachToCanvas(document->canvas());
    // The controller owns the display link and the link owns the frame function, so a strong
    // pointer in it would keep the controller alive for ever.
    const std::weak_ptr<MVCanvasController> weak = controller;
    MVDisplayLink::Frame frame = [weak] {
        if (const auto self = weak.lock()) self->displayLinkCallback();
    };
    controller->displayLink_ = displayLinkMaker ? displayLinkMaker(std::move(frame))
                                                : MVDisplayLink::displayLinkWithFrame(std::move(frame));
    controller->observeNotifications();
    // Has to come after the controller is held by a shared pointer: the timer uses
    // weak_from_this(), which yields nothing inside a constructor.
    controller->scheduleMarchingAnts();
    return controller;
}

MVCanvasController::~MVCanvasController() { cleanup(); }

std::shared_ptr<KivImage3> MVCanvasController::activeImage() {
    return std::dynamic_pointer_cast<KivImage3>(KivGraphActiveImage::activeImage());
}

std::shared_ptr<KivCanvas> MVCanvasController::activeCanvas() {
    const auto image = activeImage();
    return image ? image->canvas() : nullptr;
}

void MVCanvasController::observeNotifications() {
    const auto document = document_.lock();
    const auto center = document ? document->notificationCenter() : nullptr;
    // Registers without naming a centre, while onDocument below names the document's own, so most
    // changes are heard only from this document.
    const auto onDefault = [this](const QString& name, void (MVCanvasController::*selector)(const Notification&)) {
        observers_.push_back(KivObserver::observeNotification(name, this, selector));
    };
    const auto onDocument = [this, &center](const QString& name,
                                            void (MVCanvasController::*selector)(const Notification&)) {
        observers_.push_back(KivObserver::observeNotification(name, this, selector, nullptr, center));
    };
    // Heard without regard to the document's centre, as is the selection change below.
    onDefault(KivCanvas::TransformDidChangeNotification, &MVCanvasController::canvasTransformChanged);
    onDocument(KivCanvas::TransformDidStartChangingNotification, &MVCanvasController::canvasTransformStartedChanging);
    onDocument(KivCanvas::TransformDidEndChangingNotification, &MVCanvasController::canvasTransformEndedChanging);
    onDocument(KivCanvas::LayerDidStartModifyingNotification, &MVCanvasController::layerStartedModifying);
    onDocument(KivCanvas::LayerDidModifyNotification, &MVCanvasController::layerModified);
    onDocument(KivCanvas::LayerDidEndModifyingNotification, &MVCanvasController::layerEndedModifying);
    onDocument(KivCanvas::ContentDidChangeNotification, &MVCanvasController::canvasContentChanged);
    onDocument(kStrokeDidDrawNotification, &MVCanvasController::strokeDidDraw);
    onDefault(kSelectionChangedNotification, &MVCanvasController::selectionDidChange);
    onDocument(KivCanvas::RefreshRequestNotification, &MVCanvasController::dirtyRefresh);
}

// May run more than once: each member is reset after it is invalidated, and the destructor comes
// here again. Clearing the timer also ends its chain.
void MVCanvasController::cleanup() {
    if (marchingAntsTimer_) marchingAntsTimer_->invalidate();
    marchingAntsTimer_.reset();
    if (displayLink_) displayLink_->invalidate();
    displayLink_.reset();
}

// The interval shrinks as the screen scale grows: 0.1 s at scale 1, 0.05 s at scale 2.
double MVCanvasController::marchingAntsInterval() { return 0.1 / static_cast<float>(MainScreen::scale()); }

void MVCanvasController::scheduleMarchingAnts() {
    // The pending timer must not keep the controller alive; if the controller has gone, the tick
    // does nothing.
    const std::weak_ptr<MVCanvasController> weak = weak_from_this();
    marchingAntsTimer_ = MainTimer::scheduledTimer(marchingAntsInterval(), [weak] {
        const auto self = weak.lock();
        // An empty timer means that cleanup() has run, and a late tick must not start the chain
        // again.
        if (!self || !self->marchingAntsTimer_) return;
        self->marchingAntsTimerAction();
        // Repeats until cleanup.
        if (self->marchingAntsTimer_) self->scheduleMarchingAnts();
    });
}

// --- The frame ---------------------------------------------------------------------------------

void MVCanvasController::displayLinkCallback() {
    // Requests made while disabled are kept and served once the controller is enabled.
    if (!enabled_) return;
    const auto image = activeImage();
    auto& manager = processingManager();
    if (process_ && !fastLoQualityDisplay_) {
        // This frame only starts the processing; showing is left to a later one. During a movement
        // the branch is skipped, so process_ stays set and the processing follows when the
        // movement is over.
        process_ = false;
        manager.asyncProcessDirtyVisible();
        return;
    }
    // What cannot be shown now stays requested for a later frame.
    if (processing_ || !image || refresh_ == MVCanvasRefreshNone) return;
    // A hidden or minimised window draws nothing, yet its request survives.
    if (activeQuery_ && !activeQuery_()) return;
    if (!glDisplayView_ || !glDisplayView_->isReady() || !manager.canDisplay()) return;

    // The synchronous refreshes call this method directly; the flag stops such a call made during
    // a display from starting a second pass inside the first.
    processing_ = true;
    manager.displayingStarted();
    if (fastLoQualityDisplay_) {
        fastDisplay();
    } else {
        normalDisplay();
        drawMarchingAnts();
    }
    processing_ = false;
    // Only a frame that got this far clears the request; the early returns above leave it pending.
    refresh_ = MVCanvasRefreshNone;
    if (blitAfterRefresh_) {
        // Lowered before the commit, so that another commit asked for while this one runs is not
        // lost.
        blitAfterRefresh_ = false;
        commitActiveDrawable(*image);
    }
    manager.displayingEnded();
    // Set when a movement ended: the manager hears of the end only now that a frame has been shown
    // after it.
    if (transformEndsAfterRefresh_) {
        transformEndsAfterRefresh_ = false;
        manager.canvasMovingEnded();
    }
}

// --- Refresh requests --------------------------------------------------------------------------

void MVCanvasController::requestRefresh(MVCanvasRefresh strength) {
    // A dirty request after a full one still needs the full pass: the union is kept.
    refresh_ = std::max(refresh_, static_cast<int>(strength));
}

// Draws nothing itself. With the canvas at rest, the next frame starts the processing and the one
// after it is the earliest to show the result.
void MVCanvasController::fullRefresh() {
    requestRefresh(MVCanvasRefreshFull);
    process_ = true;
}

// Takes the same two steps as fullRefresh(), but a full request already pending stays full.
void MVCanvasController::asyncDirtyRefresh() {
    requestRefresh(MVCanvasRefreshDirty);
    process_ = true;
}

// Processes and shows within the call. process_ has to be cleared before the callback, which would
// otherwise spend the call on starting the processing again. If nothing can be shown now, the
// request waits for a later frame.
void MVCanvasController::syncFullRefresh() {
    requestRefresh(MVCanvasRefreshFull);
    processingManager().syncProcessDirtyVisible();
    process_ = false;
    displayLinkCallback();
}

// As syncFullRefresh(), but what is already on the drawable is kept and drawn over.
void MVCanvasController::syncDirtyRefresh() {
    requestRefresh(MVCanvasRefreshDirty);
    processingManager().syncProcessDirtyVisible();
    process_ = false;
    displayLinkCallback();
}

void MVCanvasController::dirtyRefresh(const Notification& notification) {
    // The two flags are independent, which gives four cases; a notification with neither asks for
    // a dirty refresh at the next frames.
    const bool full = objectFlag(notification, "full");
    const bool synchronously = objectFlag(notification, "synchronously");
    if (full && synchronously) {
        syncFullRefresh();
    } else if (full) {
        fullRefresh();
    } else if (synchronously) {
        syncDirtyRefresh();
    } else {
        asyncDirtyRefresh();
    }
}

// --- Observed changes --------------------------------------------------------------------------

void MVCanvasController::canvasTransformChanged(const Notification&) {
    // Transform changes are not tied to this document's centre, so they can still arrive after the
    // document has gone.
    if (!document_.lock()) return;
    if (const auto image = activeImage()) {
        // The zoom decides the level, so the level is set before the visibility of the tiles is
        // worked out.
        image->setMipmapLevel(mipmapLevelForCurrentZoom());
        image->updateTilesVisibility();
    }
    fullRefresh();
}

void MVCanvasController::canvasTransformStartedChanging(const Notification&) {
    fastLoQualityDisplay_ = true;
    // A new movement may start before the closing frame of the last one was shown. Its pending end
    // is dropped, or that frame would report the end in the middle of the new movement.
    transformEndsAfterRefresh_ = false;
    processingManager().canvasMovingStarted();
}

void MVCanvasController::canvasTransformEndedChanging(const Notification&) {
    const auto image = activeImage();
    if (image) image->updateTilesVisibility();
    // Lowered before the refresh below, so that the next frame processes the tiles the movement
    // left waiting and shows them in the normal pass.
    fastLoQualityDisplay_ = false;
    if (image) updateMarchingAnts(*image);
    fullRefresh();
    // The canvas counts as moving until the first full-quality frame after the movement is shown.
    if (!processingManager().isCanvasMoving()) processingManager().canvasMovingStarted();
    // Read by displayLinkCallback() once a frame has been shown.
    transformEndsAfterRefresh_ = true;
}

// The outline stays hidden until the matching end; drawMarchingAnts() tests the flag.
void MVCanvasController::layerStartedModifying(const Notification&) { hideMarchingAnts_ = true; }

// Synchronous, so each step of the change is shown as it is made instead of waiting for the
// display link.
void MVCanvasController::layerModified(const Notification&) { syncDirtyRefresh(); }

void MVCanvasController::layerEndedModifying(const Notification&) {
    // The outline is rebuilt before the refresh that brings it back.
    hideMarchingAnts_ = false;
    if (const auto image = activeImage()) updateMarchingAnts(*image);
    fullRefresh();
}

void MVCanvasController::canvasContentChanged(const Notification& notification) {
    processingManager().processHighestMipmap();
    if (objectFlag(notification, "synchronously")) {
        syncDirtyRefresh();
    } else {
        fullRefresh();
    }
}

// The path of a stroke from dabs to screen within one call: note the dirty tiles, process them,
// show only those. When the notification carries "blit", the finished stroke is committed after
// the frame that shows it.
void MVCanvasController::strokeDidDraw(const Notification& notification) {
    // A commit still waiting for its display is kept: a later group of dabs
    // must not drop it.
    blitAfterRefresh_ = blitAfterRefresh_ || objectFlag(notification, "blit");
    const auto image = activeImage();
    if (image) {
        // The graph is brought up to date before its buffer is asked for the dirty tiles.
        image->updateGraphIfNecessary();
        const auto buffer = image->getGLBuffer();
        // An empty list, unlike none at all, still tells normalDisplay() that nothing but these
        // tiles changed.
        justProcessedDirtyStorages_ = buffer ? buffer->dirtyVisibleStorages() : std::vector<std::shared_ptr<KivStorage2>>{};
        // What of each changed, taken before processing cleans them.
        justProcessedDirtyRects_.clear();
        // One rectangle per tile in the same order; the index is the only link between the two
        // lists.
        for (const auto& tile : *justProcessedDirtyStorages_)
            justProcessedDirtyRects_.push_back(tile->dirtyRectInDocumentSpace());
    }
    processingManager().syncProcessDirtyVisible();
    // The tiles are already processed, so the callback can go straight to the display.
    process_ = false;
    requestRefresh(MVCanvasRefreshDirty);
    displayLinkCallback();
    // Valid for this one call only. If the frame could not be shown, a later dirty pass has no
    // list and draws all visible tiles instead, which covers these as well.
    justProcessedDirtyStorages_.reset();
    justProcessedDirtyRects_.clear();
}

void MVCanvasController::selectionChanged() { fullRefresh(); }

void MVCanvasController::selectionDidChange(const Notification&) { selectionChanged(); }

// --- Mipmap level ------------------------------------------------------------------------------

int32_t MVCanvasController::mipmapLevelForZoom(float zoom) {
    // Written as a negation so that NaN is caught too. Such a zoom, like zero or a negative one,
    // counts as 1 and gives level 1.
    if (!(zoom >= 0.0001f)) zoom = 1.0f;
    if (zoom >= 0.7f) return 1;
    int32_t doublings = 0;
    // Counts the doublings needed to reach 0.7. A zoom of 0.3 goes to 0.6 and 1.2, two doublings,
    // so level 3; 0.5 needs one and gives level 2.
    while (zoom < 0.7f) {
        zoom *= 2.0f;
        ++doublings;
    }
    // Level 4 is the coarsest: a zoom of 0.05 needs four doublings, which would make 5, and is
    // held at 4.
    return std::min(doublings + 1, 4);
}

int32_t MVCanvasController::mipmapLevelForCurrentZoom() const {
    const auto canvas = activeCanvas();
    // Without a canvas the zoom counts as 1, which is level 1.
    return mipmapLevelForZoom(canvas ? canvas->canvasZoom() : 1.0f);
}

// --- Display passes ------------------------------------------------------------------------------

void MVCanvasController::normalDisplay() {
    const auto image = activeImage();
    const auto buffer = image ? image->getGLBuffer() : nullptr;
    const bool full = refresh_ == MVCanvasRefreshFull;
    std::vector<std::shared_ptr<KivStorage2>> tiles;
    std::vector<CGRect> changedRects;
    // Right after a stroke only its tiles are drawn. A full pass clears the drawable and so needs
    // every visible tile, even when such a list exists.
    if (!full && justProcessedDirtyStorages_) {
        tiles = *justProcessedDirtyStorages_;
        changedRects = justProcessedDirtyRects_;
    } else if (buffer) {
        tiles = buffer->visibleStorages();
    }
    glDisplayView_->setDrawTiles(updateDisplayVariablesWithTiles(tiles, changedRects));
    glDisplayView_->prepareToDisplay();
    // A dirty pass must not clear, since it redraws only part of the picture and relies on the
    // rest still being there.
    if (full) glDisplayView_->clear();
    glDisplayView_->draw();
    drawMarchingAnts();
    glDisplayView_->display();
    glDisplayView_->finishDrawing();
    // Comes after the drawing is finished, because the tiles' premultiplied copies are in use
    // until then.
    finalizeTiles();
}

// Readies the tiles for a fast pass. The image's mipmap level is changed on the way, as the buffer
// and the visibility depend on it, and is put back at the end.
void MVCanvasController::unswapIfNecessaryForFastDisplay() {
    const auto image = activeImage();
    if (!image) return;
    const int32_t level = image->mipmapLevel();
    if (level > 4) return;
    for (int32_t l = 4; l >= level; --l) {
        image->setMipmapLevel(l);
        image->updateTilesVisibility();
        const auto buffer = image->getGLBuffer();
        // The finer levels only get their visibility updated. Level 4 is the backdrop that is
        // shown whether ready or not, so its tiles alone are brought in here.
        if (!buffer || l != 4) continue;
        const auto tiles = refresh_ == MVCanvasRefreshFull ? buffer->visibleStorages() : buffer->dirtyVisibleStorages();
        for (const auto& tile : tiles) {
            // Tiles drawn on the CPU are read where they are.
            if (glDisplayView_ && glDisplayView_->drawsTilesOnTheCPU()) {
                (void)tile->unswapIfNecessary();
            } else {
                tile->loadToVRAMForReadingAndWriting();
            }
        }
    }
    image->setMipmapLevel(level);
}

void MVCanvasController::fastDisplay() {
    const auto image = activeImage();
    if (!image) return;
    // Remembered because the loop below moves the image through the levels; it is restored once
    // the tiles are drawn.
    const int32_t level = image->mipmapLevel();
    const bool full = refresh_ == MVCanvasRefreshFull;
    unswapIfNecessaryForFastDisplay();
    // Coarsest first: the finer tiles that are ready cover them.
    std::vector<MVCanvasDrawTile> combined;
    // At level 2 the order is 4, 3, 2. Where a tile of level 2 is not ready, the coarser one drawn
    // before it remains visible, blurred but without a hole.
    for (int32_t l = 4; l >= level; --l) {
        image->setMipmapLevel(l);
        const auto buffer = image->getGLBuffer();
        if (!buffer) continue;
        // Called while the image is set to level l, because the method reads that level to decide
        // whether unready tiles are left out.
        auto list = updateDisplayVariablesWithTiles(full ? buffer->visibleStorages() : buffer->dirtyVisibleStorages());
        std::move(list.begin(), list.end(), std::back_inserter(combined));
    }
    glDisplayView_->prepareToDisplay();
    if (full) glDisplayView_->clear();
    glDisplayView_->setDrawTiles(std::move(combined));
    glDisplayView_->draw();
    image->setMipmapLevel(level);
    glDisplayView_->display();
    glDisplayView_->finishDrawing();
    finalizeTiles();
}

// Makes the list of what to draw from the tiles, in their order. An entry carries either the tile
// itself, for drawing on the CPU, or a premultiplied copy that stays locked until finalizeTiles().
// Null tiles are left out, so the result can be shorter than the input.
std::vector<MVCanvasDrawTile> MVCanvasController::updateDisplayVariablesWithTiles(
    const std::vector<std::shared_ptr<KivStorage2>>& tiles, const std::vector<CGRect>& changedRects) {
    const auto canvas = activeCanvas();
    const auto image = activeImage();
    const CGAffineTransform transform = canvas ? canvas->canvasTransform() : CGAffineTransform{};
    // While the canvas moves, levels 1 to 3 show only what is ready; level 4 shows everything.
    const bool readyOnly = fastLoQualityDisplay_ && !(image && image->mipmapLevel() > 3);
    std::vector<MVCanvasDrawTile> list;
    list.reserve(tiles.size());
    const bool onTheCPU = glDisplayView_ && glDisplayView_->drawsTilesOnTheCPU();
    for (size_t index = 0; index < tiles.size(); ++index) {
        const auto& tile = tiles[index];
        if (!tile) continue;
        // Loading or processing such a tile now would hold up the movement; a coarser level stands
        // in for it.
        if (readyOnly && (tile->isSwapped() || tile->dirty())) continue;
        // The corners read below must belong to the transform of this frame.
        tile->updatePointsTransformedIfNecessary(transform);
        MVCanvasDrawTile entry;
        // A tile in another format goes through the copy below even when drawing happens on the
        // CPU.
        if (onTheCPU && tile->format() == KivPixelFormat::RGBA8) {
            // Drawn from the display tile itself: no copy, no draw.
            entry.tile = tile;
            // The index is that of the input, not of the list, so skipped tiles do not shift the
            // rectangles. The fast pass gives none, and the entry then keeps its default.
            if (index < changedRects.size()) entry.changedRectInDocumentSpace = changedRects[index];
        } else {
            tile->loadToVRAMForReadingAndWriting();
            entry.storage = premultiplyStorage(*tile);
            // The copy has to stay loaded until the GL view has drawn it.
            entry.storage->preventFromSwapping();
        }
        entry.tileLevel = tile->level();
        const auto& corners = tile->pointsTransformed();
        // An entry has room for four corners; fewer are taken if the tile has fewer.
        for (size_t i = 0; i < 4 && i < corners.size(); ++i) entry.vertices[i] = corners[i];
        entry.textureCoords = tile->textureCoords();
        list.push_back(std::move(entry));
    }
    if (glDisplayView_) glDisplayView_->setCanvasTransform(transform);
    return list;
}

// Makes the copy that is drawn in place of the tile, leaving the tile's own pixels as they are.
// The caller receives it locked and has to see that finalizeTiles() unlocks it.
std::shared_ptr<KivAuxStorage> MVCanvasController::premultiplyStorage(KivStorage2& tile) {
    auto copy = KivStorageManager::sharedInstance().getUnlockedAuxStorageWithFormat(tile.format());
    // Locked before it is filled, so the copy is not handed out again as a free one while this
    // frame uses it.
    copy->auxLock();
    // Place, level and texture coordinates are taken over, so the copy stands for the same part of
    // the document as the tile.
    copy->setLocation(tile.location());
    copy->setLevel(tile.level());
    copy->setPlainColor(tile.plainColor());
    copy->setRectInPixels(tile.rectInPixels());
    copy->setUntrimmedRectInPixels(tile.untrimmedRectInPixels());
    copy->setRectInDocumentSpace(tile.rectInDocumentSpace());
    copy->setUntrimmedRectInDocumentSpace(tile.untrimmedRectInDocumentSpace());
    copy->setTextureCoords(tile.textureCoords());
    premultiplyStorageToDestStorage(tile, *copy);
    return copy;
}

void MVCanvasController::finalizeTiles() {
    // Gives back the locks taken in premultiplyStorage(). Entries drawn on the CPU have no storage
    // and hold no lock.
    for (const MVCanvasDrawTile& tile : glDisplayView_->drawTiles())
        if (tile.storage) tile.storage->auxUnlock();
    // The emptied list lets go of the tiles and copies; without this the GL view would hold them
    // until the next frame.
    glDisplayView_->setDrawTiles({});
}

// --- Marching ants -------------------------------------------------------------------------------

std::vector<MVCanvasController::AntGroup> MVCanvasController::marchingAntsGroups(double scale, int phase) {
    // The groups the outline was sorted into at this scale: half of them black,
    // then white ones with a few left out, the gap widening with the scale.
    const int cycle = KivSelectionRenderer::numberOfGroupsForFactor(static_cast<float>(scale));
    // With a cycle of 16 there are 8 black groups, 2 left out and 16 - 8 - 2 = 6 white ones. With
    // 8 it is 4 black, none left out and 4 white. A cycle of 1 still has its one black group.
    const int black = std::max(cycle / 2, 1);
    const int left = std::max(cycle / 4 - 2, 0);
    // A negative phase would give a negative remainder and so an invalid group.
    const int p = std::max(phase, 0);
    std::vector<AntGroup> groups;
    // The phase turns the pattern round the cycle. With 16 groups, phase 0 makes 0 to 7 black and
    // 8 to 13 white; phase 14 makes 14, 15 and 0 to 5 black, 6 to 11 white, and leaves out 12 and
    // 13.
    for (int k = p % cycle; k < p % cycle + black; ++k) groups.push_back({k % cycle, true});
    for (int i = 0, k = (p + black) % cycle; i < cycle - black - left; ++i, ++k) groups.push_back({k % cycle, false});
    return groups;
}

void MVCanvasController::drawMarchingAnts() {
    const auto image = activeImage();
    // With nothing selected nothing is drawn: no placeholder point either.
    if (hideMarchingAnts_ || !image || !hasSelection(*image) || !image->select()->isMarchingAntsVisible() ||
        !image->selectable())
        return;
    const auto canvas = activeCanvas();
    // Without a canvas the screen's scale picks the number of groups.
    const double scale = canvas ? canvas->scaleFactor() : MainScreen::scale();
    for (const AntGroup& group : marchingAntsGroups(scale, marchingAntsIndex_)) {
        const KivAntsPointList points = image->selectable()->getMarchingAntsForGroup(group.group);
        // Each group is drawn in a single colour, so the movement comes only from the groups
        // changing colour with the phase.
        glDisplayView_->drawMarchingAnts(points.points, points.count,
                                         group.black ? Color::blackColor() : Color::whiteColor());
    }
}

void MVCanvasController::marchingAntsTimerAction() {
    const auto image = activeImage();
    if (image && hasSelection(*image)) {
        // One step shifts the pattern by one group; marchingAntsGroups() wraps it, so the index
        // may simply grow.
        ++marchingAntsIndex_;
        fullRefresh();
    } else {
        // The next selection starts its outline at phase 0, and no frames are requested while
        // nothing is selected.
        marchingAntsIndex_ = 0;
    }
}
