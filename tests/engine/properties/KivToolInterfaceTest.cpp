/*
 * Checks how tools survive being saved, read back and copied, and how class objects describe them
 * at run time. A group writes its items to a JSON file, and reading looks up each tool's class by
 * name in KivClassRegistry, so the classes must be registered before a file is read. The option
 * lists take the same path through a file, but there the class given to the reading group decides
 * what the rows become. Each test gets its own temporary folder and a freshly filled registry.
 */
#include "engine/properties/KivClassRegistry.h"
#include "engine/properties/KivOptionLists.h"
#include "engine/properties/KivOptionPresetItems.h"
#include "engine/properties/KivPresetContainer.h"
#include "engine/properties/KivPresetKeyNumberGroup.h"
#include "engine/properties/KivToolsPresetGroup.h"

#include "PresetFixtures.h"
#include "ToolFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using presetfixtures::Brushlike;
using namespace toolfixtures;

class KivToolInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testsupport::makeTemporaryDirectory();
        registerToolClasses();
    }
    // The registry is shared by the whole process, so classes registered here, or dropped by a
    // test, must not carry over into the next one.
    void TearDown() override { KivClassRegistry::shared().reset(); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(QDir(folder).filePath(name)); }

    QString folder;
};

TEST_F(KivToolInterfaceTest, ToolsWrittenToAGroupFileComeBackAsTheirClasses) {
    // The URL only names the target at this point; the file is written by saveJSON() below.
    auto group = KivPresetGroup::initEmptyWithURL<KivToolsPresetGroup>(url("Tools.morvessan_tools"),
                                                                       KivToolInterface::itemClass());
    auto paint = makeTool("KivPaintTool", "Paint");
    paint->setShortcut("B");
    paint->properties()->setFloat(0.25f, "opacity");
    group->addItem(paint);
    group->addItem(makeTool("KivHealTool", "Heal"));
    group->addItem(makeTool("KivNullTool", "Null Tool"));
    ASSERT_TRUE(group->saveJSON());

    // A tool of a class nobody registered is passed over.
    KivClassRegistry::shared().unregisterClass("KivNullTool");
    auto read = KivPresetGroup::initWithURL<KivToolsPresetGroup>(url("Tools.morvessan_tools"),
                                                                 KivToolInterface::itemClass());
    // Three tools were saved and one class was dropped afterwards, so 3 - 1 = 2 come back. The
    // assertion stops the test before the indexed reads below could run past the end.
    ASSERT_EQ(read->count(), 2);
    const auto first = std::dynamic_pointer_cast<TestTool>(read->itemAtIndex(0));
    ASSERT_TRUE(first);
    // Addresses are compared because one object stands for each class: the same address means
    // exactly the same class, not merely a related one.
    EXPECT_EQ(&first->presetClass(), &toolClass("KivPaintTool"));
    EXPECT_EQ(first->name(), "Paint");
    EXPECT_EQ(first->shortcut(), "B");
    EXPECT_FLOAT_EQ(first->opacity(), 0.25f);
    EXPECT_EQ(first->typeName(), "paint");
    EXPECT_EQ(&read->itemAtIndex(1)->presetClass(), &toolClass("KivHealTool"));
    // Heal derives from Clone, so it passes the subclass check although its class object is a
    // different one.
    EXPECT_TRUE(read->itemAtIndex(1)->presetClass().isSubclassOfClass(toolClass("KivCloneTool")));
}

