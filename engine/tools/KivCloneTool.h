#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"
#include "engine/tools/KivTouch.h"

#include "platform/CGPoint.h"

#include <functional>
#include <memory>

class KivCrossHelper;
class KivDrawableMerger;
class KivStorage2;
class KivStrokeDrawable;
class MainTimer;

// Paints with pixels copied from a source point of the image. A long press (or
// a touch with the Option key held: Alt+click with a mouse) picks the source: a crosshair marks it and,
// when the finger lifts, a snapshot of the image (the selected layers, or all
// of them with "sample" on All Layers) is taken into the layer drawable's aux
// buffer. Every stroke then paints that snapshot moved so that the source
// point lies under the stroke's start. With "aligned" on the displacement of
// the first stroke is kept for the following ones; with it off every stroke
// starts copying at the source point again.
class KivCloneTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 type() const override { return static_cast<qint64>(KivToolType::Clone); }
    qint64 toolpack() const override { return 15; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolClone"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolPaintCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVCloneToolController"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Clone); }
    QString drawableClass() const override { return QStringLiteral("KivCloneDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return false; }
    bool allowsAuxStamp() const override { return false; }
    bool usesLongTap() const override { return true; }
    // The long press picks the source, not a colour.
    bool longTapEyedropper() const override { return false; }
    // The tool writes into the source at each commit and needs it reloaded after.
    virtual bool reloadSourceAfterBlit() const { return false; }
    // The end of a stroke runs behind a progress alert.
    virtual bool showProcessingPopup() const { return false; }
    // The word the Option-key cursor label names the source with.
    virtual QString sourceName() const { return QStringLiteral("Clone"); }

    void deactivate() override;
    void prepare() override;
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;

    // Offsets: the drawing offset from the start of each gesture; the
    // eyedropper offset after a source was sampled.
    void eventsWillStart() override;
    CGPoint eventOffsetInScreenSpace() const override { return iosCursorOffset_; }
    CGPoint IOSCursorOffsetInScreenSpace() const override { return iosCursorOffset_; }
    void keyOptionFlagChanged() override;
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;

    void longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) override;

    // --- Source --------------------------------------------------------------------------------------
    bool isSourceSelected() const { return crossHelper_ != nullptr; }
    // Creates the crosshair when missing and places it (and its initial location) at the document point.
    void showCrossHelperWithLocation(CGPoint location);
    // The crosshair onto the source pixel under the brush at the document point.
    void updateCrossLocationWithLocation(CGPoint location);
    // The event's document location with the eyedropper offset, which becomes the cursor's offset.
    CGPoint sampledLocationFromEvent(KivEvent& event);
    // Takes a new snapshot of the image and fills the aux buffer with it; the
    // next stroke fixes the displacement anew. A snapshot beyond the storage
    // manager's limits is refused with an alert and the source is forgotten.
    bool loadSource();
    // The snapshot into the aux buffer at the document's origin, then moved by the displacement.
    void loadSourceStorageToAuxDrawable();
    // Fixes the displacement at a stroke's start point, unless aligned and
    // already fixed; a commit still owed is made first, from the source as it was.
    void setSourceOriginIfNecessaryForLocation(CGPoint location);
    // The displacement of the source: the aux buffer's origin.
    CGPoint sourceOrigin() const;
    std::shared_ptr<KivDrawableMerger> auxDrawable() const;
    void updateInfoWithAutohide(bool autohide);
    // Says how to pick a source, in the words of the device that painted: a
    // finger long-presses, a mouse or pen user Alt+clicks (or holds).
    virtual void showSourceAlert(KivTouchType touchType);
    void removeCloneHelpersIfExist();

    const std::shared_ptr<KivStorage2>& sourceStorage() const { return sourceStorage_; }
    const std::shared_ptr<KivCrossHelper>& crossHelper() const { return crossHelper_; }
    CGPoint sourceOrigin0() const { return sourceOrigin0_; }
    bool sourceOriginSet() const { return sourceOriginSet_; }

    // --- End of a stroke behind the progress alert ---------------------------------------------------
    // The alert runs the end of the stroke once it is on screen. The end never
    // waits on it for good: it also runs when the alert has not run it a
    // second later, and before anything else the tool does.
    static constexpr double FinishFallbackDelay = 1.0;
    bool strokeFinishPending() const { return static_cast<bool>(pendingFinish_); }
    void finishPendingStroke();

protected:
    friend class KivPresetItem;
    KivCloneTool() = default;
    void buildProperties() override;
    // How a mouse or pen user picks the source, as the alert names it.
    static QString desktopSourceGesture() { return QStringLiteral("Alt+click (or press and hold)"); }

private:
    KivStrokeDrawable* strokeDrawable() const;
    // A long press or the Option key makes a gesture pick the source.
    bool isSourceGesture() const { return longTap() || isOptionKeyDown(); }
    bool aligned() const;
    void forgetSource();
    void setCursorLabelForOptionKey();

    std::shared_ptr<KivStorage2> sourceStorage_;
    std::shared_ptr<KivCrossHelper> crossHelper_;
    CGPoint iosCursorOffset_ = CGPointZero;
    CGPoint sourceOrigin0_ = CGPointZero;
    CGPoint sourceOrigin_ = CGPointZero;
    bool sourceOriginSet_ = false;
    std::function<void()> pendingFinish_;
    std::shared_ptr<MainTimer> finishTimer_;
};
