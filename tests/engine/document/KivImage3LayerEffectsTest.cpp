/*
 * Exercises a document's layer effects: the edit session that is started, then cancelled or
 * applied, and the commands that copy, paste, clear, enable and disable effects over the selected
 * layers. The fixture makes three layers and a fresh preset library, and a test selects layers,
 * runs the document's calls and changes fill properties in between. Results are read from the
 * layer's effect set, the editing flag and the undo manager together, because a session must leave
 * undo registration on and the right number of steps behind. The parameterized suite at the end
 * runs recorded commands inside an open session and expects the same two steps from all of them.
 */
#include "DocumentGraphTest.h"

#include "engine/document/KivEffectSet.h"
#include "engine/document/KivFillEffect.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivBlending.h"
#include "engine/properties/KivLayerEffectsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "platform/UndoManager.h"

#include <QJsonDocument>

#include <functional>
#include <ostream>

namespace {

// The same key addresses two separate values: the layer's own opacity in layer->properties(), and
// the fill's opacity in the fill effect's properties. The undo and redo tests set both on one
// layer, so check which of the two a line reads.
const QString kOpacity = QStringLiteral("opacity");

// The two arguments are independent: an entry can be used and still have enabled at 0. The opacity
// of 0.3 is a marker that a test can look for later to tell whether the entry's settings survived.
// The map key under which the entry is stored, not the name inside it, says which effect it
// belongs to.
QVariantMap shadowEntry(bool used, double enabled) {
    return {{"used", used}, {"name", "Drop Shadow"}, {"properties", QVariantMap{{"enabled", enabled}, {"opacity", 0.3}}}};
}

// The effects edit and the effects commands of a document of three layers.
class KivImage3LayerEffectsTest : public DocumentGraphTest {
protected:
    KivImage3LayerEffectsTest() : DocumentGraphTest(CGSizeMake(8, 8)) {}

    // The preset manager is shared by the whole process, and applying an edit stores a default in
    // its library. A reset and a new library for each test keep one test's default from seeding
    // the next test's edit.
    void SetUp() override {
        DocumentGraphTest::SetUp();
        KivPresetManager::resetSharedInstance();
        library = std::make_shared<KivLayerEffectsPresetContainer>();
        KivPresetManager::sharedInstance()->setLayerEffectsPresetContainer(library);
        for (int i = 0; i < 3; ++i) {
            auto made = KivLayer3::initWithImage(image, image->size(), Color::colorWithRed(0.5, 0.2, 0.1, 1));
            // Attaching at numberOfMergers() appends, so the vector and the root list run in the
            // same order and layers[1] lies between the other two.
            image->rootLayers()->attachMerger(made, image->rootLayers()->numberOfMergers());
            layers.push_back(made);
        }
        image->updateGraphIfNecessary();
    }
    // The fixture lets go of its own layers and library before the base class tears down. The
    // second reset drops the manager that still refers to this test's library.
    void TearDown() override {
        layers.clear();
        library.reset();
        KivPresetManager::resetSharedInstance();
        DocumentGraphTest::TearDown();
    }

    // The flags are changed first and updateActiveLayer() is called once at the end, which is also
    // the call that closes an open effects edit when the active layer changes. Just the mergers in
    // the layers vector are deselected here, so a group made inside a test has to be deselected by
    // that test.
    void selectOnly(const std::vector<std::shared_ptr<KivMerger>>& chosen) {
        for (const auto& layer : layers) layer->deselect();
        for (const auto& layer : chosen) layer->select();
        image->updateActiveLayer();
    }
    // Gives null when the layer's effects are of another class than KivEffectSet.
    static std::shared_ptr<KivEffectSet> setOf(const KivMerger& layer) {
        return std::dynamic_pointer_cast<KivEffectSet>(layer.effects());
    }
    // Turns a whole set into text so that two states compare in one step. QVariantMap keeps its
    // keys sorted, so equal contents give equal text whatever the order of insertion.
    static QByteArray json(const QVariantMap& dictionary) { return QJsonDocument::fromVariant(dictionary).toJson(); }
    // An untouched fill reads 1.0, and the tests use that value as the sign that a layer was left
    // alone or put back.
    static float fillOpacity(const KivMerger& layer) {
        return layer.effects()->fillEffect()->properties()->floatForKey(kOpacity);
    }

