#pragma once

#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivToolClass.h"
#include "engine/properties/KivToolInterface.h"

#include <QImage>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace toolfixtures {

// What a tool class of the tool framework would answer.
struct ToolTraits {
    const char* className;
    const char* typeName;
    // Different in each row of the table, unlike `pack`, which related tools share: paint, pencil
    // and wetpaint all have pack 3.
    qint64 type;
    qint64 pack;
    const char* iconName;  // null: never shown in the tool bar
    bool brush = false, gradient = false, pattern = false;
    // Null for a class directly below `KivToolInterface`. Otherwise it names a row that stands
    // earlier in the table. As the last member it forces a row that sets it to spell out all three
    // flags before it, as the heal row does.
    const char* superclassName = nullptr;
};

// The tool classes of the application, in the order of the default tool list.
inline const std::vector<ToolTraits>& allToolTraits() {
    // Besides giving the default order, the sequence has to keep a superclass above its
    // subclasses: `KivCloneTool` before `KivHealTool`, and `KivPaintTool` before
    // `KivBrushPreviewTool`.
    static const std::vector<ToolTraits> traits{
        {"KivMoveTool", "move", 1, 2, "ToolMove"},
        {"KivSelectRectTool", "selectrect", 6, 6, "ToolSelection"},
        {"KivSelectEllipseTool", "selectellipse", 17, 6, "ToolEllipseSelection"},
        {"KivCropTool", "crop", 21, 13, "ToolCrop"},
        {"KivEyedropperTool", "eyedropper", 18, 12, "ToolEyedropper"},
        {"KivPaintTool", "paint", 2, 3, "ToolPaint", true},
        {"KivPencilTool", "pencil", 3, 3, "ToolPencil", true},
        {"KivWetPaintTool", "wetpaint", 27, 3, "ToolWetPaint", true},
        {"KivCloneTool", "clone", 33, 15, "ToolClone", true},
        {"KivHealTool", "heal", 34, 15, "ToolHeal", true, false, false, "KivCloneTool"},
        {"KivEraserTool", "eraser", 4, 4, "ToolEraser", true},
        {"KivSmudgeTool", "smudge", 5, 5, "ToolSmudge", true},
        {"KivBlurTool", "blur", 28, 5, "ToolBlur", true},
        {"KivSharpenTool", "sharpen", 29, 5, "ToolSharpen", true},
        {"KivDodgeTool", "dodge", 30, 14, "ToolDodge", true},
        {"KivBurnTool", "burn", 31, 14, "ToolBurn", true},
        {"KivSpongeTool", "sponge", 32, 14, "ToolSponge", true},
        {"KivSelectLassoTool", "selectlasso", 19, 6, "ToolSelectLasso"},
        {"KivSelectPolyLassoTool", "selectpolygon", 20, 6, "ToolSelectPolyLasso"},
        {"KivSelectMagicWandTool", "selectmagicwand", 25, 6, "ToolSelectMagicWand"},
        {"KivBucketFillTool", "bucketfill", 7, 7, "ToolBucket"},
        {"KivPatternBucketFillTool", "patternbucketfill", 24, 7, "ToolPatternBucket", false, false, true},
        {"KivGradientFillTool", "gradientfill", 26, 7, "ToolGradient", false, true},
        {"KivGuidelinesTool", "guidelines", 8, 8, "ToolGuidelines"},
        {"KivTextTool", "text", 16, 11, "ToolText"},
        {"KivZoomTool", "zoom", 9, 10, "ToolZoom"},
        {"KivPanTool", "pan", 10, 10, "ToolPan"},
        {"KivRotateTool", "rotate", 11, 10, "ToolRotate"},
        {"KivFillTool", "fill", 22, 1, nullptr},
        {"KivPatternFillTool", "patternfill", 23, 1, nullptr, false, false, true},
        {"KivFreeTransformTool", "transform", 12, 1, nullptr},
        {"KivElastifyTool", "elastify", 35, 1, nullptr},
        {"KivFilterTool", "filter", 13, 1, nullptr},
        {"KivFeatureTool", "feature", 14, 1, nullptr},
        {"KivOperationTool", "operation", 15, 1, nullptr},
        {"KivAdjustmentTool", "adjustment", 1003, 1, nullptr},
        {"KivQuickAdjustmentTool", "quickadjustment", 999, 1, nullptr},
        {"KivBrushPreviewTool", "brushpreview", 1001, 1, nullptr, true, false, false, "KivPaintTool"},
        {"KivNullTool", "null", 1002, 1, nullptr},
    };
    return traits;
}

// Everything the test tools did, in order ("activate Paint", "deactivate Move").
inline QStringList& toolLog() {
    // A static inside an inline function is one object for the whole program, so tools and tests
    // in different source files share the same log.
    static QStringList log;
    return log;
}

// Runs whenever a test tool is activated, when set.
inline std::function<void()>& onActivate() {
    // Returned by reference so that a test can assign its hook; assigning `nullptr` empties it,
    // and `activate` then skips it.
    static std::function<void()> hook;
    return hook;
}

class TestTool;

// The factory passed to the base class captures `this`, so an object of this class must keep its
// address for as long as it can create tools. `toolClasses` ensures that by holding each one
// through a pointer.
class TestToolClass : public KivToolClass {
public:
    TestToolClass(const ToolTraits& traits, const KivPresetItemClass* superclass);
    ToolTraits traits;
};

