#pragma once

#include <memory>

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

private:
    KivProcessingManager() = default;
    void init2();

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
};
