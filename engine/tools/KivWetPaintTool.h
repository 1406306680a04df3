#pragma once

#include "engine/tools/KivFreehandTool.h"
#include "engine/tools/KivToolType.h"

class KivImageHelper;
class KivStorage2;
class KivWetPaintDrawable;

// Paints with wet paint: the layer's wet paint drawable carries colour picked
// up from the canvas and deposits the tool colour from a paint load. The load
// is refilled when the brush or the colour changes or on the "loadPaint"
// action. Without the brush's autoclean, a long press (or a touch with the
// Option key held) marks a place with a crosshair and, on release, loads the
// brush with the canvas there instead of picking a colour.
//
// The canvas sample is the tool's: it hands it to the drawable before every
// path, replaces it on the next sample and drops it for a brush with
// autoclean; the drawable never cleans it up.
class KivWetPaintTool : public KivFreehandTool {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    static const QString LoadPaintAction;  // "loadPaint"

    qint64 type() const override { return static_cast<qint64>(KivToolType::WetPaint); }
    qint64 toolpack() const override { return 3; }
    std::optional<QString> iconName() const override { return QStringLiteral("ToolWetPaint"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolSmudgeCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVWetPaintToolController"); }
    QString defaultBuiltinBrushGroupName() const override { return QStringLiteral("Wet Painting"); }
    // The group of the tool presets loaded for the tool.
    QString defaultBuiltintGroupName() const { return QStringLiteral("Markers"); }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::Processing); }
    QString drawableClass() const override { return QStringLiteral("KivWetPaintDrawable"); }
    bool needsBrush() const override { return true; }
    bool needsColor() const override { return true; }
    bool allowsAuxStamp() const override { return false; }
    bool allowWetness() const override { return true; }
    bool allowCoalescing() const override { return false; }
    bool forceSingleJitterCount() const override { return true; }
    bool usesLongTap() const override { return true; }
    // A long press picks a colour only when the brush cleans itself every stroke.
    bool longTapEyedropper() const override { return brushAutoclean(); }
    CGPoint eventOffsetInScreenSpace() const override { return iosCursorOffset_; }
    CGPoint IOSCursorOffsetInScreenSpace() const override { return iosCursorOffset_; }

    void deactivate() override;
    void setBrush(const std::shared_ptr<KivPresetItem>& brush) override;
    void setColor(const std::shared_ptr<KivPresetItem>& color) override;
    void updateParametersOfDrawable(KivToolDrawable& drawable) override;
    void performAction(const QString& actionName) override;

    // The active layer's wet paint drawable starts its next stroke fully loaded.
    void loadPaint();
    // Takes the canvas around the document point as the brush's paint, for the next stroke.
    void loadCanvasAtLocation(CGPoint location);
    void removeCloneHelpersIfExist();
    void showCrossHelperWithLocation(CGPoint location);
    void updateInfoWithAutohide(bool autohide);

    void eventsWillStart() override;
    void keyOptionFlagChanged() override;
    void mouseMovedWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void longTapBeginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    bool revokeWithEvent(const std::shared_ptr<KivEvent>& event) override;
    // The event's document location at the eyedropper offset.
    CGPoint sampledLocationFromEvent(KivEvent& event);

    const std::shared_ptr<KivStorage2>& sourceStorage() const { return sourceStorage_; }
    const std::shared_ptr<KivImageHelper>& crossHelper() const { return crossHelper_; }
    CGPoint iosCursorOffset() const { return iosCursorOffset_; }

protected:
    friend class KivPresetItem;
    KivWetPaintTool() = default;
    void buildProperties() override;

private:
    bool brushAutoclean() const;
    // A long press or the Option key makes the gesture a canvas sample.
    bool sampleGesture() const;
    void updateCursorLabel();
    // The active layer's wet paint drawable, or null.
    static KivWetPaintDrawable* activeWetDrawable();

    CGPoint iosCursorOffset_ = CGPointMake(0, 0);
    std::shared_ptr<KivStorage2> sourceStorage_;
    std::shared_ptr<KivImageHelper> crossHelper_;
};
