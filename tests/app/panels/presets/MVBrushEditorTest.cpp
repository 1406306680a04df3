// The brush editor over the paint tool's own brush, used with the mouse: the
// stroke preview follows the first page, the pages' sections follow their
// switches, the tip page swaps tip kinds, and the preview dragged into the
// collection saves the brush.
#include "BrushEditorFixtures.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/panels/presets/MVBrushDualBrushController.h"
#include "app/panels/presets/MVBrushJitterController.h"
#include "app/panels/presets/MVBrushPatternController.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVStampEditorController.h"
#include "engine/brush/KivCircleStamp.h"
#include "engine/brush/KivSquareStamp.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivPresetGroup.h"
#include "platform/MediaClock.h"
#include "tests/support/ImageComparison.h"

namespace {

using brusheditorfixtures::BrushEditorTest;

TEST_F(BrushEditorTest, ASpacingChangeRedrawsThePreviewAndTheNextStrokeUsesIt) {
    brush->stamp()->properties()->setFloat(8, brush->stamp()->sizePropertyName());
    // Before: dabs a quarter of the tip apart make one unbroken line.
    strokeAt(32);
    EXPECT_EQ(runCentres(alphaRow(32)).size(), 1u);

    MVBrushPreviewImageView* preview = root->previewImageView();
    const int paintedBefore = preview->paintCount();
    MVSliderNumerWideTableViewCell* spacing = page()->spacingSlider();
    ASSERT_TRUE(spacing);
    setBySlider(spacing->slider(), *brush->properties()->propertyForKey(QStringLiteral("spacing")), 3.0);
    const float chosen = brush->properties()->floatForKey(QStringLiteral("spacing"));
    EXPECT_NEAR(chosen, 3.0, 0.3);
    EXPECT_GT(preview->paintCount(), paintedBefore);
    // The tool paints with the brush edited, not a copy of it.
    EXPECT_EQ(tool->brush(), brush);

    // The picture is the brush engine's own stroke on a document of the same size.
    const QSize pixels = preview->previewSizeInPixels();
    const auto replay = KivImage3::initForBrushPreviewWithSize(CGSizeMake(pixels.width(), pixels.height()));
    ASSERT_TRUE(replay->paintBrushPreviewWithBrush(*brush, true));
    const QImage expected = replay->exportOSImage();
    replay->cleanup();
    ASSERT_EQ(preview->image().size(), expected.size());
    EXPECT_TRUE(testsupport::pixelBytesNear(testsupport::rgbaBytesOf(preview->image()),
                                            testsupport::rgbaBytesOf(expected), expected.width(), expected.height(),
                                            4, 1));

    // After: separate dabs, as far apart as the spacing says.
    strokeAt(96);
    const std::vector<double> centres = runCentres(alphaRow(96));
    ASSERT_GE(centres.size(), 5u);
    const double expectedStep = chosen * brush->stamp()->spacingSize();
    for (std::size_t i = 2; i + 1 < centres.size(); ++i) EXPECT_NEAR(centres[i] - centres[i - 1], expectedStep, 2.0);
}

TEST_F(BrushEditorTest, AJitterPageWithItsSwitchOffShowsItsFirstSectionYetIsBound) {
    brush->properties()->setBool(false, QStringLiteral("jitterEnabled"));
    brush->properties()->setFloat(2.5f, QStringLiteral("scatterX"));
    auto* jitter = dynamic_cast<MVBrushJitterController*>(page()->showPage(MVBrushEditorController::JitterPage));
    ASSERT_TRUE(jitter);
    EXPECT_EQ(root->editorNavigationController()->topViewController(), jitter);
    // A sub-page takes the collection's room.
    EXPECT_FALSE(root->isCollectionViewVisible());
    EXPECT_GT(jitter->numberOfRowsInSection(0), 0);
    for (int section = 1; section <= 5; ++section) EXPECT_EQ(jitter->numberOfRowsInSection(section), 0) << section;
    auto* scatter = dynamic_cast<MVSliderNumerWideTableViewCell*>(jitter->cellForKey(QStringLiteral("scatterX")));
    ASSERT_TRUE(scatter);
    EXPECT_FLOAT_EQ(scatter->slider()->value(),
                    float(brush->properties()->propertyForKey(QStringLiteral("scatterX"))->getValueForCurvatureValue(2.5)));

    auto* enabled = dynamic_cast<MVSwitchTableViewCell*>(jitter->cellForKey(QStringLiteral("jitterEnabled")));
    ASSERT_TRUE(enabled);
    click(enabled->switchControl(), middle(enabled->switchControl()));
    EXPECT_TRUE(brush->properties()->boolForKey(QStringLiteral("jitterEnabled")));
    for (int section = 1; section <= 5; ++section) EXPECT_GT(jitter->numberOfRowsInSection(section), 0) << section;
    EXPECT_TRUE(scatter->isVisible());
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(QStringLiteral("scatterX")), 2.5f);

