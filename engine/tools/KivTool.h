#pragma once

#include "engine/tools/KivEvent.h"
#include "engine/tools/KivTouch.h"
#include "engine/tools/KivTouchEvent.h"

#include "engine/properties/KivToolClass.h"
#include "engine/properties/KivToolInterface.h"

#include "platform/CGPoint.h"
#include "platform/CGSize.h"

#include <QImage>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class KivHelper;
class KivImageHelper;
class KivObserver;
class QObject;
class KivStamp;
class MainTimer;
class Notification;
class UndoManager;

// The base of every tool: a preset item with the tool's options, and, as its
// kind asks, a brush, a colour, a pattern and a gradient; activation against
// the active document; the check that the active layer suits the tool; the
// on-canvas helpers, keyboard modifiers and temporary undo history many tools
// share; and the cursor shown over the canvas. Each concrete tool class
// answers its type and the operations the base leaves open (they throw
// KivUnimplementedMethodError "<operation>: in <class>"). Main thread only.
class KivTool : public KivToolInterface {
public:
    // Posted on the default centre with no object; the tool's option panel refreshes.
    static const QString UpdateControlsRequestNotification;  // "KivToolUpdateControlsRequest"
    // Posted on the default centre with {"event": the event, "object": the object when given}.
    static const QString ContextMenuRequestNotification;  // "KivToolContextMenuRequest"

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }
    // Registers the class objects of the tool base and of the tools it holds
    // itself (pan, zoom, rotate, null, operation and the painting tools) in the
    // class registry, and the drawables the painting tools paint through.
    static void registerClasses();

    // Type registry ---------------------------------------------------------------------
    // The registered tool class of a type number; null for a number no tool has or
    // a class not registered.
    static const KivToolClass* classFromType(qint64 type);
    // The type of a type name, by exact comparison; 0 for any other text.
    static qint64 typeFromName(const QString& name);
    std::optional<QString> typeName() const override;

    // Stored form ----------------------------------------------------------------------
    // The item's keys, then the brush, colour, pattern and gradient the tool
    // needs ("brush", "color", "pattern", "gradient"; each a default one when the
    // dictionary has none), stored without reporting a change.
    void readDictionary(const QVariantMap& dictionary) override;
    // The item's dictionary with the needed objects' dictionaries (made first
    // when missing) and the shortcut; the item's own keys win.
    QVariantMap dictionaryValue() override;
    // A new default object for a key: the default brush, an opaque black colour,
    // the pattern library's default pattern; patterns (until the library
    // installs its default) and gradients are made by the item classes
    // registered under "KivPatternPresetItem" and "KivGradientPresetItem" (none
    // without one).
    static std::shared_ptr<KivPresetItem> defaultObjectForKey(const QString& key);

    // Identity and presentation ---------------------------------------------------------
    // Gives the tool a default brush, colour, pattern and gradient where it needs
    // one and has none, and, without a name, its class name less "Kiv" and "Tool".
    void attachNecessaryObjects() override;
    // Same class or a subclass, equal properties, and equal names unless the other has none.
    bool isEqual(const KivPresetItem& other) const override;
    // The name, with the shortcut in brackets after two spaces when one is set.
    QString toolTipName() const;
    virtual std::optional<QString> cursorName() const { return std::nullopt; }
    virtual std::optional<QString> controllerName() const { return std::nullopt; }
    virtual QString defaultBuiltinBrushGroupName() const { return QStringLiteral("Basic"); }
    void updateControls();

    // Activation ---------------------------------------------------------------------------
    // A brush tool brings back its kind's brush group on activation and parks
    // it on deactivation (through the installed brush library).
    void activate() override;
    void deactivate() override;
    void loadPresetBrushGroupIfNecessary();
    void savePresetBrushGroupIfNecessary();
    bool isActive() const { return active_; }
    bool eventsSinceActivate() const { return eventsSinceActivate_; }
    void setEventsSinceActivate(bool events) { eventsSinceActivate_ = events; }
    // NO while a helper is dragged; else YES when no gesture runs and the tool
    // may save while active or is not active.
    virtual bool saveAllowed() const;
    virtual bool saveAllowedWhenActive() const { return true; }
    virtual void eventsWillStart();
    const QVariantMap& activateData() const { return activateData_; }
    void setActivateData(const QVariantMap& data) { activateData_ = data; }

    // What the tool needs -------------------------------------------------------------------
    int drawableMode() const override;
    // The name of the drawable class the active layer makes for the tool.
    QString drawableClass() const override;
    virtual int requiredLayerMode() const;
    bool needsBrush() const override;
    bool needsColor() const override;
    virtual bool isCorrectLayerSelectedForTool() const { return true; }
    // Whether the active layer suits the tool: 0 it does, 1 it is not a raster
    // layer, 2 neither a raster nor a text layer, 3 it is hidden, 4 the tool
    // refuses it, 5 it is not an adjustment layer.
    int isCorrectLayerSelected() const;
    // YES when the layer does not suit the tool, after asking for an alert
    // that says why (none for code 4).
    bool showlayerErrorAlertIfNecessary() const;
    // Takes the brush's flow, opacity and blend mode where the brush sets them.
    void autosetFlowAndOpacityFromBrush(const KivPresetItem& brush);
    // Store the object and report the change of its key when it is another object.
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;
    void setColor(const std::shared_ptr<KivPresetItem>& color) override;
    void setPattern(const std::shared_ptr<KivPresetItem>& pattern) override;
    void setGradient(const std::shared_ptr<KivPresetItem>& gradient) override;
    // The tool's own changes or those of its brush, colour, pattern or gradient.
    bool changedAfterLastLoadOrSave() const override;
    void resetChangedAfterLastLoadOrSave() override;
    virtual void childObjectOrPropertyChanged() {}

    // Stroke behaviour ------------------------------------------------------------------------
    virtual bool hardEdge() const { return false; }
    virtual bool allowsAuxStamp() const { return true; }
    virtual bool allowWetness() const { return false; }
    virtual bool separatedColor() const { return false; }
    virtual bool forceBrushCursor() const { return false; }
    virtual bool allowCoalescing() const { return true; }
    virtual bool allowPredicting() const { return false; }
    virtual bool forceSinglePixelSpacing() const { return false; }
    virtual bool forceSingleJitterCount() const { return false; }

    // Touch pipeline ---------------------------------------------------------------------------
    // The canvas touch controller hands the tool the touches of one input event
    // once it has decided they are the tool's. `time` is when the sample was
    // taken (a time of 0 or less: the event's own timestamp); a `locValue` marks
    // a sample the controller held back and now replays at its stored screen
    // point. The tool turns them into samples and calls beginWithEvent,
    // moveWithEvent, moveWithPredictedEvent, endWithEvent, longTapBeginWithEvent
    // and revokeWithEvent, or drags the on-canvas helper the touch grabbed.
    using Touches = std::vector<KivTouch>;
    using TouchEventPointer = std::shared_ptr<const KivTouchEvent>;
    void touchesBegan(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                      std::optional<CGPoint> locValue = std::nullopt);
    void touchesMoved(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                      std::optional<CGPoint> locValue = std::nullopt);
    void touchesEnded(const Touches& touches, const TouchEventPointer& event, QObject* canvasView, double time,
                      std::optional<CGPoint> locValue = std::nullopt);
    // The controller's long press fired and it leaves the long press to the tool.
    void touchesLongTap(const Touches& touches, const TouchEventPointer& event, QObject* canvasView);
    // The gesture is not the tool's after all (a second finger came down, or a
    // long press followed a movement). With `endToolGesture` the gesture ends;
    // without it further samples of the primary touch still arrive.
    void touchesRevoke(const std::optional<Touches>& touches, const TouchEventPointer& event, QObject* canvasView,
                       bool endToolGesture);

    // Hands one sample, and then its predicted continuation, to the tool.
    void touchesMoved2(const std::shared_ptr<KivEvent>& event);
    void touchesPredictedMoved2(const std::shared_ptr<KivEvent>& event);
    // Keeps the samples the event coalesced for the primary touch for later.
    void storeCoalescedTouchesFromEvent(const TouchEventPointer& event, QObject* canvasView);
    // The kept samples, thinned to steps of more than 5 points, with their
    // pressures running evenly from the first to the last.
    std::vector<std::shared_ptr<KivEvent>> kivEventsFromStoredCoalescedEventsInCanvas(QObject* canvasView);
    void fixCoalescedEvent(KivEvent& event, const KivEvent& first, const KivEvent& last, float position) const;
    // Whether a stylus's coalesced samples are expanded for this tool and brush.
    bool useCoalescingForTouches(const Touches& touches) const;
    // Whether the device's predicted samples are painted ahead of the real ones.
    bool usePredicting() const;
    const std::vector<std::pair<TouchEventPointer, KivTouch>>& storedCoalescedEvents() const {
        return storedCoalescedEvents_;
    }
    std::int32_t moveEventIndex() const { return moveEventIndex_; }
    bool prevEventDropped() const { return prevEventDropped_; }
    const std::optional<KivTouch>& primaryTouch() const { return primaryTouch_; }
    bool primaryTouchEnded() const { return primaryTouchEnded_; }

    // Screen offsets, in points: where the brush sits relative to the finger,
    // where the cursor is drawn and where colour is picked. Only a finger on the
    // screen takes the drawing offset: a pen's tip and a pointer moved from afar
    // (mouse, touch pad) hide nothing under them.
    static CGPoint IOSDrawingOffset(KivTouchType type);
    CGPoint IOSDrawingOffset() const { return IOSDrawingOffset(eventTouchType_); }
    virtual CGPoint eventOffsetInScreenSpace() const { return IOSDrawingOffset(); }
    virtual CGPoint IOSCursorOffsetInScreenSpace() const { return IOSDrawingOffset(); }
    CGPoint IOSEyedropperOffset() const;
    // The straight screen distance from the gesture's first sample.
    float dragScreenDistanceWithEvent(const KivEvent& event) const;

    // Touch and pointer input -----------------------------------------------------------------
    virtual bool receiveBeginEventWithoutMoving() const { return false; }
    // A tool that moves the view and leaves the pixels alone, so it may start
    // while the document is still being composited for the display.
    virtual bool movesViewOnly() const { return false; }
    virtual bool usesLongTap() const { return needsColor(); }
    virtual bool longTapEyedropper() const { return needsColor(); }
    virtual float minStylusDistanceForMoveEvent() const { return 0.0f; }
    virtual bool fingerAllowedInPencilOnlyMode() const { return !needsBrush(); }
    virtual void beginWithEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual void moveWithEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual void moveWithPredictedEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual void endWithEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual void longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) {
        (void)event;
        return false;
    }
    virtual void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) { (void)event; }
    virtual void rightMouseEvent(const std::shared_ptr<KivEvent>& event);
    virtual bool doubleTapAction() { return false; }

    // Screen layout ----------------------------------------------------------------------------
    virtual bool hideIOSViewBackgroundWhenEditing() const { return false; }
    virtual bool iOSFullscreen() const { return false; }
    virtual bool usesBigDock() const { return false; }

    // Helpers -----------------------------------------------------------------------------------
    // Attaches the helper to the active canvas, shows it and appends it.
    void addHelper(const std::shared_ptr<KivHelper>& helper);
    // New helpers of each kind, attached, shown and appended; null when no
    // helpers can be made.
    std::shared_ptr<KivImageHelper> addDotHelper();
    std::shared_ptr<KivImageHelper> addMovableDotHelper();
    std::shared_ptr<KivImageHelper> addMovablePivotHelper();
    std::shared_ptr<KivImageHelper> addEmptyHelper();
    void removeHelper(const std::shared_ptr<KivHelper>& helper);
    void removeAllHelpers();
    const std::vector<std::shared_ptr<KivHelper>>& helpersArr() const { return helpersArr_; }
    // Every image helper remembers its present document location as its initial one.
    void updateHelpersInitialLocations();
    // The movable image helper nearest to the point; the first added wins a tie.
    std::shared_ptr<KivImageHelper> nearestMovabletHelperAtScreenLocation(CGPoint location) const;
    bool isDraggableHelperBelowScreenLocation(CGPoint location) const;
    bool isDraggingHelper() const { return draggedHelper_ != nullptr; }
    const std::shared_ptr<KivImageHelper>& draggedHelper() const { return draggedHelper_; }
    void setDraggedHelper(const std::shared_ptr<KivImageHelper>& helper) { draggedHelper_ = helper; }
    virtual void beginHelper(KivImageHelper& helper);
    virtual void moveHelper(KivImageHelper& helper);
    virtual void endHelper(KivImageHelper& helper);
    // 0.1 s later, a full refresh of the canvas unless a tool gesture started meanwhile.
    void hideDynamicGuidelines();

    // Keyboard -------------------------------------------------------------------------------------
    // Calls keyCommandFlagChanged and then keyOptionFlagChanged for the keys
    // that changed since the last flags, and remembers the new ones.
    void flagsChanged(std::int64_t flags);
    virtual bool keyDown(int key) {
        (void)key;
        return false;
    }
    virtual void keyCommandFlagChanged() {}
    virtual void keyOptionFlagChanged() {}
    virtual QVariantList keyCommands() const { return {}; }
    virtual std::optional<QString> auxShortcut() const { return std::nullopt; }
    virtual std::int64_t auxModifierShortcut() const { return 0; }
    bool isShiftKeyDown() const;
    bool isControlKeyDown() const override;
    bool isOptionKeyDown() const;
    bool isCommandKeyDown() const;
    bool isFingerOrLeftMouseButtonDown() const { return false; }
    std::int64_t previousKeyboardFlags() const { return previousKeyboardFlags_; }

    // Temporary undo manager -------------------------------------------------------------------------
    void startTempUndoManager();
    void endTempUndoManager();
    void endTempUndoManagerIfNeeded();
    const std::shared_ptr<UndoManager>& tempUndoManager() const { return tempUndoManager_; }
    void setTempUndoManager(const std::shared_ptr<UndoManager>& manager) { tempUndoManager_ = manager; }

    // Requests and statistics -------------------------------------------------------------------------
    void showContextMenuWithEvent(const std::shared_ptr<KivEvent>& event, const QVariant& object = QVariant());
    // Adds the distance drawn to both running totals of the settings and starts again at 0.
    void updateDrawDistance();
    float drawDistance() const { return drawDistance_; }
    void setDrawDistance(float distance) { drawDistance_ = distance; }

    // Pointer tests against the active canvas view --------------------------------------------------------
    bool eventOverCanvasView(const KivEvent& event) const;
    bool mouseOverCanvasViewLeftToRight(const KivEvent& event) const;
    bool mouseOverRulerViewLeftToRight(const KivEvent& event) const;
    bool mouseOverRulerViewBottomToTop(const KivEvent& event) const;
    bool mouseOverCanvasViewBottomToTop(const KivEvent& event) const;

    // Cursor ----------------------------------------------------------------------------------------------
    // Recomputes iosCursorImage: the brush outline for brush tools (when the
    // setting shows cursors or the tool forces it), else the cross when cursors are shown.
    virtual void updateCursor();
    void resetCursor();
    const QString& specialCursorName() const { return specialCursorName_; }
    void setSpecialCursorName(const QString& name);
    const QString& toolCursorLabel() const { return toolCursorLabel_; }
    void setToolCursorLabel(const QString& label);
    bool forceUpdatingCursor() const { return forceUpdatingCursor_; }
    void setForceUpdatingCursor(bool force);
    const QImage& iosCursorImage() const { return iosCursorImage_; }
    void setIosCursorImage(const QImage& image) { iosCursorImage_ = image; }
    // The brush outline with a small cross in its centre, cached per size and angle.
    QImage standardToolWithBrushCursor();
    // The big cross, cached until deactivation.
    QImage standardToolCursor();
    // The on-screen size of the brush outline.
    virtual CGSize circleCursorScreenSize() const;
    QImage circleCursorImageWithSize(CGSize size, float angle) const;
    static QImage smallCrossCursorImage();
    static QImage bigCrossCursorImage();

    // Gesture state ----------------------------------------------------------------------------------------
    bool moved() const { return moved_; }
    bool longTap() const { return longTap_; }
    bool cancelled() const { return cancelled_; }
    bool gestureStarted() const { return gestureStarted_; }
    bool layerErrorDisplayed() const { return layerErrorDisplayed_; }
    // What drives the coming gesture: the canvas sets it from the first touch before
    // the events start, and the offsets above follow it.
    KivTouchType eventTouchType() const { return eventTouchType_; }
    void setEventTouchType(KivTouchType type) { eventTouchType_ = type; }
    bool isTextFieldActive() const { return isTextFieldActive_; }
    void setIsTextFieldActive(bool active) { isTextFieldActive_ = active; }
    const std::shared_ptr<KivEvent>& initialEvent() const { return initialEvent_; }
    void setInitialEvent(const std::shared_ptr<KivEvent>& event) { initialEvent_ = event; }
    const std::shared_ptr<KivEvent>& previousEvent() const { return previousEvent_; }
    void setPreviousEvent(const std::shared_ptr<KivEvent>& event) { previousEvent_ = event; }