// A tool of one of the classes above. It has an "opacity" property (0 to 1,
// default 1) to set, reset and copy, logs its activations and can be told to
// refuse activation.
class TestTool : public KivToolInterface {
public:
    // Relies on `class_`, which the factory in `TestToolClass` sets; a tool made in another way
    // has none and must not be asked for its class or traits.
    const KivPresetItemClass& presetClass() const override { return *class_; }
    const ToolTraits& traits() const { return class_->traits; }

    qint64 type() const override { return traits().type; }
    qint64 toolpack() const override { return traits().pack; }
    std::optional<QString> iconName() const override {
        return traits().iconName ? std::optional<QString>(traits().iconName) : std::nullopt;
    }
    QImage icon() const override {
        // Follows `iconName`, so a class without an icon name gives a null image and the others a
        // single black pixel.
        if (!iconName()) return QImage();
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::black);
        return image;
    }
    bool needsBrush() const override { return traits().brush; }
    bool needsGradient() const override { return traits().gradient; }
    bool needsPattern() const override { return traits().pattern; }
    bool canActivate() const override { return activatable; }
    void activate() override {
        // Logged before the hook runs, so a hook that reads the log already finds this activation
        // as its last entry.
        toolLog() << "activate " + name();
        // The first pair of parentheses fetches the hook and the second runs it.
        if (onActivate()) onActivate()();
    }
    void deactivate() override { toolLog() << "deactivate " + name(); }
    void attachNecessaryObjects() override { toolLog() << "attach " + name(); }

    float opacity() const { return properties()->floatForKey("opacity"); }

    // Changes the answer of `canActivate` and nothing else: `activate` does not look at it, so
    // refusing is up to the caller that asks first.
    bool activatable = true;

protected:
    friend class KivPresetItem;
    // Lets the factory in `TestToolClass` set the private `class_`.
    friend class TestToolClass;
    TestTool() = default;
    void buildProperties() override {
        // The base class goes first, so that "opacity" is added to what it sets up.
        KivToolInterface::buildProperties();
        auto p = KivProperty::property();
        p->setTitle("Opacity");
        p->setMinimumValue(0);
        p->setMaximumValueQuiet(1);
        p->setConversionFactor(100);  // shown in percent
        p->setDefaultValue(1);
        properties()->addProperty(p, "opacity");
    }

private:
    // Still null while `make` runs, since the factory assigns it afterwards; `buildProperties` and
    // the constructor must therefore not use the traits.
    const TestToolClass* class_ = nullptr;
};

// Defined down here because the factory needs the complete `TestTool`. In the initialisers
// `traits` means the parameter, which matters for the base class: it is constructed before the
// member of that name holds anything.
inline TestToolClass::TestToolClass(const ToolTraits& traits, const KivPresetItemClass* superclass)
    : KivToolClass(
          traits.className,
          [this]() -> std::shared_ptr<KivPresetItem> {
              auto tool = KivPresetItem::make<TestTool>();
              tool->class_ = this;
              return tool;
          },
          superclass, traits.type, traits.typeName),
      traits(traits) {}

// The class objects of the tool classes, made once for the process.
inline const std::vector<std::unique_ptr<TestToolClass>>& toolClasses() {
    static const std::vector<std::unique_ptr<TestToolClass>> classes = [] {
        std::vector<std::unique_ptr<TestToolClass>> made;
        for (const ToolTraits& traits : allToolTraits()) {
            const KivPresetItemClass* superclass = &KivToolInterface::itemClass();
            // Looks among the classes made so far. For `KivHealTool` the entry just before it,
            // `KivCloneTool`, matches and becomes the superclass; with no match the tool
            // interface's own class stays. The pointer remains valid as the vector grows, because
            // the vector moves its owning pointers and not the class objects.
            for (const auto& earlier : made)
                if (traits.superclassName && earlier->name() == traits.superclassName) superclass = earlier.get();
            made.push_back(std::make_unique<TestToolClass>(traits, superclass));
        }
        return made;
    }();
    return classes;
}

inline const TestToolClass& toolClass(const QString& className) {
    for (const auto& c : toolClasses())
        if (c->name() == className) return *c;
    // Throws on an unknown name, so a misspelt class stops the test at once instead of passing on
    // a null.
    throw std::logic_error("no test tool class " + className.toStdString());
}

// Registers the tool classes, all of them or all but those named.
inline void registerToolClasses(const QStringList& except = {}) {
    // The registered objects live as long as the process, so a test may reset the registry and
    // register the same ones again. A name in `except` that matches no class has no effect.
    for (const auto& c : toolClasses())
        if (!except.contains(c->name())) KivClassRegistry::shared().registerClass(*c);
}

inline std::shared_ptr<TestTool> makeTool(const QString& className, const QString& name = QString()) {
    // Goes to the class object and not through the registry, so it also works for a class left out
    // of registration. The unchecked cast holds because the factory of every class here makes a
    // `TestTool`.
    auto tool = std::static_pointer_cast<TestTool>(toolClass(className).instantiate());
    // Without a name the tool keeps the one it was created with.
    if (!name.isEmpty()) tool->setNameQuiet(name);
    return tool;
}

}  // namespace toolfixtures
