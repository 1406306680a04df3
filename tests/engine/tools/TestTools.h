#pragma once

#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivTool.h"

#include "engine/properties/KivToolClass.h"

#include <QStringList>

#include <cmath>
#include <memory>

namespace tooltests {

// What a test tool class answers.
struct TestToolTraits {
    qint64 type = 2;
    bool brush = true;
    bool color = true;
    int layerMode = 1;
    bool saveWhenActive = true;
};

class TestTool : public KivTool {
public:
    static std::shared_ptr<TestTool> make(const QString& className, TestToolTraits traits = {}) {
        auto tool = KivPresetItem::make<TestTool>();
        tool->class_ = std::make_shared<KivToolClass>(className, nullptr, &KivTool::itemClass(), traits.type);
        tool->traits_ = traits;
        return tool;
    }

    const KivPresetItemClass& presetClass() const override { return class_ ? *class_ : KivTool::itemClass(); }
    qint64 type() const override { return traits_.type; }
    qint64 toolpack() const override { return 3; }
    int drawableMode() const override { return traits_.brush ? 5 : 1; }
    int requiredLayerMode() const override { return traits_.layerMode; }
    bool needsBrush() const override { return traits_.brush; }
    bool needsColor() const override { return traits_.color; }
    bool saveAllowedWhenActive() const override { return traits_.saveWhenActive; }
    void keyCommandFlagChanged() override { log << "command"; }
    void keyOptionFlagChanged() override { log << "option"; }
    void updateCursor() override {
        ++cursorUpdates;
        KivTool::updateCursor();
    }
    void setGestureStarted(bool started) { gestureStarted_ = started; }

    CGSize tipSize{40.0, 40.0};
    float tipAngle = 0.0f;
    QStringList log;
    int cursorUpdates = 0;

protected:
    friend class KivPresetItem;
    TestTool() = default;
    std::optional<CGSize> cursorTipScatterSize() const override { return tipSize; }
    float cursorTipAngle() const override { return tipAngle; }

private:
    std::shared_ptr<KivToolClass> class_;
    TestToolTraits traits_;
};

// An image helper at a view location, touched within 10 points.
class TestHelper : public KivImageHelper {
public:
    explicit TestHelper(CGPoint view, bool movable = true, QStringList* log = nullptr)
        : view_(view), movable_(movable), log_(log) {}
    void setCanvas(const std::shared_ptr<KivToolDocument>& canvas) override { canvas_ = canvas; }
    void show() override { record("show"); }
    void hide() override { record("hide"); }
    bool receiveAllEvents() const override { return receiveAll; }
    bool movable() const override { return movable_; }
    void setMovable(bool movable) override { movable_ = movable; }
    CGPoint locationInViewSpace() const override { return view_; }
    void setLocationInViewSpace(CGPoint location) override { view_ = location; }
    CGPoint locationInDocumentSpace() const override { return CGPoint{view_.x / 2.0, view_.y / 2.0}; }
    void setInitialLocationInDocumentSpace(CGPoint location) override { initial = location; }
    bool isTouchedAtScreenLocation(CGPoint p) const override {
        return std::hypot(p.x - view_.x, p.y - view_.y) <= 10.0;
    }
    void setSnapToGuidelines(bool snap) override { record(snap ? "snap on" : "snap off"); }
    void setUseSnappingLine(bool use) override { record(use ? "line on" : "line off"); }

    bool receiveAll = false;
    CGPoint initial{-1.0, -1.0};
    std::shared_ptr<KivToolDocument> canvas_;

private:
    void record(const char* what) {
        if (log_) *log_ << what;
    }
    CGPoint view_;
    bool movable_;
    QStringList* log_;
};

}  // namespace tooltests