    std::shared_ptr<KivLayerEffectsPresetContainer> library;
    std::vector<std::shared_ptr<KivMerger>> layers;
};

TEST_F(KivImage3LayerEffectsTest, CancelOnLayerWithEffectsOffRestoresTheOldSetExactly) {
    const auto layer = layers[0];
    selectOnly({layer});
    // The outgoing set is cleaned up while the layer still holds it; after setEffects() the same
    // expression would return the new set.
    layer->effects()->cleanup();
    layer->setEffects(KivEffectSet::initWithDictionary({{"dropShadow", shadowEntry(true, 1)}}, layer));
    layer->disableEffectsQuiet();
    // Both baselines are taken after the set has been replaced and switched off, so this
    // preparation is not counted against the edit.
    const QByteArray before = json(layer->effects()->dictionaryValue());
    const auto undoSteps = image->undoManager()->undoCount();

    ASSERT_TRUE(image->canEditEffects());
    image->startEditingLayerEffects();
    EXPECT_TRUE(image->isEditingLayerEffects());
    // Starting the edit switches the layer's effects on, so a cancel has two things to put back:
    // the set and the off state.
    EXPECT_TRUE(layer->areEffectsEnabled());
    layer->effects()->fillEffect()->properties()->setFloat(0.3f, kOpacity);
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 0.3f);

    image->cancelEditingLayerEffects();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_FALSE(layer->areEffectsEnabled());
    EXPECT_EQ(json(layer->effects()->dictionaryValue()), before);
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 1.0f);
    // The fill went from 1.0 to 0.3 and back without adding a step, because registration is off
    // while the session is open. It has to be on again afterwards, or later changes would go
    // unrecorded.
    EXPECT_EQ(image->undoManager()->undoCount(), undoSteps);
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
}

TEST_F(KivImage3LayerEffectsTest, ApplyRecordsOneStepBecomesTheDefaultAndUndoSwitchesEffectsOff) {
    const auto layer = layers[1];
    selectOnly({layer});
    layer->disableEffectsQuiet();
    const auto old = setOf(*layer);
    const QByteArray before = json(old->dictionaryValue());
    const auto undoSteps = image->undoManager()->undoCount();

    // The edit is applied with no property changed, and it still has to make a step, since it
    // turned the layer's effects on.
    image->startEditingLayerEffects();
    image->applyAndFinishEditingLayerEffects();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_TRUE(layer->areEffectsEnabled());
    ASSERT_EQ(image->undoManager()->undoCount(), undoSteps + 1);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("Edit Layers Effects"));
    const auto fallback = std::dynamic_pointer_cast<KivEffectSet>(library->itemDefault());
    ASSERT_TRUE(fallback);
    // Compares the pointers: the library must hold a set of its own, or the next change to the
    // layer would alter the default as well.
    EXPECT_NE(fallback, setOf(*layer));

    // Adds a second step on top of the edit, so two undos are needed: the first takes the fill
    // from 0.6 back to 1.0, the second takes back the edit and switches the effects off.
    layer->effects()->fillEffect()->properties()->setFloat(0.6f, kOpacity);  // a later change of its own
    image->undoManager()->undo();  // the fill change
    image->undoManager()->undo();  // the edit
    EXPECT_FALSE(layer->areEffectsEnabled());
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 1.0f);
    EXPECT_EQ(json(layer->effects()->dictionaryValue()), before);
    // One redo replays the edit alone; the fill change stays waiting on the redo stack.
    image->undoManager()->redo();
    EXPECT_TRUE(layer->areEffectsEnabled());
}