protected:
    KivTool() = default;
    void commonInit() override;
    // Object slots for the colour, pattern, brush and gradient the tool needs.
    void buildProperties() override;

    // The brush tip's scatter size in document pixels and its "angle", which the
    // brush outline shows; none (and 0) while the tool has no brush tip.
    virtual std::optional<CGSize> cursorTipScatterSize() const;
    virtual float cursorTipAngle() const;

    // Gesture fields the touch pipeline keeps.
    std::vector<std::pair<std::shared_ptr<const KivTouchEvent>, KivTouch>> storedCoalescedEvents_;
    bool layerErrorDisplayed_ = false;
    bool eventsSinceActivate_ = false;
    bool gestureStarted_ = false;
    bool childObjectOrPropertyChanged_ = false;
    std::optional<KivTouch> primaryTouch_;
    CGPoint draggedHelperInitialViewLocation_;
    bool primaryTouchEnded_ = false;
    bool moved_ = false;
    double firstEventTime_ = 0.0;
    std::int32_t moveEventIndex_ = 0;
    bool prevEventDropped_ = false;
    float drawDistance_ = 0.0f;
    bool cancelled_ = false;
    bool longTap_ = false;
    KivTouchType eventTouchType_ = KivTouchType::Direct;

private:
    // A begin the processing manager refused only because the canvas is busy,
    // with what followed it, replayed once it lets gestures start.
    struct HeldTouchCall {
        enum class Kind { Began, Moved, Ended } kind;
        Touches touches;
        TouchEventPointer event;
        QObject* canvasView;
        double time;
        std::optional<CGPoint> locValue;
    };
    bool holdTouchCall(HeldTouchCall call);
    // Replays what is held when it may start; a call still behind held ones joins them.
    bool heldBehindEarlierCalls(HeldTouchCall call);
    void replayHeldTouchCalls();
    // Whether a gesture of this tool may start now (see `movesViewOnly`).
    bool mayStartGesture() const;
    void scheduleHeldTouchReplay();
    // The samples kept back for later, handed to the tool in order.
    void moveWithStoredSamples(QObject* canvasView);
    // The primary touch as `touches` or `event` now report it.
    KivTouch currentPrimaryTouch(const Touches& touches, const TouchEventPointer& event) const;
    bool containsPrimaryTouch(const Touches& touches) const;
    // A sample continuing the previous one, for an end or a revoke.
    std::shared_ptr<KivEvent> closingEvent(const TouchEventPointer& event, QObject* canvasView,
                                           std::optional<CGPoint> locValue);

    void presetItemChanged(const Notification& notification);
    // The main tip of the tool's brush, or null.
    std::shared_ptr<KivStamp> brushStamp() const;

    std::shared_ptr<KivObserver> presetItemDidChangeObserver_;
    bool active_ = false;
    QImage cachedStandardToolCursor_;
    QImage cachedCursor_;
    std::shared_ptr<KivImageHelper> draggedHelper_;
    QString specialCursorName_;
    QString toolCursorLabel_;
    bool forceUpdatingCursor_ = false;
    CGSize cachedCursorScreenSize_;
    float cachedCursorAngle_ = 0.0f;
    std::int64_t previousKeyboardFlags_ = 0;
    bool isTextFieldActive_ = false;
    QVariantMap activateData_;
    std::shared_ptr<UndoManager> tempUndoManager_;
    QImage iosCursorImage_;
    std::shared_ptr<KivEvent> initialEvent_;
    std::shared_ptr<KivEvent> previousEvent_;
    std::vector<std::shared_ptr<KivHelper>> helpersArr_;
    std::vector<HeldTouchCall> heldTouchCalls_;
    std::shared_ptr<MainTimer> heldTouchTimer_;
};
