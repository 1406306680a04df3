/*
 * Gives tests a tool and an image helper whose answers they choose and whose calls they can check.
 * TestTool::make finds or makes a TestToolClass, and that class's factory builds the tool. The
 * traits reach the new tool through one static slot, pendingTraits(), filled just before
 * construction and reset right after, so tools must be made one at a time. From then on the tool
 * answers from its own copy of the traits, while its log and counters record what the engine
 * calls.
 */
#pragma once

#include "engine/tools/KivImageHelper.h"
#include "engine/tools/KivTool.h"

#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolClass.h"

#include <QStringList>

#include <cmath>
#include <map>
#include <memory>

namespace tooltests {

// What a test tool class answers.
struct TestToolTraits {
    qint64 type = 2;
    bool brush = true;
    bool color = true;
    int layerMode = 1;
    bool saveWhenActive = true;
    bool pattern = false;
};

class TestTool;

// The class object of a test tool class; one per class name for the whole
// test program, so that tools of one name share their class.
class TestToolClass : public KivToolClass {
public:
    TestToolClass(const QString& name, TestToolTraits traits);
    TestToolTraits traits;
};

class TestTool : public KivTool {
public:
    // A new tool of the class of that name, which is made with `traits` the
    // first time the name is used.
    static std::shared_ptr<TestTool> make(const QString& className, TestToolTraits traits = {}) {
        // The class objects stay here until the program ends, because each tool points back to its
        // class with a plain pointer and the factory captures `this`. Holding them by unique_ptr
        // keeps their addresses fixed.
        static std::map<QString, std::unique_ptr<TestToolClass>> classes;
        // Traits are part of the key, so one name used with another type gets a class object of
        // its own. With the default traits the name Brush becomes Brush2b1s: type 2, brush, layer
        // mode 1, saving allowed.
        auto& c = classes[className + QString::number(traits.type) + (traits.brush ? "b" : "") +
                          QString::number(traits.layerMode) + (traits.saveWhenActive ? "s" : "") +
                          (traits.pattern ? "p" : "")];
        if (!c) c = std::make_unique<TestToolClass>(className, traits);
        // The factory makes nothing but TestTool objects, which is what makes the unchecked
        // downcast valid.
        return std::static_pointer_cast<TestTool>(c->instantiate());
    }

    // class_ is still null while the tool is being constructed, so calls from that time get the
    // base tool's class.
    const KivPresetItemClass& presetClass() const override { return class_ ? *class_ : KivTool::itemClass(); }
    qint64 type() const override { return traits_.type; }
    qint64 toolpack() const override { return 3; }
    int drawableMode() const override { return traits_.brush ? 5 : 1; }
    int requiredLayerMode() const override { return traits_.layerMode; }
    bool needsBrush() const override { return traits_.brush; }
    bool needsColor() const override { return traits_.color; }
    bool needsPattern() const override { return traits_.pattern; }
    bool saveAllowedWhenActive() const override { return traits_.saveWhenActive; }
    void keyCommandFlagChanged() override { log << "command"; }
    void keyOptionFlagChanged() override { log << "option"; }
    void updateCursor() override {
        ++cursorUpdates;
        KivTool::updateCursor();
    }
    void setGestureStarted(bool started) { gestureStarted_ = started; }
    float opacity() const { return properties()->floatForKey(QStringLiteral("opacity")); }

    // The tip the cursor shows; none: the tip of the tool's brush.
    std::optional<CGSize> tipSize = CGSize{40.0, 40.0};
    std::optional<float> tipAngle = 0.0f;
    QStringList log;
    int cursorUpdates = 0;

protected:
    friend class KivPresetItem;
    // Takes no arguments, so the traits have to be waiting in pendingTraits() before
    // KivPresetItem::make runs.
    TestTool() : traits_(pendingTraits()) {}
    // The traits of the tool being made, which its properties depend on.
    static TestToolTraits& pendingTraits() {
        static TestToolTraits traits;
        return traits;
    }
    std::optional<CGSize> cursorTipScatterSize() const override {
        return tipSize ? tipSize : KivTool::cursorTipScatterSize();
    }
    void buildProperties() override {
        KivTool::buildProperties();
        auto opacity = KivProperty::property();
        opacity->setTitle(QStringLiteral("Opacity"));
        opacity->setMaximumValueQuiet(1);
        opacity->setDefaultValue(1);
        // opacity() reads the value back under this same key; change both together.
        properties()->addProperty(opacity, QStringLiteral("opacity"));
    }
    // An angle of 0 counts as set. Only an empty optional hands the question to the base class,
    // and tipSize works the same way.
    float cursorTipAngle() const override { return tipAngle ? *tipAngle : KivTool::cursorTipAngle(); }

private:
    friend class TestToolClass;
    const TestToolClass* class_ = nullptr;
    TestToolTraits traits_;
};

// Bases are initialised before members, so the member `traits` has no value yet when the lambda is
// created. The lambda therefore reads it through `this` when it runs, while `traits.type` below is
// the parameter.
inline TestToolClass::TestToolClass(const QString& name, TestToolTraits traits)
    : KivToolClass(
          name,
          [this]() -> std::shared_ptr<KivPresetItem> {
              TestTool::pendingTraits() = this->traits;
              auto tool = KivPresetItem::make<TestTool>();
              TestTool::pendingTraits() = TestToolTraits{};
              tool->class_ = this;
              return tool;
          },
          &KivTool::itemClass(), traits.type),
      traits(traits) {}

// An image helper at a view location, touched within 10 points.
class TestHelper : public KivImageHelper {
public:
    // `log` may be null, and then nothing is recorded; otherwise it must outlive the helper.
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
    // Document space is view space halved with no shift, and the setter below is its inverse: view
    // (100, 60) is document (50, 30).
    CGPoint locationInDocumentSpace() const override { return CGPoint{view_.x / 2.0, view_.y / 2.0}; }
    void setLocationInDocumentSpace(CGPoint location) override { view_ = CGPoint{location.x * 2.0, location.y * 2.0}; }
    CGPoint initialLocationInDocumentSpace() const override { return initial; }
    void setInitialLocationInDocumentSpace(CGPoint location) override { initial = location; }
    bool isTouchedAtScreenLocation(CGPoint p) const override {
        // The edge counts as touched: an offset of (6, 8) is exactly 10 away and hits, while (8,
        // 8) is about 11.3 away and misses.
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