    // Back on the first page the collection returns.
    root->backButton()->click();
    EXPECT_EQ(root->editorNavigationController()->topViewController(), page());
    EXPECT_TRUE(root->isCollectionViewVisible());
}

TEST_F(BrushEditorTest, SwitchingTheObjectPagesOffAndOnKeepsTheirObjects) {
    // The pattern page: a brush without a pattern gets the default one at neutral settings.
    auto* pattern = dynamic_cast<MVBrushPatternController*>(page()->showPage(MVBrushEditorController::PatternPage));
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->numberOfRowsInSection(1), 0);
    brush->properties()->setFloat(3, QStringLiteral("patternScale"));
    brush->properties()->setBool(true, QStringLiteral("patternEnabled"));
    const auto given = brush->pattern();
    ASSERT_TRUE(given);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(QStringLiteral("patternScale")), 1);
    EXPECT_GT(pattern->numberOfRowsInSection(1), 0);
    // Off and on again: the same pattern and its settings.
    brush->properties()->setFloat(2, QStringLiteral("patternScale"));
    brush->properties()->setBool(false, QStringLiteral("patternEnabled"));
    EXPECT_EQ(pattern->numberOfRowsInSection(1), 0);
    brush->properties()->setBool(true, QStringLiteral("patternEnabled"));
    EXPECT_EQ(brush->pattern(), given);
    EXPECT_FLOAT_EQ(brush->properties()->floatForKey(QStringLiteral("patternScale")), 2);
    // A pattern removed elsewhere switches the page off.
    brush->setPattern(nullptr);
    EXPECT_FALSE(brush->properties()->boolForKey(QStringLiteral("patternEnabled")));
    root->backButton()->click();

    // The second tip: a default circle on first switching on, the same tip after off and on.
    auto* dual = dynamic_cast<MVBrushDualBrushController*>(page()->showPage(MVBrushEditorController::DualBrushPage));
    ASSERT_TRUE(dual);
    brush->setSecondStamp(nullptr);
    brush->properties()->setBool(true, QStringLiteral("auxStampEnabled"));
    const auto second = brush->secondStamp();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type(), KivStampTypeCircle);
    brush->properties()->setBool(false, QStringLiteral("auxStampEnabled"));
    EXPECT_EQ(dual->numberOfRowsInSection(1), 0);
    EXPECT_EQ(dual->numberOfRowsInSection(2), 0);
    brush->properties()->setBool(true, QStringLiteral("auxStampEnabled"));
    EXPECT_EQ(brush->secondStamp(), second);
    EXPECT_GT(dual->numberOfRowsInSection(2), 0);
}

