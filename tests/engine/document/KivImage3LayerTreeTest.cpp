/*
 * The layer tree tests build small trees from text such as "A, G{B,C}, D" and check what follows
 * from selecting and activating layers. Selection is the input: the active layer is worked out
 * from it, and the active tool's drawable moves with that layer. Other tests put the same trees
 * through the selection queries, hide and lock layers, and check that undo brings back selection
 * and expanded groups. DrawingTool stands in for a real painting tool and reaches the image
 * through the shared preset manager, which the fixture resets after each test along with the
 * registered drawable class.
 */
#include "LayerTreeFixtures.h"

#include "engine/document/KivDrawableClass.h"
#include "engine/document/KivDrawableMerger.h"
#include "engine/properties/KivActiveImage.h"
#include "engine/properties/KivPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/properties/NSUndoManagerDetails.h"

#include <QJsonArray>

using layertreefixtures::LayerTreeTest;
using layertreefixtures::namesOf;

namespace {

// A painting tool of the given drawable mode that counts its prepares.
class DrawingTool : public KivToolInterface {
public:
    qint64 type() const override { return 2; }
    // Read from a plain field so that a test can switch it between activations: with 5 the active
    // raster layer gets a drawable, with 1 it gets none.
    int drawableMode() const override { return mode; }
    // This must match the name that the drawable test registers and that TearDown unregisters,
    // since the class is looked up by this string.
    QString drawableClass() const override { return QStringLiteral("TestDrawable"); }
    void prepare() override { ++prepares; }

    int mode = 5;
    int prepares = 0;

protected:
    // The constructor is protected, so KivPresetItem::make can build the tool only through this
    // friendship.
    friend class KivPresetItem;
    DrawingTool() = default;
};

class KivImage3LayerTreeTest : public LayerTreeTest {
protected:
    // Runs after the tests that registered nothing as well. The registered class and the shared
    // preset manager outlive a single test, so without this the next test would start with this
    // one's tool. They go before the base class tears down its own part.
    void TearDown() override {
        KivDrawableClass::unregisterClass(QStringLiteral("TestDrawable"));
        KivPresetManager::resetSharedInstance();
        LayerTreeTest::TearDown();
    }

