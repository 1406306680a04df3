#include "CanvasDocumentOptionsFixtures.h"

#include "app/panels/options/MVMoveToolController.h"
#include "app/panels/options/MVPopoverTableViewController.h"
#include "engine/document/KivLayersGroup.h"
#include "engine/tools/KivMoveTool.h"

#include <QListWidget>

namespace {

using optionsfixtures::CanvasDocumentOptionsTest;

// A collapsed group holding one layer under the two layers of the document,
// and the middle layer hidden: two visible layers are stacked everywhere.
class MVMoveToolControllerTest : public CanvasDocumentOptionsTest {
protected:
    void SetUp() override {
        CanvasDocumentOptionsTest::SetUp();
        group = KivLayersGroup::initWithImage(image);
        group->setName(QStringLiteral("Group"));
        image->rootLayers()->attachMerger(group, 0);
        inner = KivLayer3::initWithImage(image, CGSizeMake(W, H), Color::blackColor());
        inner->setName(QStringLiteral("Inner"));
        group->attachMerger(inner, 0);
        group->deexpand();
        bottom->properties()->setBool(false, QStringLiteral("enabled"));
        image->activateMerger(top);
        tool = std::dynamic_pointer_cast<KivMoveTool>(activate(QStringLiteral("KivMoveTool")));
        ASSERT_NE(tool, nullptr);
        panel = std::dynamic_pointer_cast<MVMoveToolController>(host->toolController());
        ASSERT_NE(panel, nullptr);
        tool->properties()->setInteger(1, QStringLiteral("mode"));  // pick
    }
    void TearDown() override {
        panel.reset();
        tool.reset();
        group.reset();
        inner.reset();
        CanvasDocumentOptionsTest::TearDown();
    }
    QStringList rows() const {
        QStringList names;
        const auto* list = panel->pickList();
        if (list && list->isVisible() && list->table())
            for (int row = 0; row < list->table()->count(); ++row) names << list->table()->item(row)->text();
        return names;
    }

    std::shared_ptr<KivLayersGroup> group;
    std::shared_ptr<KivLayer3> inner;
    std::shared_ptr<KivMoveTool> tool;
    std::shared_ptr<MVMoveToolController> panel;
};

// A pick over the two visible layers lists both, top first, with the group
// holding the lower one, in a list 200 points wide and 50 per row; choosing
// the lower layer activates it, opens its group and closes the list.
TEST_F(MVMoveToolControllerTest, APickListsTheVisibleLayersAndChoosingOneActivatesIt) {
    drag(*tool, {{120, 100}});
    ASSERT_EQ(rows(), (QStringList{QStringLiteral("Top"), QStringLiteral("Group"), QStringLiteral("Inner")}));
    MVPopoverTableViewController* list = panel->pickList();
    EXPECT_EQ(list->size(), QSize(200, 150));
    EXPECT_FALSE(group->isExpanded());

    QListWidget* table = list->table();
    const QRect lower = table->visualItemRect(table->item(2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, lower.center());
    QApplication::processEvents();
    EXPECT_EQ(image->activeLayer(), inner);
    EXPECT_TRUE(group->isExpanded());
    EXPECT_FALSE(list->isVisible());
}

// Outside the document no layer is under the pointer: no list.
TEST_F(MVMoveToolControllerTest, APickOverNothingListsNothing) {
    drag(*tool, {{W + 50, H + 50}});
    EXPECT_EQ(panel->pickList(), nullptr);
}

// The rows are fixed when the list loads: elements added later are not shown.
TEST(MVPopoverTableViewControllerTest, TheRowsAreTakenAtLoad) {
    MVPopoverTableViewController list;
    const auto named = [](const char* name) { return QVariantMap{{QStringLiteral("name"), QLatin1String(name)}}; };
    list.setListOfElements({named("a"), named("b"), named("c")});
    list.loadViewIfNeeded();
    EXPECT_EQ(list.size(), QSize(200, 150));
    list.setListOfElements({named("a"), named("b"), named("c"), named("d")});
    list.loadViewIfNeeded();
    EXPECT_EQ(list.numberOfRows(), 3u);
    EXPECT_EQ(list.table()->count(), 3);
}

}  // namespace
