/*
 * Turns the end of a press into actions, sending value-changed before the touch-up one.
 */
#include "app/controls/MVSegmentedControlTouchUpInside.h"

void MVSegmentedControlTouchUpInside::touchesEnded(int selectedBefore, bool endedInside) {
    if (endedInside && selectedBefore == selectedSegmentIndex()) send(valueChangedAction_);
    send(endedInside ? touchUpInsideAction_ : touchUpOutsideAction_);
}
