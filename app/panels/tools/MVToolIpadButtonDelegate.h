#pragma once

class MVToolIpadButton;

// What a tool button tells the column that holds it.
class MVToolIpadButtonDelegate {
public:
    virtual ~MVToolIpadButtonDelegate() = default;
    // A tap that picks the button's tool.
    virtual void toolButtonPressed(MVToolIpadButton* button) = 0;
    // A pack button held down, or tapped again while its tool is active: its sub-tools are asked for.
    virtual void toolButtonLongPressed(MVToolIpadButton* button) = 0;
};
