/*
 * Drives property edits through a real document and checks the undo stack they leave: step counts,
 * titles, extra data and restored values. The first fixture shares one document, one owner
 * attached to it and that document's undo manager. Most tests change a value, end the main-queue
 * turn so the step closes, then count steps and walk back and forth. The last two tests work on
 * the undo manager directly, pairing a prepare call with a finalize call that titles the step.
 */
#include "PropertiesFixtures.h"

namespace {

using namespace propertiesfixtures;

class KivPropertiesUndoTest : public PropertiesTest {
protected:
    void SetUp() override {
        PropertiesTest::SetUp();
        // The document must exist before makeOwner runs, because the owner's property set is
        // attached to it there.
        document = std::make_shared<Document>();
        owner = makeOwner();
        undo = document->undoManager();
    }

    // The last number given to add is the starting value, so undoing everything must bring opacity
    // back to 1 and size to 0.5. Owners made here share the fixture's document and so one undo
    // stack.
    std::shared_ptr<Owner> makeOwner() {
        auto o = Owner::make();
        o->properties->setImage(document);
        o->add("opacity", "Opacity", 0, 1, 1);
        o->add("size", "Size", 0, 1, 0.5f);
        return o;
    }

    // One edit of one property in its own main-queue turn, as from a slider.
    void edit(Owner& o, const QString& key, float value) {
        o.properties->setFloat(value, key);
        endTurn();
    }

    float opacity() const { return owner->properties->floatForKey("opacity"); }

    std::shared_ptr<Document> document;
    std::shared_ptr<Owner> owner;
    std::shared_ptr<UndoManager> undo;
};

// Five edits in five separate turns still merge, so undo jumps from 0.5 straight to 1.0, not to
// the previous 0.6. The second undo checks that redo leaves a working way back.
TEST_F(KivPropertiesUndoTest, ARunOfEditsOfOnePropertyIsOneStep) {
    for (float v : {0.9f, 0.8f, 0.7f, 0.6f, 0.5f}) edit(*owner, "opacity", v);
    EXPECT_EQ(undo->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*undo), "Set Opacity");
    const auto aux = undoAuxData(*undo);
    ASSERT_TRUE(aux.has_value());
    EXPECT_EQ(aux->value("undoPropertyDetails").toString(), owner->properties->undoActionStringForKey("opacity"));

    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    EXPECT_EQ(redoTitle(*undo), "Set Opacity");
    undo->redo();
    EXPECT_FLOAT_EQ(opacity(), 0.5f);
    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
}

TEST_F(KivPropertiesUndoTest, AnotherPropertyOrAnotherOwnerStartsANewStep) {
    edit(*owner, "opacity", 0.9f);
    edit(*owner, "size", 0.2f);
    // Only a directly preceding step can take the edit. The size step lies between, so this second
    // opacity edit does not join the first one and the count reaches 3.
    edit(*owner, "opacity", 0.8f);
    EXPECT_EQ(undo->undoCount(), 3u);

    auto second = makeOwner();
    edit(*second, "opacity", 0.4f);
    edit(*owner, "opacity", 0.7f);
    edit(*second, "opacity", 0.3f);
    EXPECT_EQ(undo->undoCount(), 6u);
    EXPECT_NE(owner->properties->undoActionStringForKey("opacity"),
              second->properties->undoActionStringForKey("opacity"));

    // The six steps interleave two owners and two properties. Undoing them all must leave each
    // value at its own start, which fails if a step restores the wrong set or key.
    for (int i = 0; i < 6; ++i) undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    EXPECT_FLOAT_EQ(owner->properties->floatForKey("size"), 0.5f);
    EXPECT_FLOAT_EQ(second->properties->floatForKey("opacity"), 1.0f);
}

TEST_F(KivPropertiesUndoTest, ANewSetNeverMergesWithTheStepOfOneThatWentAway) {
    // The identity of a set in the step text must not be reusable by a later set.
    QStringList texts;
    // Each temporary owner is released before the next is made, so a later one may get the same
    // memory address. Fifty distinct texts show that the identity does not depend on the address.
    for (int i = 0; i < 50; ++i) texts << makeOwner()->properties->undoActionStringForKey("opacity");
    texts.removeDuplicates();
    EXPECT_EQ(texts.size(), 50);
}

TEST_F(KivPropertiesUndoTest, AnEditAfterAnUndoStartsAFreshStepAndDropsRedo) {
    edit(*owner, "opacity", 0.9f);
    edit(*owner, "opacity", 0.8f);
    undo->undo();
    ASSERT_TRUE(undo->canRedo());
    // Undo has put opacity back to 1 and left 0.8 on the redo side. This edit discards that redo
    // and opens a new step from 1, which the 0.4 edit then joins, so one undo returns to 1.
    edit(*owner, "opacity", 0.6f);
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(undo->undoCount(), 1u);
    edit(*owner, "opacity", 0.4f);
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
}

