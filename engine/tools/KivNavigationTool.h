#pragma once

#include "engine/properties/KivActionTarget.h"
#include "engine/tools/KivTool.h"
#include "engine/tools/KivToolType.h"

#include <QStringList>

class KivCanvas;

// What the pan, zoom and rotate tools share: they move the view, not the
// pixels. Every sample goes to the active document's canvas, which hands it to
// its touch controller; they have no drawable, suit any layer, need neither
// brush nor colour, and their panel holds only buttons for quick views, each
// acting on the canvas. Without an active canvas they do nothing.
class KivNavigationTool : public KivTool, public KivActionTarget {
public:
    static const KivToolClass& itemClass();
    const KivPresetItemClass& presetClass() const override { return itemClass(); }

    qint64 toolpack() const override { return 10; }
    int drawableMode() const override { return static_cast<int>(KivDrawableMode::None); }
    int requiredLayerMode() const override { return static_cast<int>(KivRequiredLayerMode::Any); }
    bool needsBrush() const override { return false; }
    bool needsColor() const override { return false; }
    bool receiveBeginEventWithoutMoving() const override { return false; }
    bool movesViewOnly() const override { return true; }

    bool doubleTapAction() override;
    void beginWithEvent(const std::shared_ptr<KivEvent>& event) override { relay(event); }
    void moveWithEvent(const std::shared_ptr<KivEvent>& event) override { relay(event); }
    void endWithEvent(const std::shared_ptr<KivEvent>& event) override { relay(event); }
    // The panel's buttons: "zoomTo100Percent", "zoomToFit", "zoomToPrintSize"
    // and "resetRotation", each where the tool's panel has it.
    void performAction(const QString& actionName) override;

protected:
    KivNavigationTool() = default;
    // The panel's buttons, and nothing else.
    void buildProperties() override;
    // The names of the panel's buttons, in order.
    virtual QStringList actionNames() const = 0;
    // What a sample and a double tap on the tool's button do to the canvas.
    virtual void moveCanvas(KivCanvas& canvas, const KivEvent& event) = 0;
    virtual void doubleTapCanvas(KivCanvas& canvas) = 0;

private:
    void relay(const std::shared_ptr<KivEvent>& event);
};