TEST_F(BrushEditorTest, TheTipPageKeepsTheCurrentKindAndGivesAFreshTipForAnother) {
    auto* tip = dynamic_cast<MVStampEditorController*>(page()->showPage(MVBrushEditorController::StampPage));
    ASSERT_TRUE(tip);
    const auto circle = brush->stamp();
    ASSERT_EQ(circle->type(), KivStampTypeCircle);
    EXPECT_EQ(tip->hiddenSections(), (std::vector<int>{2, 3}));
    circle->properties()->setFloat(33, circle->sizePropertyName());

    // Picking the current kind keeps the tip with its settings.
    brush->properties()->setInteger(KivStampTypeCircle, QStringLiteral("stampType"));
    EXPECT_EQ(brush->stamp(), circle);
    EXPECT_FLOAT_EQ(brush->stamp()->properties()->floatForKey(circle->sizePropertyName()), 33);

    // Square, circle, square: the last square is a new default one.
    brush->properties()->setInteger(KivStampTypeSquare, QStringLiteral("stampType"));
    const auto square = brush->stamp();
    ASSERT_EQ(square->type(), KivStampTypeSquare);
    EXPECT_EQ(tip->hiddenSections(), (std::vector<int>{1, 3}));
    square->properties()->setFloat(41, square->sizePropertyName());
    brush->properties()->setInteger(KivStampTypeCircle, QStringLiteral("stampType"));
    EXPECT_EQ(brush->stamp()->type(), KivStampTypeCircle);
    EXPECT_NE(brush->stamp(), circle);
    brush->properties()->setInteger(KivStampTypeSquare, QStringLiteral("stampType"));
    ASSERT_EQ(brush->stamp()->type(), KivStampTypeSquare);
    EXPECT_NE(brush->stamp(), square);
    const auto fresh = KivSquareStamp::stamp();
    EXPECT_FLOAT_EQ(brush->stamp()->properties()->floatForKey(fresh->sizePropertyName()),
                    fresh->properties()->floatForKey(fresh->sizePropertyName()));
    // The size row of the tip page is bound to the new tip.
    auto* size = dynamic_cast<MVSliderNumerWideTableViewCell*>(tip->staticCell(MVStampEditorController::SquareSection, 0));
    ASSERT_TRUE(size);
    EXPECT_GT(size->slider()->value(), 0);

    // The second-tip page shows the second tip's kind, not the main tip's.
    brush->setSecondStamp(KivCircleStamp::stamp());
    auto* second = new MVStampEditorController;
    second->setSecondStamp(true);
    second->setBrush(brush);
    EXPECT_EQ(second->hiddenSections(), (std::vector<int>{2, 3}));
    // The main tip is left as it was.
    EXPECT_EQ(brush->stamp()->type(), KivStampTypeSquare);
    delete second;
}

TEST_F(BrushEditorTest, ThePreviewDraggedIntoTheCollectionSavesACopy) {
    brush->setName(QStringLiteral("Edited"));
    const auto group = brushes()->currentGroup();
    const int count = group->count();
    MVBrushPreviewImageView* preview = root->previewImageView();
    QWidget* grid = root->presetViewerController()->collectionView()->viewport();
    send(preview, QEvent::MouseButtonPress, middle(preview));
    MediaClock::advance(MVDragAndDropViewController::MinimumPressDuration + 0.05);
    MainTimer::fireDueTimers();
    const QPoint target = grid->mapTo(root, QPoint(grid->width() / 2, grid->height() - 10));
    send(preview, QEvent::MouseMove, preview->mapFrom(root, target));
    send(preview, QEvent::MouseButtonRelease, preview->mapFrom(root, target));
    MainQueue::shared().drain();
    ASSERT_EQ(group->count(), count + 1);
    std::shared_ptr<KivPresetItem> saved;
    for (int i = 0; i < group->count(); ++i)
        if (group->itemAtIndex(i)->name() == QStringLiteral("Edited")) saved = group->itemAtIndex(i);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved, brush);
    // Saved from the group sheet, the group's file holds it.
    EXPECT_TRUE(group->canSave());
    root->save();
    MainQueue::shared().drain();
    const auto reread = brushes()->groupWithURL(group->url());
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->count(), count + 1);
}

TEST_F(BrushEditorTest, TheCollectionScrollsNearItsEdgesWhileDragging) {
    // 600 points high: sixths of 100.
    struct Case {
        double y, rate;
    };
    for (const Case& c : {Case{500, 0}, Case{550, 0.5}, Case{600, 1}, Case{130, 0}, Case{300, 0}, Case{80, -0.5},
                          Case{30, -1}})
        EXPECT_DOUBLE_EQ(MVBrushEditorRootController::scrollRateForPointer(c.y, 600), c.rate) << c.y;
}

TEST_F(BrushEditorTest, AnotherBrushFromTheCollectionReturnsToTheFirstPage) {
    page()->showPage(MVBrushEditorController::JitterPage);
    const auto other = KivBrushPresetItem::defaultBrush();
    ASSERT_TRUE(brushes()->currentGroup()->addItem(other));
    root->didTapPresetItem(other);
    // The tool got a copy, which is what the editor edits now.
    EXPECT_EQ(root->brush(), tool->brush());
    EXPECT_NE(root->brush(), other);
    EXPECT_EQ(root->editorNavigationController()->topViewController(), page());
    EXPECT_EQ(page()->brush(), root->brush());
    EXPECT_EQ(root->previewImageView()->brush(), root->brush());
}

}  // namespace
