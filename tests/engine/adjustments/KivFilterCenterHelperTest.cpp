/*
 * Runs the twirl and vignette filters through the shared filter editor and checks that filter
 * centre and on-canvas helper stay in step in both directions. The fixture builds a temporary
 * installation, registers tools and filters, and keeps the tools container, through which the test
 * reaches the active tool and its helper. The test then plays a drag by placing the helper and
 * calling the tool's begin and move handlers, and afterwards sets the centre on the filter itself.
 * Presets, editor and helper factory are process-wide state, so each run resets them at both ends.
 */
#include "engine/adjustments/KivFilterEdit.h"
#include "engine/adjustments/KivFilterTool.h"
#include "engine/adjustments/KivTwirlFilter.h"
#include "engine/adjustments/KivVignetteFilter.h"

#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivImageHelper.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/tools/KivTool.h"
#include "tests/engine/adjustments/FilteredLayerTest.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A filter with a centre started with a tool active: its pivot sits on the
// filter tool at the centre; dragging it moves the centre (rounded to a tenth,
// kept on the image) and tells the panel; a centre typed moves the pivot; the
// edit's end takes the pivot away.
class KivFilterCenterHelperTest : public FilteredLayerTest<200, 100> {
protected:
    void SetUp() override {
        root_ = testsupport::makeTemporaryDirectory();
        presetfixtures::useInstallationIn(QDir(root_));
        KivPresetManager::resetSharedInstance();
        KivTool::registerClasses();
        KivFilterTool::registerClass();
        KivImageHelper::installDefaultFactory();
        FilteredLayerTest::SetUp();
        KivFilterEdit::registerBuiltInFilters();
        KivFilterEdit::shared().reset();
        tools = KivPresetManager::sharedInstance()->toolsContainer();
    }
    // The check on tools matters because GoogleTest calls TearDown even when SetUp failed fatally,
    // possibly before the container was fetched. The container reference is dropped before the
    // shared preset manager is reset.
    void TearDown() override {
        KivFilterEdit::shared().reset();
        if (tools) tools->setActiveToolQuiet(nullptr);
        tools.reset();
        KivProcessingManager::sharedInstance().toolGestureEnded();
        FilteredLayerTest::TearDown();
        KivPresetManager::resetSharedInstance();
        KivImageHelper::setFactory(nullptr);
        presetfixtures::leaveInstallation();
    }

    std::shared_ptr<KivTool> activeTool() const { return std::dynamic_pointer_cast<KivTool>(tools->activeTool()); }
    // Null unless the active tool has exactly one helper and it is an image helper, so a non-null
    // result also proves that no second helper was added.
    std::shared_ptr<KivImageHelper> pivot() const {
        const auto tool = activeTool();
        if (!tool || tool->helpersArr().size() != 1) return nullptr;
        return std::dynamic_pointer_cast<KivImageHelper>(tool->helpersArr().front());
    }

    std::shared_ptr<KivToolsPresetContainer> tools;

private:
    QString root_;
};

TEST_F(KivFilterCenterHelperTest, ThePivotAndTheCentreMoveTogether) {
    ASSERT_TRUE(tools && activeTool());
    for (const char* cls : {"KivTwirlFilter", "KivVignetteFilter"}) {
        SCOPED_TRACE(cls);
        ASSERT_TRUE(KivFilterEdit::shared().startFilter(image, QString::fromUtf8(cls), true));
        ASSERT_TRUE(std::dynamic_pointer_cast<KivFilterTool>(activeTool()));
        const auto filter = KivFilterEdit::shared().activeFilterable();
        const auto center = [&] {
            if (const auto t = std::dynamic_pointer_cast<KivTwirlFilter>(filter)) return t->center();
            return std::dynamic_pointer_cast<KivVignetteFilter>(filter)->center();
        };
        const auto helper = pivot();
        ASSERT_TRUE(helper);
        EXPECT_TRUE(helper->receiveAllEvents());
        // The untouched centre is the middle of the 200 by 100 image.
        EXPECT_TRUE(CGPointEqualToPoint(helper->locationInDocumentSpace(), CGPointMake(100, 50)));

        int told = 0;
        filter->setHelperMovedHandler([&told] { ++told; });
        helper->setLocationInDocumentSpace(CGPointMake(30.26, 70));
        activeTool()->beginHelper(*helper);
        // Outside the image on both axes: x 500 is held to 200 and y -8 to 0, and the helper
        // itself must be put back there too.
        helper->setLocationInDocumentSpace(CGPointMake(500, -8));
        activeTool()->moveHelper(*helper);
        EXPECT_TRUE(CGPointEqualToPoint(center(), CGPointMake(200, 0)));
        EXPECT_TRUE(CGPointEqualToPoint(helper->locationInDocumentSpace(), CGPointMake(200, 0)));
        // One call for beginHelper and one for moveHelper, counted before the centre is set
        // directly below.
        EXPECT_EQ(told, 2);
        if (const auto t = std::dynamic_pointer_cast<KivTwirlFilter>(filter)) t->moveCenterToLocation(CGPointMake(12.34, 56));
        else std::dynamic_pointer_cast<KivVignetteFilter>(filter)->moveCenterToLocation(CGPointMake(12.34, 56));
        // 12.34 rounds to 12.3, while 56 is already a whole tenth.
        EXPECT_TRUE(CGPointEqualToPoint(helper->locationInDocumentSpace(), CGPointMake(12.3, 56)));

        KivFilterEdit::shared().endFilter();
        EXPECT_FALSE(std::dynamic_pointer_cast<KivFilterTool>(activeTool()));
        // The local pointer still owns the old helper, so its address cannot be reused by a new
        // one and comparing pointers is reliable.
        for (const auto& h : activeTool()->helpersArr()) EXPECT_NE(h, helper);
    }
}

}  // namespace
