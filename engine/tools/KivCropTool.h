#pragma once

#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include "platform/CGPoint.h"
#include "platform/CGRect.h"

#include <array>
#include <memory>
#include <optional>
#include <utility>

class KivFilledRectangleHelper;
class KivImageHelper;
class KivLinesHelper;

// Crops the document to a rectangle drawn on the canvas. The rectangle is
// drawn inside the document, then reshaped by eight handles, moved by
// dragging inside it or with the arrow keys, and committed with Return (done)
// as one "Crop Image" step: the document takes its size and every layer and
// the selection are shifted and cut to it. Outside it the canvas is darkened;
// its border and rule-of-thirds lines are drawn, the info bar shows it, and it
// snaps to the guidelines and the dynamic guides of the visible layers. Its
// shape is free (the ratio fields show its size in pixels) or held to a ratio:
// the document's simplest one, a custom "aspectX" : "aspectY", or a fixed one.
// The rectangle itself lives in its corner handles. Main thread only.
class KivCropTool : public KivTool {
public:
    enum AspectRatioMode : int { Free = 1, Original = 2, Custom = 3 };
    // The hardware key codes of the commands.
    enum KeyCode : int { ReturnKey = 36, EscapeKey = 53, UpKey = 126, DownKey = 125, RightKey = 124, LeftKey = 123 };
    enum Corner : int { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };
    enum Edge : int { LeftEdge = 0, RightEdge = 1, TopEdge = 2, BottomEdge = 3, Centre = 4 };

    static const QString AspectRatioKey;     // "aspectRatio"
    static const QString AspectXKey;         // "aspectX"
    static const QString AspectYKey;         // "aspectY"
    static const QString CropRectExistsKey;  // "cropRectExists"

    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    std::optional<QString> iconName() const override { return QStringLiteral("ToolCrop"); }
    std::optional<QString> cursorName() const override { return QStringLiteral("ToolCropCursor"); }
    std::optional<QString> controllerName() const override { return QStringLiteral("MVCropToolController"); }
    qint64 type() const override { return static_cast<qint64>(KivToolType::Crop); }
    qint64 toolpack() const override { return 13; }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool snapToDynamicGuides() const override { return true; }
    bool iOSFullscreen() const override { return false; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool canActivate() const override { return true; }
    // The document is not saved in the middle of a crop.
    bool saveAllowed() const override;

    // The canvas may zoom out further while the tool is active.
    void activate() override;
    // Drops the rectangle without committing it.
    void deactivate() override;

    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override;
    void beginHelper(KivImageHelper& helper) override;
    void moveHelper(KivImageHelper& helper) override;
    void endHelper(KivImageHelper& helper) override;
    void propertyChanged(const std::optional<QString>& key) override;

    // Return, Escape and the arrows (ten with Shift).
    QVariantList keyCommands() const override;
    bool keyDown(int key) override;

    bool cropRectExists() const { return darkAreaHelper_ != nullptr; }
    // The rectangle the top-left and bottom-right handles span, now and at the
    // start of the gesture or operation; the null rectangle without one.
    CGRect cropRect() const;
    CGRect initialCropRect() const;
    // The rectangle with its edges rounded to whole pixels.
    static CGRect roundedRect(CGRect rect);
    // Resizes the document to the rounded rectangle as one "Crop Image" step and
    // removes the rectangle. False when nothing was cropped: no rectangle, an
    // empty one (removed), or a size the document refused (the rectangle stays).
    [[nodiscard]] bool done();
    void cancel() { removeHelpersIfExist(); }
    // Moves the rectangle by a pixel (ten with `more`), scaled up when zoomed out below 0.9.
    void moveWithDirection(int direction, bool more);
    void moveWithDelta(CGPoint delta);
    // Exchanges the two ratio numbers: a free rectangle turns by a quarter about
    // its centre, a held ratio becomes the custom one.
    void swapAspectRatio();

    // 1 free, 2 the document's simplest ratio, 3 custom, 4 to 8 fixed ratios.
    int aspectRatioMode() const;
    // Where a rectangle held to the ratio (x / y) from `start` ends for the pointer
    // at `pointer`: on the nearer diagonal through the start, pulled back along
    // it onto the document's border when outside.
    static CGPoint ratioEndPoint(CGPoint start, CGPoint pointer, double ratio, CGSize documentSize);

    const std::array<std::shared_ptr<KivImageHelper>, 4>& cornerHelpers() const { return cornerHelpers_; }
    const std::array<std::shared_ptr<KivImageHelper>, 5>& edgeHelpers() const { return edgeHelpers_; }
    const std::shared_ptr<KivFilledRectangleHelper>& darkAreaHelper() const { return darkAreaHelper_; }
    const std::shared_ptr<KivLinesHelper>& linesHelper() const { return linesHelper_; }
    bool creatingCropRect() const { return creatingCropRect_; }

protected:
    friend class KivPresetItem;
    KivCropTool() = default;
    void buildProperties() override;

private:
    // Handles and overlays.
    [[nodiscard]] bool createHelpers();
    void setCornerAndEdgeHelpersVisible(bool visible);
    void setSnappingToPixels(bool snap);
    void moveHelpersToRect(CGRect rect);
    void removeHelpersIfExist();
    void setCropRectExists(bool exists);
    void prepareDynamicGuides() const;

    // Drawing and reshaping.
    void drawWithEvent(const KivEvent& event);
    void dragInsideWithEvent(const KivEvent& event);
    void moveCornerHelper(KivImageHelper& helper);
    void moveEdgeHelper(KivImageHelper& helper);
    int cornerIndex(const KivImageHelper& helper) const;
    int edgeIndex(const KivImageHelper& helper) const;
    std::shared_ptr<KivImageHelper> snappingHelperForDelta(CGPoint delta) const;

    // Display.
    void updateAll();
    void updateDarkAreas();
    void updateLines();
    void updateEdgeHelpersLocationsBasedOnCornerHelpers();
    void updateInfo() const;
    void updateGuidelines() const;

    // Ratios.
    void updateAspectXYProperties(int x, int y);
    void updateAspectRatioTextfields();
    void updatePropertiesForFreeCrop();
    void setCropRectWithMode(int mode);

    std::shared_ptr<KivFilledRectangleHelper> darkAreaHelper_;
    std::shared_ptr<KivLinesHelper> linesHelper_;
    std::array<std::shared_ptr<KivImageHelper>, 4> cornerHelpers_;
    std::array<std::shared_ptr<KivImageHelper>, 5> edgeHelpers_;
    bool dragInside_ = false;
    bool creatingCropRect_ = false;
};