TEST_F(KivToolInterfaceTest, ACopyIsIndependentOfItsToolAndItsObjects) {
    auto paint = makeTool("KivPaintTool", "Paint");
    paint->setShortcut("B");
    paint->setBrush(Brushlike::named("Chalk", 20));
    paint->properties()->setFloat(0.5f, "opacity");

    const auto copy = std::dynamic_pointer_cast<TestTool>(paint->copyTool());
    ASSERT_TRUE(copy);
    EXPECT_EQ(&copy->presetClass(), &paint->presetClass());
    // A copy is a new item with its own identifier, while shortcut, settings and brush carry the
    // same values.
    EXPECT_NE(copy->identifier(), paint->identifier());
    EXPECT_EQ(copy->shortcut(), "B");
    EXPECT_FLOAT_EQ(copy->opacity(), 0.5f);
    ASSERT_TRUE(copy->brush());
    // This compares pointers: the brush must be duplicated, not shared, or the renaming below
    // would show up in the copy.
    EXPECT_NE(copy->brush(), paint->brush());
    EXPECT_EQ(copy->brush()->name(), "Chalk");

    paint->brush()->setName("Ink");
    paint->properties()->setFloat(1.0f, "opacity");
    EXPECT_EQ(copy->brush()->name(), "Chalk");
    EXPECT_FLOAT_EQ(copy->opacity(), 0.5f);
}

TEST_F(KivToolInterfaceTest, TheBaseAnswersLikeAToolThatNeedsNothing) {
    // Supplies nothing but type(), so every other answer below comes from KivToolInterface itself.
    class Bare : public KivToolInterface {
    public:
        qint64 type() const override { return 77; }

    protected:
        // The constructor is protected, and KivPresetItem::make() needs this friendship to build
        // the object.
        friend class KivPresetItem;
        Bare() = default;
    };
    auto bare = KivPresetItem::make<Bare>();
    // The base has no pack to offer and throws, so a tool that is asked for its pack has to
    // override toolpack().
    EXPECT_THROW(bare->toolpack(), std::logic_error);
    EXPECT_FALSE(bare->iconName());
    EXPECT_TRUE(bare->icon().isNull());
    EXPECT_TRUE(bare->canActivate());
    EXPECT_EQ(bare->drawableMode(), 1);
    // The answers are joined with ||, so the check passes only if each of them is false.
    EXPECT_FALSE(bare->needsBrush() || bare->needsGradient() || bare->needsPattern() || bare->needsColor());
    EXPECT_FALSE(bare->snapToDynamicGuides() || bare->forceShowingDynamicGuidelines() || bare->isControlKeyDown());
    EXPECT_FALSE(bare->typeName());
    // The shortcut key is left out of the dictionary when no shortcut was set, rather than written
    // with an empty value.
    EXPECT_FALSE(bare->dictionaryValue().contains("shortcut"));
}

TEST_F(KivToolInterfaceTest, TheIconIsTheBundlesImageOfTheIconName) {
    class Iconic : public KivToolInterface {
    public:
        qint64 type() const override { return 78; }
        std::optional<QString> iconName() const override { return imageName; }
        std::optional<QString> imageName;

    protected:
        friend class KivPresetItem;
        Iconic() = default;
    };
    // Icons are looked up as the icon name plus ".png" in this directory, so pointing it at the
    // temporary folder lets the test supply its own image.
    KivPresetContainer::setBundleResourcesDirectory(folder);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QDir(folder).filePath("ToolPaint.png")));

    auto tool = KivPresetItem::make<Iconic>();
    // No name is set yet, which gives a null icon. The name is read again on later calls, so the
    // changes below take effect on the same tool.
    EXPECT_TRUE(tool->icon().isNull());
    tool->imageName = "ToolPaint";
    EXPECT_EQ(tool->icon().size(), QSize(4, 4));
    tool->imageName = "ToolMissing";
    EXPECT_TRUE(tool->icon().isNull());
    // TearDown() resets the registry but not this directory, which would otherwise still point at
    // this test's folder.
    KivPresetContainer::setBundleResourcesDirectory(QString());
}

