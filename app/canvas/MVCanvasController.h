#pragma once

#include "app/canvas/MVCanvasDrawTile.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class KivAuxStorage;
class KivCanvas;
class KivObserver;
class KivImage3;
class KivStorage2;
class MVDisplayLink;
class MVGLDisplayView;
class MainTimer;
class Notification;

// What a refresh request asks of the next frame.
enum MVCanvasRefresh : int {
    MVCanvasRefreshNone = 0,   // nothing to show
    MVCanvasRefreshDirty = 1,  // redraw tiles without clearing the view
    MVCanvasRefreshFull = 2,   // clear and redraw every visible tile, the border and the shadow
};

// Shows one open document and keeps the picture current. Its display link
// fires once per screen refresh; each frame either starts re-compositing the
// dirty visible tiles of the active image (drawing nothing) or, once that has
// finished, draws the visible tiles through the GL view. Every change of the
// picture arrives as a notification and becomes a refresh request; strokes are
// processed and drawn inside the call that posted them, and a finished stroke
// is committed right after the pass that shows its last dabs.
//
// The active image and canvas are the engine's active document's. Main thread only.
class MVCanvasController : public std::enable_shared_from_this<MVCanvasController> {
public:
    // Makes the display link for a controller's frames.
    using DisplayLinkMaker = std::function<std::unique_ptr<MVDisplayLink>(std::function<void()> frame)>;

    // A controller for the document, drawing through the GL view. Its display
    // link is a screen-rate timer unless `displayLinkMaker` makes another
    // (tests make one that never fires and call displayLinkCallback). Starts disabled.
    static std::shared_ptr<MVCanvasController> initWithDocument(const std::shared_ptr<KivImage3>& document,
                                                                std::shared_ptr<MVGLDisplayView> glDisplayView,
                                                                const DisplayLinkMaker& displayLinkMaker = {});
    ~MVCanvasController();
    MVCanvasController(const MVCanvasController&) = delete;
    MVCanvasController& operator=(const MVCanvasController&) = delete;

    // The engine's active document image and its canvas; null when there is none.
    static std::shared_ptr<KivImage3> activeImage();
    static std::shared_ptr<KivCanvas> activeCanvas();

    // Stops the display link and the marching-ants timer; the observers stay
    // until the controller goes.
    void cleanup();

    std::shared_ptr<KivImage3> document() const { return document_.lock(); }
    const std::shared_ptr<MVGLDisplayView>& glDisplayView() const { return glDisplayView_; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // Whether the program is active (its window neither minimised nor hidden);
    // frames draw nothing while it is not. Active when no query is installed.
    using ActiveQuery = std::function<bool()>;
    void setApplicationActiveQuery(ActiveQuery query) { activeQuery_ = std::move(query); }

    // One frame.
    void displayLinkCallback();

    // --- Refresh requests ------------------------------------------------------------------
    void fullRefresh();
    void asyncDirtyRefresh();
    void syncFullRefresh();
    void syncDirtyRefresh();
    // A refresh request's object {"synchronously", "full"}; a missing key counts as false.
    void dirtyRefresh(const Notification& notification);

    // --- Observed changes ------------------------------------------------------------------------
    void canvasTransformChanged(const Notification& notification);
    void canvasTransformStartedChanging(const Notification& notification);
    void canvasTransformEndedChanging(const Notification& notification);
    void layerStartedModifying(const Notification& notification);
    void layerModified(const Notification& notification);
    void layerEndedModifying(const Notification& notification);
    // Its object's "synchronously" chooses a synchronous dirty or a full refresh.
    void canvasContentChanged(const Notification& notification);
    // A group of dabs was drawn ({"blit": false}) or the stroke ended ({"blit": true}).
    void strokeDidDraw(const Notification& notification);
    void selectionChanged();

    // The display level for the active document's zoom: 1 from 0.7 up, then one
    // level per halving, at most 4; a zoom below 0.0001 counts as 1.
    int32_t mipmapLevelForCurrentZoom() const;
    static int32_t mipmapLevelForZoom(float zoom);

    // --- Display passes -----------------------------------------------------------------------------
    void normalDisplay();
    void fastDisplay();
    void unswapIfNecessaryForFastDisplay();
    // The draw list of the tiles; `changedRects`, when given, says what changed of
    // each since it was last shown (document space).
    std::vector<MVCanvasDrawTile> updateDisplayVariablesWithTiles(const std::vector<std::shared_ptr<KivStorage2>>& tiles,
                                                                  const std::vector<CGRect>& changedRects = {});
    // A premultiplied pooled copy of the tile, locked for the pass.
    static std::shared_ptr<KivAuxStorage> premultiplyStorage(KivStorage2& tile);
    void finalizeTiles();
    void drawMarchingAnts();
    void marchingAntsTimerAction();

    // State, for the program's own checks and tests.
    int refresh() const { return refresh_; }
    bool process() const { return process_; }
    bool fastLoQualityDisplay() const { return fastLoQualityDisplay_; }
    bool blitAfterRefresh() const { return blitAfterRefresh_; }
    bool hideMarchingAnts() const { return hideMarchingAnts_; }
    int marchingAntsIndex() const { return marchingAntsIndex_; }

    // The marching-ants interval: a tenth of a second over the screen's scale.
    static double marchingAntsInterval();
    // One ant group to draw: its number and whether it is black (else white).
    struct AntGroup {
        int group = 0;
        bool black = true;
        friend bool operator==(const AntGroup&, const AntGroup&) = default;
    };
    // The groups of one phase at a screen scale, black ones first. The scale is
    // rounded to a whole number (at least 1), so fractional scales keep the
    // pattern of the nearest whole one.
    static std::vector<AntGroup> marchingAntsGroups(double scale, int phase);

private:
    MVCanvasController() = default;
    void observeNotifications();
    void selectionDidChange(const Notification& notification);
    void scheduleMarchingAnts();
    // Asks for a refresh of the strength: the last request before a frame
    // decides, except that a dirty request never turns a pending full one into dirty.
    void requestRefresh(MVCanvasRefresh strength);
    void displayTiles(const std::vector<MVCanvasDrawTile>& tiles);

    std::weak_ptr<KivImage3> document_;
    std::shared_ptr<MVGLDisplayView> glDisplayView_;
    std::unique_ptr<MVDisplayLink> displayLink_;
    std::shared_ptr<MainTimer> marchingAntsTimer_;
    std::vector<std::shared_ptr<KivObserver>> observers_;
    ActiveQuery activeQuery_;

    bool enabled_ = false;
    int refresh_ = MVCanvasRefreshNone;
    bool process_ = false;
    bool processing_ = false;
    bool fastLoQualityDisplay_ = false;
    bool blitAfterRefresh_ = false;
    bool transformEndsAfterRefresh_ = false;
    bool hideMarchingAnts_ = false;
    int marchingAntsIndex_ = 0;
    std::optional<std::vector<std::shared_ptr<KivStorage2>>> justProcessedDirtyStorages_;
    std::vector<CGRect> justProcessedDirtyRects_;
};