TEST_F(KivPropertiesUndoTest, NothingIsRecordedWithoutADocumentOrWithRegistrationOff) {
    edit(*owner, "opacity", 0.9f);
    undo->disableUndoRegistration();
    edit(*owner, "opacity", 0.5f);
    undo->enableUndoRegistration();
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);  // the unrecorded edit was not merged either

    // This set is never given a document, so it has no undo manager to record with, and the edit
    // must cope with that.
    auto loose = Owner::make();
    loose->add("opacity", "Opacity");
    edit(*loose, "opacity", 0.5f);
    EXPECT_FALSE(undo->canRedo() && undo->undoCount() > 0);
}

TEST_F(KivPropertiesUndoTest, EditsInsideAnotherStepFoldIntoItWithoutUndoingAnything) {
    edit(*owner, "opacity", 0.9f);  // a finished step of this property

    // A command that records its own change and, in the same turn and inside
    // its group, sets the property again: the earlier step must stay.
    int commandState = 1;
    undo->beginUndoGrouping();
    prepareToUndo(*undo);
    undo->registerUndo([&commandState] { commandState = 1; });
    commandState = 2;
    // This edit happens while the command's group is open. Merging it with the finished 0.9 step
    // would have to take that step back first, so the test expects it to land in the command's
    // step instead.
    owner->properties->setFloat(0.3f, "opacity");
    finalizeUndoWithTitle(*undo, QString("Resize Image"), document, std::nullopt);
    undo->endUndoGrouping();
    EXPECT_EQ(commandState, 2);
    EXPECT_FLOAT_EQ(opacity(), 0.3f);
    endTurn();
    ASSERT_EQ(undo->undoCount(), 2u);

    // One undo reverts both the command and the inner edit. Opacity stops at 0.9, not 1.0, which
    // shows that the earlier step kept its own inverse.
    undo->undo();
    EXPECT_EQ(commandState, 1);
    EXPECT_FLOAT_EQ(opacity(), 0.9f);
    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
}

TEST_F(KivPropertiesUndoTest, ASecondEditInTheSameTurnDoesNotUndoTheTurnsOtherChanges) {
    int other = 1;
    owner->properties->setFloat(0.9f, "opacity");
    undo->registerUndo([&other] { other = 1; });  // another change in the same turn
    other = 2;
    // If the merge worked by undoing the open step and recording it again, other would fall back
    // to 1 here. It must stay 2 while both opacity edits still end up in a single step.
    owner->properties->setFloat(0.8f, "opacity");
    EXPECT_EQ(other, 2);
    EXPECT_FLOAT_EQ(opacity(), 0.8f);
    endTurn();
    EXPECT_EQ(undo->undoCount(), 1u);
    undo->undo();
    EXPECT_EQ(other, 1);
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
}

TEST_F(KivPropertiesUndoTest, TheModalEditRecordsOneStepOnApplyAndNoneOnCancel) {
    owner->properties->addObjectNamed("pattern", true);
    owner->pattern = std::make_shared<Thing>("Bricks");
    auto& set = *owner->properties;

    // From here until apply or cancel, edits change the live values but leave the undo stack
    // empty, even across turns.
    set.prepareModalEditing();
    edit(*owner, "opacity", 0.7f);
    edit(*owner, "size", 0.1f);
    set.setObject(std::make_shared<Thing>("Stone"), "pattern");
    EXPECT_EQ(undo->undoCount(), 0u);
    // Cleared so that the count below covers only the callbacks made by apply: opacity goes 0.7 to
    // 1.0 and back to 0.7, which gives two.
    owner->log.clear();
    set.applyModalEditingWithUndoTitle("Edit Adjustment Layer");
    EXPECT_FALSE(set.isModalEditing());
    // Back to the start, then forward to the final values.
    EXPECT_TRUE(owner->log.contains("did opacity"));
    EXPECT_EQ(owner->log.count("did opacity"), 2);
    endTurn();
    EXPECT_EQ(undo->undoCount(), 1u);
    EXPECT_EQ(undoTitle(*undo), "Edit Adjustment Layer");

    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    EXPECT_FLOAT_EQ(set.floatForKey("size"), 0.5f);
    EXPECT_EQ(nameOf(owner->pattern), "Bricks");
    undo->redo();
    EXPECT_FLOAT_EQ(opacity(), 0.7f);
    EXPECT_EQ(nameOf(owner->pattern), "Stone");

    const std::size_t steps = undo->undoCount();
    set.prepareModalEditing();
    edit(*owner, "opacity", 0.2f);
    set.setObject(std::make_shared<Thing>("Sand"), "pattern");
    // Cancel returns to the values held when this session was opened, 0.7 and Stone, not to the
    // property's first values.
    set.cancelModalEditing();
    endTurn();
    EXPECT_FLOAT_EQ(opacity(), 0.7f);
    EXPECT_EQ(nameOf(owner->pattern), "Stone");
    EXPECT_EQ(undo->undoCount(), steps);
    EXPECT_FALSE(set.isModalEditing());

    set.applyModalEditingWithUndoTitle("Nothing open");  // not open: does nothing
    endTurn();
    EXPECT_EQ(undo->undoCount(), steps);
}