TEST_F(KivImage3LayerEffectsTest, TheEditStaysOnItsLayerAndAChangeOfActiveLayerAppliesIt) {
    selectOnly({layers[0]});
    image->startEditingLayerEffects();
    layers[0]->effects()->fillEffect()->properties()->setFloat(0.5f, kOpacity);
    // Choosing another layer runs updateActiveLayer(), which applies the open edit to layers[0]
    // instead of dropping it.
    selectOnly({layers[2]});
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("Edit Layers Effects"));
    // Nothing reaches the newly active layer, and the undo restores the first one.
    image->cancelEditingLayerEffects();
    EXPECT_FLOAT_EQ(fillOpacity(*layers[2]), 1.0f);
    // A single undo is enough for the 0.5 set during the session, because that change was not
    // recorded by itself but went into the applied edit.
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 1.0f);
}

TEST_F(KivImage3LayerEffectsTest, AnUndoWhileTheEditIsOpenTakesTheAppliedEditBackWithARedo) {
    selectOnly({layers[0]});
    // Sets the layer's own opacity, not the fill's. It makes a step below the edit, which the undo
    // further down must not reach.
    layers[0]->properties()->setFloat(0.5f, kOpacity);  // an earlier step
    image->startEditingLayerEffects();
    layers[0]->effects()->fillEffect()->properties()->setFloat(0.5f, kOpacity);
    // The open edit is applied first and becomes the newest step, and that step is the one undone.
    // The fill returns to 1.0 while the layer's own opacity stays at 0.5; undoing without applying
    // would have taken the earlier step instead.
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(layers[0]->properties()->floatForKey(kOpacity), 0.5f);
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 1.0f);
    image->undoManager()->redo();
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 0.5f);
}

// A redo while the edit is open applies the edit as the newest step; what was
// left to redo is gone, as after any new change, and nothing runs unrecorded.
TEST_F(KivImage3LayerEffectsTest, ARedoWhileTheEditIsOpenAppliesItAndLeavesNothingToRedo) {
    selectOnly({layers[0]});
    layers[0]->properties()->setFloat(0.5f, kOpacity);
    image->undoManager()->undo();
    // The test means nothing unless a step is waiting to be redone, so it stops here if there is
    // none.
    ASSERT_TRUE(image->undoManager()->canRedo());
    image->startEditingLayerEffects();
    layers[0]->effects()->fillEffect()->properties()->setFloat(0.25f, kOpacity);
    image->undoManager()->redo();
    EXPECT_FALSE(image->isEditingLayerEffects());
    EXPECT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    EXPECT_FALSE(image->undoManager()->canRedo());
    // The waiting step would have set the layer's own opacity back to 0.5. The fill uses 0.25 so
    // that the two results cannot be confused.
    EXPECT_FLOAT_EQ(layers[0]->properties()->floatForKey(kOpacity), 1.0f) << "the dropped step did not run";
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 0.25f);
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 1.0f);
}

TEST_F(KivImage3LayerEffectsTest, EditingNeedsExactlyOneSelectedLayer) {
    selectOnly({layers[0], layers[1]});
    EXPECT_FALSE(image->canEditEffects());
    // The start refuses by itself when two layers are selected, so a caller that skips
    // canEditEffects() does not open a session either.
    image->startEditingLayerEffects();
    EXPECT_FALSE(image->isEditingLayerEffects());
    selectOnly({layers[1]});
    EXPECT_TRUE(image->canEditEffects());
}

