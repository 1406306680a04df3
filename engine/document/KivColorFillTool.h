#pragma once

#include "platform/Color.h"

#include <QString>

// The colour fill tool as the Edit menu's colour fills drive it: the tool,
// made active, fills the active layer with the colour at full opacity and
// normal blending and commits it as one undo step with the title. The tools
// area implements it.
class KivColorFillTool {
public:
    virtual ~KivColorFillTool() = default;
    virtual void fillWithColor(const Color& color, const QString& undoTitle) = 0;
};