TEST_F(KivPropertiesUndoTest, ABulkUpdateIsOneStepEvenWhenItChangesNothing) {
    // Both keys are on the owner's ignored list, yet the bulk step still restores them: the undo
    // below takes opacity from 0.25 back to 1.
    owner->ignoredUndoKeys = {"opacity", "size"};
    owner->properties->updateValuesFromDictionary(owner->properties->dictionaryValue(), true, "Paste Style", false);
    endTurn();
    EXPECT_EQ(undo->undoCount(), 1u);

    // The same title twice in a row does not merge bulk updates, so the count goes from 1 to 2.
    owner->properties->updateValuesFromDictionary({{"opacity", 0.25f}, {"size", 0.75f}}, true, "Paste Style", false);
    endTurn();
    EXPECT_EQ(undo->undoCount(), 2u);
    undo->undo();
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    EXPECT_EQ(redoTitle(*undo), "Paste Style");
    undo->redo();
    EXPECT_FLOAT_EQ(opacity(), 0.25f);
    EXPECT_FLOAT_EQ(owner->properties->floatForKey("size"), 0.75f);
}

TEST_F(KivPropertiesUndoTest, QuietRestoreGoesBackWithoutCallbacksOrSteps) {
    edit(*owner, "opacity", 0.6f);
    owner->log.clear();
    // The old value is the one before the last change, here 1.0. The remaining step is the one
    // from the 0.6 edit; the restore adds none.
    owner->properties->quietlyRestoreOldValueForKey("opacity");
    EXPECT_FLOAT_EQ(opacity(), 1.0f);
    EXPECT_TRUE(owner->log.isEmpty());
    EXPECT_EQ(undo->undoCount(), 1u);
}

// The step record: nested brackets, titles and data.
using NSUndoManagerDetailsTest = PropertiesTest;

// Brackets nest: the inner finalize with A leaves the bracket open, and the outer one with B
// supplies the title and data. The selection is the one from before the change, layer-1, although
// it was already layer-2 when the step was finalized.
TEST_F(NSUndoManagerDetailsTest, OnlyTheOutermostBracketNamesTheStep) {
    auto document = std::make_shared<Document>();
    document->selected = {"layer-1"};
    KivActiveImage::setSource([document] { return document; });
    UndoManager& undo = *document->undoManager();

    // The step's inverse records the opposite step with a bracket of its own.
    const auto inverse = [&undo, document] {
        prepareToUndo(undo);
        undo.registerUndo([] {});
        finalizeUndoWithTitle(undo, QString("Other"), document, std::nullopt);
    };
    prepareToUndo(undo);
    prepareToUndo(undo);
    EXPECT_TRUE(isPreparedToUndo(undo));
    undo.registerUndo(inverse);
    document->selected = {"layer-2"};
    finalizeUndoWithTitle(undo, QString("A"), document, std::nullopt);
    finalizeUndoWithTitle(undo, QString("B"), document, QJsonObject{{"k", 1}});
    EXPECT_FALSE(isPreparedToUndo(undo));
    MainQueue::shared().drain();

    EXPECT_EQ(undoTitle(undo), "B");
    EXPECT_EQ(undoAuxData(undo)->value("k").toInt(), 1);
    EXPECT_EQ(undoDetails(undo)->value("selected").toArray().first().toString(), "layer-1");

    // The step that undoing registers keeps the undone step's record.
    undo.undo();
    EXPECT_EQ(redoTitle(undo), "B");
    EXPECT_EQ(redoDetails(undo)->value("selected").toArray().first().toString(), "layer-2");
}

TEST_F(NSUndoManagerDetailsTest, PlainNamesAndDisabledRegistration) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    undo.registerUndo([] {});
    undo.setActionName("Plain");
    // A name that was set directly, without a bracket, is returned unchanged as the title and has
    // no extra data.
    EXPECT_EQ(undoTitle(undo), "Plain");
    EXPECT_FALSE(undoAuxData(undo).has_value());

    undo.disableUndoRegistration();
    // With registration off, prepare opens no bracket, and the matching finalize must not rename
    // the existing step.
    prepareToUndo(undo);
    EXPECT_FALSE(isPreparedToUndo(undo));
    finalizeUndoWithTitle(undo, QString("Ignored"), nullptr, std::nullopt);
    EXPECT_EQ(undoTitle(undo), "Plain");
    undo.enableUndoRegistration();

    prepareToUndo(undo);
    undo.registerUndo([] {});
    // A step finalized without a title still stores a JSON record as its action name. The title
    // must then come back empty rather than as that raw text.
    finalizeUndoWithTitle(undo, std::nullopt, nullptr, std::nullopt);
    EXPECT_FALSE(undoTitle(undo).has_value());
    EXPECT_FALSE(dictFromJSONString(undo.undoActionName())->contains("title"));
}

}  // namespace