TEST_F(KivImage3LayerEffectsTest, AStartTakesTheLibraryDefaultsSwitchedOffWithTheLayersOwnFill) {
    const auto fallback = KivEffectSet::initWithDictionary({{"dropShadow", shadowEntry(true, 1)}}, nullptr);
    // The set is cleaned up straight after it is handed over, so the default that the edit reads
    // below must not depend on this object.
    library->useAsDefault(fallback);
    fallback->cleanup();
    const auto layer = layers[0];
    layer->effects()->fillEffect()->properties()->setFloat(0.7f, kOpacity);
    selectOnly({layer});

    image->startEditingLayerEffects();
    // The default went in with enabled at 1 and opacity at 0.3. The layer receives the shadow with
    // enabled at 0 and opacity still 0.3, so opening the edit offers the settings without drawing
    // a new shadow.
    const QVariantMap shadow = layer->effects()->dictionaryValue().value("dropShadow").toMap();
    EXPECT_EQ(shadow.value("properties").toMap().value("enabled").toDouble(), 0.0);
    EXPECT_FLOAT_EQ(shadow.value("properties").toMap().value("opacity").toFloat(), 0.3f);
    // The fill is the exception to taking the defaults: the layer's 0.7 stays, or opening the edit
    // would change how the layer looks.
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 0.7f);
    image->cancelEditingLayerEffects();

    // A layer that used an effect keeps its own set.
    const auto used = layers[1];
    used->effects()->cleanup();
    // The entry is used although enabled is 0, and being used is what counts. The absence of a
    // dropShadow entry after the start shows that the library default was not taken.
    used->setEffects(KivEffectSet::initWithDictionary({{"innerGlow", shadowEntry(true, 0)}}, used));
    selectOnly({used});
    image->startEditingLayerEffects();
    EXPECT_FALSE(used->effects()->dictionaryValue().contains("dropShadow"));
    image->cancelEditingLayerEffects();
}

TEST_F(KivImage3LayerEffectsTest, PasteGivesEachLayerItsOwnCopyAndPasteAndClearRecordAStepPerLayer) {
    selectOnly({layers[0]});
    EXPECT_FALSE(image->canCopyEffects());  // only a plain fill
    // Any fill that differs from the plain one is enough to copy; here the opacity goes from 1.0
    // to 0.4.
    layers[0]->effects()->fillEffect()->properties()->setFloat(0.4f, kOpacity);
    ASSERT_TRUE(image->canCopyEffects());
    image->copyEffects();

    selectOnly({layers[0], layers[1], layers[2]});
    ASSERT_TRUE(image->canPasteEffects());
    auto steps = image->undoManager()->undoCount();
    image->pasteEffects();
    // One step for each selected layer, including layers[0], which the effects were copied from.
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 3);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("Paste Effects"));
    EXPECT_NE(layers[1]->effects(), layers[2]->effects());
    // All three layers are still selected, yet a fill opacity set on one of them stays there. The
    // blending key of the same fill behaves differently and reaches the whole selection, as a
    // later test shows.
    layers[1]->effects()->fillEffect()->properties()->setFloat(0.9f, kOpacity);
    EXPECT_FLOAT_EQ(fillOpacity(*layers[2]), 0.4f);
    EXPECT_FLOAT_EQ(fillOpacity(*layers[0]), 0.4f);

    ASSERT_TRUE(image->canClearEffects());
    steps = image->undoManager()->undoCount();
    image->clearEffects();
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 3);
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("Clear Effects"));
    for (const auto& layer : layers) EXPECT_FLOAT_EQ(fillOpacity(*layer), 1.0f);
    EXPECT_FALSE(image->canClearEffects());
    // Takes back one layer's step out of three. layers[2] is the one to read because its step is
    // expected to be the newest.
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(fillOpacity(*layers[2]), 0.4f);
}

