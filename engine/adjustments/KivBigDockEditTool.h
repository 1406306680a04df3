#pragma once

#include "engine/tools/KivTool.h"

// What the tools hosting an adjustment edit share: they draw nothing, need no
// brush, keep the document from being saved while active, and show their panel
// in the bottom dock over a full-screen canvas.
class KivBigDockEditTool : public KivTool {
public:
    qint64 toolpack() const override { return 1; }
    bool needsBrush() const override { return false; }
    bool saveAllowedWhenActive() const override { return false; }
    bool iOSFullscreen() const override { return true; }
    bool usesBigDock() const override { return true; }
    int drawableMode() const override { return 1; }
    bool receiveBeginEventWithoutMoving() const override { return false; }

protected:
    KivBigDockEditTool() = default;
};
