#include "LayerTreeFixtures.h"

#include "engine/document/KivSelectionTools.h"

#include <numbers>

using layertreefixtures::LayerTreeTest;

namespace {

// The free transform tool as the document sees it: each call is written down.
class RecordingTransformTools : public KivSelectionTools {
public:
    bool activates = true;
    bool active = false;
    // Differs from the 1 that the commands set, so the log shows whether the old value was put
    // back.
    int64_t interpolation = 4;
    QStringList calls;

    bool activateFreeTransformOnLayers(bool perspectiveAllowed) override {
        calls << QStringLiteral("activate perspective %1").arg(perspectiveAllowed);
        // A refused activation leaves the tool inactive but is still logged.
        if (activates) active = true;
        return activates;
    }
    bool isFreeTransformToolActive() override { return active; }
    // Logged in units of pi, so a quarter turn reads "rotate 0.5".
    void rotate(double radians) override { calls << QStringLiteral("rotate %1").arg(radians / std::numbers::pi); }
    void flipHorizontal() override { calls << QStringLiteral("flip horizontal"); }
    void flipVertical() override { calls << QStringLiteral("flip vertical"); }
    int64_t freeTransformInterpolation() override { return interpolation; }
    void setFreeTransformInterpolationQuiet(int64_t value) override {
        calls << QStringLiteral("interpolation %1").arg(value);
        interpolation = value;
    }
    void applyTransformingWithUndoTitle(const QString& title) override {
        // Records the interpolation in force at the moment of committing, which shows that it was
        // set beforehand.
        calls << QStringLiteral("apply %1 at interpolation %2").arg(title).arg(interpolation);
    }
    void setActiveToolToPrevious() override {
        calls << QStringLiteral("previous tool");
        active = false;
    }
};

class KivImage3EditTransformTest : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        tools = std::make_shared<RecordingTransformTools>();
        KivSelectionTools::setShared(tools);
    }
    void TearDown() override {
        // The shared tool outlives a single test, so it is removed before the base fixture is torn
        // down.
        KivSelectionTools::setShared(nullptr);
        LayerTreeTest::TearDown();
    }
    std::shared_ptr<RecordingTransformTools> tools;
};

TEST_F(KivImage3EditTransformTest, TransformingIsOfferedForVisibleUnlockedLayers) {
    build({"A", "B", "G{C,D}"});
    layer("B")->properties()->setBool(false, "enabled");
    layer("D")->properties()->setBool(true, "lockPosition");
    struct Case {
        QStringList selected;
        bool can;
    };
    // The two conditions work differently: one visible layer is enough, but one position-locked
    // layer, even inside a selected group, rules out the whole selection.
    const Case cases[] = {
        {{}, false},
        {{"A"}, true},
        {{"B"}, false},       // hidden only
        {{"A", "B"}, true},   // one of them visible
        {{"G"}, false},       // a group holding a position-locked layer
        {{"C"}, true},
        {{"C", "D"}, false},  // one position-locked
    };
    for (const Case& c : cases) {
        selectOnly(c.selected);
        EXPECT_EQ(image->editCanTransform(), c.can) << c.selected.join(',').toStdString();
    }
}

// A one-shot turn opens the tool, turns its handles, commits without
// interpolation under the command's title and gives the tool back with its
// own interpolation.
TEST_F(KivImage3EditTransformTest, OneShotCommandsCommitUnderTheirTitles) {
    build({"A"});
    selectOnly({"A"});
    struct Case {
        std::function<void(KivImage3&)> command;
        QString change, title;
    };
    const Case cases[] = {
        {[](KivImage3& i) { i.editTransformRotate90Right(); }, "rotate 0.5", "Rotate 90° Right"},
        {[](KivImage3& i) { i.editTransformRotate90Left(); }, "rotate -0.5", "Rotate 90° Left"},
        {[](KivImage3& i) { i.editTransformRotate180(); }, "rotate 1", "Rotate 180°"},
        {[](KivImage3& i) { i.editTransformFlipHorizontal(); }, "flip horizontal", "Flip Horizontal"},
        {[](KivImage3& i) { i.editTransformFlipVertical(); }, "flip vertical", "Flip Vertical"},
    };
    for (const Case& c : cases) {
        tools->calls.clear();
        c.command(*image);
        // The order matters: interpolation must be 1 before the commit and return to 4 only after
        // it, and the previous tool comes back last.
        EXPECT_EQ(tools->calls, QStringList({"activate perspective 1", c.change, "interpolation 1",
                                             "apply " + c.title + " at interpolation 1", "interpolation 4",
                                             "previous tool"}));
        EXPECT_FALSE(tools->active);
    }
}

// Inside an open transform edit the turn only moves the handles.
TEST_F(KivImage3EditTransformTest, AOneShotTurnDuringATransformEditStaysUncommitted) {
    build({"A"});
    selectOnly({"A"});
    // Both flags are set by hand to imitate an edit the user has already opened.
    image->editState().transforming = true;
    tools->active = true;
    image->editTransformRotate90Right();
    // No activation, commit or tool change may appear, since the open edit is still the user's to
    // finish.
    EXPECT_EQ(tools->calls, QStringList({"rotate 0.5"}));
    EXPECT_FALSE(image->editState().specialTransforming);
    EXPECT_TRUE(tools->active);
}

TEST_F(KivImage3EditTransformTest, NothingHappensWhenTheToolCannotBeActivated) {
    build({"A"});
    selectOnly({"A"});
    tools->activates = false;
    image->editTransformFlipVertical();
    // The command stops after the refused activation, with no flip or commit, and must not leave
    // the one-shot flag set.
    EXPECT_EQ(tools->calls, QStringList({"activate perspective 1"}));
    EXPECT_FALSE(image->editState().specialTransforming);
}


}  // namespace