TEST_F(KivImage3LayerEffectsTest, APassThroughFillPastedOnALayerReadsItsLastMode) {
    const auto group = KivLayersGroup::initWithImage(image);
    image->rootLayers()->attachMerger(group, image->rootLayers()->numberOfMergers());
    // The group accepts 28 and reads it back. After the paste a plain layer reads 27, while the
    // opacity of 0.5 arrives unchanged, so just the mode is adapted to the kind of merger.
    group->effects()->fillEffect()->properties()->setInteger(28, "blending");
    group->effects()->fillEffect()->properties()->setFloat(0.5f, kOpacity);
    ASSERT_EQ(group->blending(), 28);
    // The selection is made by hand because the group is not in the layers vector.
    for (const auto& layer : layers) layer->deselect();
    group->select();
    image->updateActiveLayer();
    ASSERT_TRUE(image->canCopyEffects());
    image->copyEffects();
    selectOnly({layers[2]});
    image->pasteEffects();
    EXPECT_EQ(layers[2]->blending(), 27);
    EXPECT_FLOAT_EQ(fillOpacity(*layers[2]), 0.5f);
}

TEST_F(KivImage3LayerEffectsTest, EnableAndDisableSwitchTheSelectedLayersEffects) {
    layers[0]->effects()->fillEffect()->properties()->setFloat(0.4f, kOpacity);
    selectOnly({layers[0], layers[1]});
    // Both layers have their effects on, so there is nothing to enable. After the disable one
    // switched off layer among the two is enough for canEnableEffects().
    EXPECT_FALSE(image->canEnableEffects());
    ASSERT_TRUE(image->canDisableEffects());
    image->disableEffects();
    EXPECT_FALSE(layers[0]->areEffectsEnabled());
    EXPECT_TRUE(layers[1]->areEffectsEnabled());  // nothing of its own to switch off
    ASSERT_TRUE(image->canEnableEffects());
    image->undoManager()->undo();
    EXPECT_TRUE(layers[0]->areEffectsEnabled());
    image->undoManager()->redo();
    ASSERT_TRUE(image->canEnableEffects());
    image->enableEffects();
    EXPECT_TRUE(layers[0]->areEffectsEnabled());
}

}  // namespace

namespace {

// A blend mode chosen on one of three selected layers reaches all three as one
// undo step, and taking it back does not spread again.
TEST_F(KivImage3LayerEffectsTest, ABlendModeChosenOverThreeSelectedLayersIsOneUndoStep) {
    selectOnly({layers[0], layers[1], layers[2]});
    // Remembers whether there was anything to undo before the change. With nothing there, a spread
    // recorded as several steps would leave canUndo() true after the single undo below.
    const bool earlierSteps = image->undoManager()->canUndo();
    layers[1]->effects()->fillEffect()->properties()->setInteger(KivBlendingScreen, "blending");
    for (const auto& layer : layers) EXPECT_EQ(layer->blending(), KivBlendingScreen);
    ASSERT_TRUE(image->undoManager()->canUndo());
    image->undoManager()->undo();
    for (const auto& layer : layers) EXPECT_EQ(layer->blending(), KivBlendingNormal);
    EXPECT_EQ(image->undoManager()->canUndo(), earlierSteps);
    image->undoManager()->redo();
    // The redo also has to bring the mode back to all three layers, although it was set on
    // layers[1] alone.
    for (const auto& layer : layers) EXPECT_EQ(layer->blending(), KivBlendingScreen);

    // With one layer selected the change stays its own.
    selectOnly({layers[0]});
    layers[0]->effects()->fillEffect()->properties()->setInteger(KivBlendingMultiply, "blending");
    EXPECT_EQ(layers[0]->blending(), KivBlendingMultiply);
    // Still Screen from the redo above, because layers[2] was no longer selected when Multiply was
    // set.
    EXPECT_EQ(layers[2]->blending(), KivBlendingScreen);
}

}  // namespace

