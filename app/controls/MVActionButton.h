#pragma once

#include "app/controls/MVActionRepeat.h"
#include "app/controls/MVButton.h"
#include "app/controls/MVLongPressRecognizer.h"
#include "engine/properties/KivBindingView.h"
#include "engine/properties/MVActionProtocol.h"

#include <memory>

// A styled button bound to an action of a property set by its `actionName`:
// a tap sends the action to the target the binder hands it. With `longpress`
// a press held 0.1 s sends it once, then from 0.4 s after the touch every
// 0.1 s until the press ends; sliding out of the button ends the repetition
// for good. Without a target it sends to no one.
class MVActionButton : public MVButton, public KivBindingView, public MVActionProtocol {
public:
    static constexpr double LongPressDuration = 0.1;

    explicit MVActionButton(QWidget* parent = nullptr);

    std::vector<KivBindingView*> subviews() const override { return {}; }
    std::optional<QString> actionName() const override { return actionName_; }
    void setActionName(const QString& name) { actionName_ = name; }
    void configureWithAction(const QString& action, const std::shared_ptr<KivActionTarget>& target) override;

    bool longpress() const { return longpress_; }
    void setLongpress(bool on) { longpress_ = on; }
    bool isRepeating() const { return repeat_.isRunning(); }

    // The touch-up-inside event: the action goes to the target.
    void sendAction();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void longPressAction(MVLongPressRecognizer::State state, bool insideBounds);

    std::optional<QString> actionName_;
    bool longpress_ = false;
    QString action_;
    std::weak_ptr<KivActionTarget> target_;
    MVLongPressRecognizer recognizer_;
    MVActionRepeat repeat_;
};