    // Selects exactly the named layers.
    void selectOnly(const QStringList& names) {
        // select() adds to the selection, so the old one has to be cleared first. An empty list
        // therefore leaves nothing selected. Each name must exist in the tree, because the result
        // of layer() is used without a check.
        image->deselectLayers();
        for (const QString& name : names) layer(name)->select();
    }
};

// [A, G{B, C}, D]: a group between two top-level layers.
TEST_F(KivImage3LayerTreeTest, TheActiveLayerIsTheOneSelectedLayerOrNone) {
    build({"A", "G{B,C}", "D"});
    // The order is bottom to top with a group listed after its own layers: B and C come before G,
    // and D follows.
    EXPECT_EQ(namesOf(image->allMergers()), QStringList({"A", "B", "C", "G", "D"}));
    struct Case {
        QStringList selected;
        const char* active;  // none: no active layer
        bool raster;
    };
    // One selected layer is active wherever it lies, so B counts although it is inside G. Two are
    // never active together in these rows, even when one contains the other as with G and B. G
    // alone is active yet not a raster layer, which is why that row has a name but false.
    const Case cases[] = {{{}, nullptr, false},
                          {{"A"}, "A", true},
                          {{"A", "D"}, nullptr, false},
                          {{"G"}, "G", false},
                          {{"B"}, "B", true},
                          {{"G", "B"}, nullptr, false}};
    for (const Case& c : cases) {
        selectOnly(c.selected);
        const QString label = c.selected.join(',');
        EXPECT_EQ(image->activeLayer(), c.active ? layer(c.active) : nullptr) << label.toStdString();
        EXPECT_EQ(image->hasActiveLayer(), c.active != nullptr) << label.toStdString();
        EXPECT_EQ(image->hasActiveLayerTypeLayer(), c.raster) << label.toStdString();
        EXPECT_EQ(namesOf(image->selectedLayers()).size(), c.selected.size()) << label.toStdString();
    }
}

TEST_F(KivImage3LayerTreeTest, ActivatingChangesTheSelectionOnlyWhenItChangesTheActiveLayer) {
    build({"A", "G{B}", "D"});
    int posted = 0;
    // The block holds a reference to the local counter, so the observer must be removed before the
    // test returns. The checks in between are EXPECT, which carry on after a failure, so the
    // removal at the end is still reached.
    NotificationCenter::defaultCenter()->addObserver(this, KivImage3::LayerTreeDidChangeNotification, nullptr,
                                                     [&posted](const Notification&) { ++posted; });
    // Passing true also opens the group around the layer, which the next check on G relies on.
    image->activateMerger(layer("B"), true);
    EXPECT_EQ(image->activeLayer(), layer("B"));
    EXPECT_TRUE(group("G")->isExpanded());
    // The first activation may have posted, so the count starts again and covers the repeated call
    // alone.
    posted = 0;
    image->activateMerger(layer("B"));
    EXPECT_EQ(posted, 0) << "the active layer again changes nothing";

    // Nothing active and several selected: activating none keeps them.
    selectOnly({"A", "D"});
    // With two layers selected the active layer is already null, so asking for null is no change
    // and the selection stays.
    image->activateMerger(nullptr);
    EXPECT_EQ(namesOf(image->selectedLayers()), QStringList({"A", "D"}));
    // With an active layer, activating none deselects everything.
    image->activateMerger(layer("A"));
    // Here A is active, so null is a real change and clears the selection.
    image->activateMerger(nullptr);
    EXPECT_FALSE(image->hasSelectedLayers());
    EXPECT_EQ(image->activeLayer(), nullptr);
    NotificationCenter::defaultCenter()->removeObserver(this);
}

TEST_F(KivImage3LayerTreeTest, TheActiveToolsDrawableFollowsTheActiveRasterLayer) {
    // The class has to be registered and the tool in place before a layer is activated, as
    // activation is what hands out the drawable under test.
    KivDrawableClass::registerClass<KivDrawableMerger>(QStringLiteral("TestDrawable"));
    const auto container = std::make_shared<KivToolsPresetContainer>();
    KivPresetManager::sharedInstance()->setToolsContainer(container);
    const auto tool = KivPresetItem::make<DrawingTool>();
    container->setActiveToolQuiet(tool);
    build({"A", "G{B}"});

    image->activateMerger(layer("A"));
    ASSERT_NE(image->activeDrawable(), nullptr);
    EXPECT_EQ(image->activeDrawable()->layer(), layer("A"));
    EXPECT_EQ(image->activeDrawable()->drawableMode(), 5);
    // The count runs from the making of the tool, so it allows one prepare in total for setting
    // the tool, building the tree and activating A.
    EXPECT_EQ(tool->prepares, 1);

    image->activateMerger(layer("B"));
    EXPECT_EQ(raster("A")->drawable(), nullptr) << "the old layer lets go of it";
    ASSERT_NE(raster("B")->drawable(), nullptr);

    // A group takes none; nor does any layer while the tool paints through none.
    image->activateMerger(group("G"));
    EXPECT_EQ(raster("B")->drawable(), nullptr);
    EXPECT_EQ(image->activeDrawable(), nullptr);
    // Changing the mode alone is not checked; it is the next activation that has to respect it.
    tool->mode = 1;
    image->activateMerger(layer("A"));
    EXPECT_EQ(raster("A")->drawable(), nullptr);

    // Two selected layers: no active layer, no drawable.
    tool->mode = 5;
    image->activateMerger(layer("B"));
    // Uses select() instead of activateMerger(), so the drawable must also be dropped when a plain
    // selection change leaves no active layer.
    layer("A")->select();
    EXPECT_EQ(image->activeLayer(), nullptr);
    EXPECT_EQ(raster("A")->drawable(), nullptr);
    EXPECT_EQ(raster("B")->drawable(), nullptr);
}

TEST_F(KivImage3LayerTreeTest, SelectionQueriesOverGroupsAndLocks) {
    build({"A", "G{B,C}", "D"});
    selectOnly({"B", "G"});
    EXPECT_EQ(image->topmostSelectedLayer(), layer("G")) << "a group comes after its layers";
    // B is left out because its group G is in the list too, so an operation on the result would
    // not treat B twice.
    EXPECT_EQ(namesOf(KivImage3::layersExcludingLayersInGroups(image->selectedLayers())), QStringList({"G"}));
    // G is replaced by its layers: C comes in through the group, and B appears once although it is
    // selected both directly and through G.
    EXPECT_EQ(namesOf(image->selectedLoadContentLayersInclLayersFromSelectedGroup()), QStringList({"B", "C"}));
    EXPECT_EQ(namesOf(image->selectedMovableLayersInclLayersFromSelectedGroup()), QStringList({"B", "C"}));

    // A locked layer inside a selected group stops the whole move.
    image->deselectLayers();
    layer("C")->lockPosition();
    selectOnly({"A", "G"});
    // A is not locked itself, yet it is missing from the result too: one locked layer makes the
    // whole answer empty instead of being skipped.
    EXPECT_TRUE(image->selectedMovableLayersInclLayersFromSelectedGroup().empty());
    // An unselected group with a locked layer counts too.
    selectOnly({"D"});
    EXPECT_TRUE(image->selectedMovableLayersContainPositionLockedLayers());
    image->deselectLayers();
    layer("C")->unlockPosition();
    selectOnly({"D"});
    EXPECT_FALSE(image->selectedMovableLayersContainPositionLockedLayers());
    // D is selected and so left out, and G is not listed although it is unselected and visible,
    // since the result holds content layers.
    EXPECT_EQ(namesOf(image->unselectedReallyVisibleContentMergers()), QStringList({"A", "B", "C"}));

    layer("B")->properties()->setBool(false, "enabled");
    group("G")->properties()->setBool(false, "enabled");
    // C is still enabled itself but lies in the disabled G, so it is not really visible. The
    // enabled query looks at the layer's own flag and keeps C.
    EXPECT_EQ(namesOf(image->reallyVisibleMergers()), QStringList({"A", "D"}));
    EXPECT_EQ(namesOf(image->enabledMergers()), QStringList({"A", "C", "D"}));

    const QString a = layer("A")->identifier();
    EXPECT_TRUE(image->doLayersExistWithIdentifiers({a, layer("D")->identifier()}));
    EXPECT_FALSE(image->doLayersExistWithIdentifiers({a, a})) << "an identifier twice";
    EXPECT_FALSE(image->doLayersExistWithIdentifiers({a, "gone"}));
    EXPECT_EQ(image->mergerWithIdentifier(a), layer("A"));
    EXPECT_EQ(image->mergerWithIdentifier("gone"), nullptr);
}

TEST_F(KivImage3LayerTreeTest, AnUndoOrRedoGivesBackTheSelectionItsStepRecorded) {
    build({"A", "G{B}", "D"});
    UndoManager& undo = *image->undoManager();
    image->activateMerger(layer("A"));
    group("G")->expand();

    // A step recorded while the selection moves from A to D.
    // Its action registers itself again, so it can be undone and redone.
    std::function<void()> flip = [&undo, &flip] { undo.registerUndo(flip); };
    // This must run before the selection changes, as it records the state that undo returns to: A
    // active and G expanded. The finalize call after the changes records the state for redo: D
    // active and G collapsed.
    prepareToUndo(undo);
    undo.registerUndo(flip);
    image->activateMerger(layer("D"));
    group("G")->deexpand();
    finalizeUndoWithTitle(undo, QString("Step"), image, std::nullopt);

    undoStep();
    EXPECT_EQ(image->activeLayer(), layer("A"));
    EXPECT_TRUE(group("G")->isExpanded());

    redoStep();
    EXPECT_EQ(image->activeLayer(), layer("D"));
    EXPECT_FALSE(group("G")->isExpanded());

    // A step without a record restores nothing selected and every group collapsed.
    group("G")->expand();
    // D is selected and G expanded at this point, so both checks below can only pass if the call
    // changes something.
    image->updateFromUndoDetails(std::nullopt);
    EXPECT_FALSE(image->hasSelectedLayers());
    EXPECT_TRUE(image->expandedGroups().empty());
}

}  // namespace