TEST_F(KivToolInterfaceTest, TheClassRegistryFindsClassesAndTellsKinds) {
    auto& registry = KivClassRegistry::shared();
    EXPECT_EQ(registry.classNamed("KivHealTool"), &toolClass("KivHealTool"));
    EXPECT_EQ(registry.classNamed("KivNoSuchTool"), nullptr);
    EXPECT_TRUE(registry.isKindOf("KivHealTool", toolClass("KivCloneTool")));
    EXPECT_TRUE(registry.isKindOf("KivHealTool", KivToolInterface::itemClass()));
    // The relation runs one way: Heal is a kind of Clone, but Clone is not a kind of Heal.
    EXPECT_FALSE(registry.isKindOf("KivCloneTool", toolClass("KivHealTool")));
    // An unknown name is no kind of anything, not even of the base class, and asking about it is
    // no error.
    EXPECT_FALSE(registry.isKindOf("KivNoSuchTool", KivToolInterface::itemClass()));

    const KivToolClass& base = KivToolInterface::itemClass();
    // Names and numbers lead to each other: "heal" gives 34, and 34 gives the Heal class below.
    // Matching is case-sensitive, so "Heal" gives 0, as an empty name does.
    EXPECT_EQ(base.typeFromName("heal"), 34);
    EXPECT_EQ(base.typeFromName("Heal"), 0);
    EXPECT_EQ(base.typeFromName(""), 0);
    EXPECT_EQ(base.classFromType(34), &toolClass("KivHealTool"));
    EXPECT_EQ(base.classFromType(36), nullptr);
    // Only classes derived from the asking class answer.
    EXPECT_EQ(toolClass("KivCloneTool").classFromType(34), &toolClass("KivHealTool"));
    EXPECT_EQ(toolClass("KivCloneTool").classFromType(2), nullptr);
}

TEST_F(KivToolInterfaceTest, OptionRowsReadBackAsTheirListsItemClass) {
    // The rows a list writes are plain key-number items; read back, they are
    // instances of the list's item class.
    struct Case {
        const KivOptionList& list;
        const KivPresetItemClass& itemClass;
    };
    const Case cases[] = {
        {KivOptionLists::transformPoints(), KivTransformPointPresetItem::itemClass()},
        {KivOptionLists::transformModes(), KivTransformModePresetItem::itemClass()},
        {KivOptionLists::layerBlendings(), KivBlendingPresetItem::itemClass()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list.name.toStdString());
        // The list stores its item class as a name, which must resolve to the very class object
        // used for reading.
        EXPECT_EQ(KivOptionPresetItems::itemClassNamed(c.list.itemClassName), &c.itemClass);
        auto written = KivPresetGroup::initEmptyWithURL<KivPresetKeyNumberGroup>(url(c.list.name + ".json"),
                                                                                  c.itemClass);
        for (const auto& row : c.list.rows) {
            if (row.isSeparator()) written->addSeparator();
            else written->addItem(KivPresetKeyNumberItem::initWithKey(row.key, row.name, row.number));
        }
        ASSERT_TRUE(written->saveJSON());
        auto read = KivPresetGroup::initWithURL<KivPresetKeyNumberGroup>(url(c.list.name + ".json"), c.itemClass);
        // Separators are saved as items too, so the count covers all rows and index i means the
        // same row on both sides.
        ASSERT_EQ(read->count(), qsizetype(c.list.rows.size()));
        for (qsizetype i = 0; i < read->count(); ++i) {
            const auto& item = *read->itemAtIndex(i);
            EXPECT_EQ(&item.presetClass(), &c.itemClass);
            const auto& row = static_cast<const KivPresetKeyNumberItem&>(item);
            EXPECT_EQ(row.key(), c.list.rows[i].key);
            EXPECT_EQ(row.name(), c.list.rows[i].name);
            EXPECT_EQ(row.intValue(), c.list.rows[i].number);
        }
    }
    auto point = KivPresetItem::make<KivTransformPointPresetItem>();
    // transformPoint() answers from the item's number, so setting the number is enough.
    point->setNumber(5);
    EXPECT_EQ(point->transformPoint(), 5);
}

}  // namespace
