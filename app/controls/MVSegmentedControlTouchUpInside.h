#pragma once

#include "app/controls/MVSegmentedButtonBar.h"

#include <functional>

// A segmented control bound to nothing that also reports a press on the
// segment that is already selected: such a press ending inside the control
// sends the value-changed action as a change would. Every press then sends
// the touch-up-inside action when it ended inside, touch-up-outside otherwise.
class MVSegmentedControlTouchUpInside : public MVSegmentedButtonBar {
public:
    using Action = std::function<void()>;

    explicit MVSegmentedControlTouchUpInside(QWidget* parent = nullptr) : MVSegmentedButtonBar(parent) {}

    void setValueChangedAction(Action action) { valueChangedAction_ = std::move(action); }
    void setTouchUpInsideAction(Action action) { touchUpInsideAction_ = std::move(action); }
    void setTouchUpOutsideAction(Action action) { touchUpOutsideAction_ = std::move(action); }

protected:
    void valueChanged() override { send(valueChangedAction_); }
    void touchesEnded(int selectedBefore, bool endedInside) override;

private:
    static void send(const Action& action) {
        if (action) action();
    }

    Action valueChangedAction_;
    Action touchUpInsideAction_;
    Action touchUpOutsideAction_;
};
