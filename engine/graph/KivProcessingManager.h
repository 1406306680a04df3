#pragma once

#include <cstdint>
#include <memory>

class KivGraphProcessor;

// The single gate between what competes for the main thread and the GPU: tool
// and control gestures, the canvas display and its movement, refreshes, the
// application in the background, and the re-compositing of the active
// document's dirty tiles. Each competitor sets and clears its own flag; the
// queries combine them. Main thread only.
class KivProcessingManager {
public:
    // Created on first use, exactly once even when first asked from several threads.
    static KivProcessingManager& sharedInstance();
    // Replaces the instance with a fresh one; for tests.
    static void resetSharedInstance();
    ~KivProcessingManager();
    KivProcessingManager(const KivProcessingManager&) = delete;
    KivProcessingManager& operator=(const KivProcessingManager&) = delete;

    // The one producer of clean tiles, for single-tile requests.
    KivGraphProcessor& graphProcessor() const { return *graphProcessor_; }
    void setGraphProcessor(std::unique_ptr<KivGraphProcessor> processor);

    // --- Flags -----------------------------------------------------------------
    void toolGestureStarted() { toolGesture_ = true; }
    void toolGestureEnded() { toolGesture_ = false; }
    void controlGestureStartedOrContinued() { controlGesture_ = true; }
    void controlGestureEnded() { controlGesture_ = false; }
    void displayingStarted() { displaying_ = true; }
    void displayingEnded() { displaying_ = false; }
    void canvasMovingStarted() { canvasMoving_ = true; }
    void canvasMovingEnded() { canvasMoving_ = false; }
    void stopRefreshing() { blockRefreshing_ = true; }
    void startRefreshing() { blockRefreshing_ = false; }
    void startBackground() { background_ = true; }
    void stopBackground() { background_ = false; }
    void disable() { disabled_ = true; }
    void enable() { disabled_ = false; }

    // --- Queries ---------------------------------------------------------------
    // No gesture, display, canvas movement or processing under way, and editing enabled.
    bool canStartNewGesture() const;
    // No other gesture under way and editing enabled: what only moves the view
    // needs neither the document's tiles nor the display settled.
    bool canStartViewGesture() const { return !disabled_ && !toolGesture_ && !controlGesture_; }
    // Neither displaying, processing nor refreshing blocked.
    bool canDisplay() const;
    // Not in the background.
    bool canProcessOpenGL() const { return !background_; }
    bool canStartCanvasTransform() const { return !canvasMoving_; }
    bool isProcessing() const { return processing_; }
    bool hasToolGestureStarted() const { return toolGesture_; }
    bool hasControlGestureStarted() const { return controlGesture_; }
    bool isDisplaying() const { return displaying_; }
    bool isCanvasMoving() const { return canvasMoving_; }
    bool isDisabled() const { return disabled_; }

    // --- Processing the active document's display node ---------------------------------
    // Every dirty tile in view at the displayed level, before returning; nothing
    // while another pass holds the manager.
    void syncProcessDirtyVisible();
    // Every dirty tile of the level, in view or not.
    void syncProcessDirtyInLevel(int32_t level);
    // Starts re-compositing the dirty tiles in view, one per main-queue turn; while
    // a pass runs, cancels it and starts afresh once it has stopped.
    void asyncProcessDirtyVisible();
    // The dirty tiles of the highest level, now or once the running pass finishes.
    void processHighestMipmap();
    void doProcessHighestMipmap();
    void cancelProcessing();

private:
    KivProcessingManager();
    void init2();
    void asyncPassEnded(bool cancelled);

    bool toolGesture_ = false;
    bool controlGesture_ = false;
    bool displaying_ = false;
    bool canvasMoving_ = false;
    bool processing_ = false;
    bool processAfterCancel_ = false;
    bool processHighestMipmap_ = false;
    bool blockRefreshing_ = false;
    bool background_ = false;
    bool disabled_ = false;
    std::unique_ptr<KivGraphProcessor> graphProcessor_;
    // Lets a queued restart notice that its manager is gone.
    std::shared_ptr<KivProcessingManager*> self_;
};