namespace {

// A recorded command of the document and how it is run.
struct RecordedCommand {
    // Becomes the last part of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::function<void(KivImage3&)> run;
};
// GoogleTest finds this function by argument lookup, so it has to stay in the namespace of the
// struct. Without it a parameter would be printed as raw bytes.
void PrintTo(const RecordedCommand& command, std::ostream* out) { *out << command.name; }

class KivImage3EffectsEditCommandTest : public KivImage3LayerEffectsTest,
                                        public ::testing::WithParamInterface<RecordedCommand> {};

// A recorded command run while the effects edit is open applies the edit
// first: the edit becomes its own step, then the command's, and undoing both
// restores the layer's effects; nothing runs with undo registration off.
TEST_P(KivImage3EffectsEditCommandTest, ARecordedCommandDuringTheEditAppliesItFirst) {
    // The middle layer has a neighbour on both sides, which gives merge down something to merge
    // with.
    const auto layer = layers[1];
    selectOnly({layer});
    const auto steps = image->undoManager()->undoCount();
    image->startEditingLayerEffects();
    ASSERT_TRUE(image->isEditingLayerEffects());
    layer->effects()->fillEffect()->properties()->setFloat(0.5f, kOpacity);
    GetParam().run(*image);
    EXPECT_FALSE(image->isEditingLayerEffects());
    ASSERT_TRUE(image->undoManager()->isUndoRegistrationEnabled());
    // With four steps at the start the count must now be six: the applied edit, then the command.
    // The test stops on another count because the two undos below would then take back the wrong
    // steps.
    ASSERT_EQ(image->undoManager()->undoCount(), steps + 2);
    image->undoManager()->undo();
    EXPECT_TRUE(image->undoManager()->undoActionName().contains("Edit Layers Effects"));
    // The command is undone and the edit still stands. For ClearEffects this is a real change of
    // value: the clear set the fill to 1.0, this undo returns it to 0.5, and the next one brings
    // back 1.0.
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 0.5f);
    image->undoManager()->undo();
    EXPECT_FLOAT_EQ(fillOpacity(*layer), 1.0f);
}

// An entry belongs here only if its command records exactly one step when the middle layer is
// selected, since the test expects the edit's step and one more.
const RecordedCommand kRecordedCommands[] = {
    {"DuplicateLayers", [](KivImage3& image) { image.duplicateSelectedLayers(); }},
    {"HideLayers", [](KivImage3& image) { image.disableSelectedLayers(); }},
    {"MergeDown", [](KivImage3& image) { image.mergeDown(); }},
    {"RasterizeEffects", [](KivImage3& image) { image.rasterizeEffects(); }},
    {"ClearEffects", [](KivImage3& image) { image.clearEffects(); }},
    {"FillWithWhite", [](KivImage3& image) { image.editFillWithWhite(); }},
    {"FlipImage", [](KivImage3& image) { image.imageTransformFlipHorizontal(); }},
    {"LayerOpacity", [](KivImage3& image) { image.multiSetLayerProperty(kOpacity, 0.4f, image.selectedLayers()); }},
    {"RenameLayer", [](KivImage3& image) { image.activeLayer()->renameTo(QStringLiteral("Renamed")); }},
    {"PasteLayersFromAnotherDocument",
     [](KivImage3& image) {
         const auto source = KivImage3::initWithSize(image.size());
         const auto layer = KivLayer3::initWithImage(source, source->size(), Color::colorWithRed(0, 0, 1, 1));
         // The paste is given an identifier and the source document, so the layer has to be
         // attached there before it can be found.
         source->rootLayers()->attachMerger(layer, 0);
         image.pasteLayersWithIdentifiers({layer->identifier()}, source);
         // The source is cleaned up before the test runs its undos, so neither the pasted layer
         // nor the recorded step may rely on it.
         source->cleanup();
     }},
    {"PasteLayersFromTheSameDocument",
     [](KivImage3& image) { image.pasteLayersWithIdentifiers({image.activeLayer()->identifier()}, image.shared_from_this()); }},
};

// The name function replaces the running index, so a failure reads as
// ARecordedCommandDuringTheEditAppliesItFirst/MergeDown and not as a number.
INSTANTIATE_TEST_SUITE_P(Commands, KivImage3EffectsEditCommandTest, ::testing::ValuesIn(kRecordedCommands),
                         [](const ::testing::TestParamInfo<RecordedCommand>& info) { return info.param.name; });

}  // namespace
