// The rows of the layers panel on their own: what each update sets (indent,
// icons, thumbnail size) and how the icons report clicks.
#include "app/panels/layers/MVClippingMaskCell.h"
#include "app/panels/layers/MVGroupLayersCell.h"
#include "app/panels/layers/MVLayerCell.h"
#include "app/panels/layers/MVLayerFxImageView.h"
#include "app/panels/layers/MVLayerFxImageViewDelegate.h"
#include "app/panels/layers/MVLayerLockImageView.h"
#include "app/panels/layers/MVLayerPreviewImageView.h"
#include "platform/MainTimer.h"
#include "platform/MediaClock.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// These tests build layer rows and icon views directly, with no panel or document, update them
// with chosen values and read back margins, icon images and click reports. The fixture clears the
// main timer and puts the media clock on manual at 50.0 before each test, so time moves only when
// a test calls advance. That lets the delayed fx click be checked to the hundredth of a second
// without waiting. TearDown undoes both, so a later test in the same process does not inherit a
// stopped clock.
class MVLayerRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainTimer::reset();
        MediaClock::setManual(50.0);
    }
    void TearDown() override {
        MainTimer::reset();
        MediaClock::reset();
    }
    // The colour of the fx icon's most opaque pixel.
    static QColor fxTint(const MVLayerSimpleCell& cell) {
        const QImage image = cell.fxView()->fxImage()->pixmap().toImage();
        QColor best(0, 0, 0, 0);
        // The comparison is strict and starts at alpha 0, so a tie keeps the first pixel found,
        // and an image with nothing opaque gives transparent black. The most opaque pixel is used
        // because faint edge pixels carry the tint less exactly.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
        return best;
    }
};

// The margin is 21 times the level plus a base for the row type: a layer at level 2 gives 42 + 11
// = 53, a group at level 0 gives 0 + 36, and a clipping mask at level 1 gives 21 + 15 = 36.
TEST_F(MVLayerRowsTest, EachRowIndentsBy21PointsPerLevelPlusItsOwnBase) {
    const struct {
        const char* name;
        // The three row types take different last arguments in their update, so each case wraps
        // its own call and hands back the common base.
        std::function<std::unique_ptr<MVLayerSimpleCell>(std::int64_t level)> update;
        std::int64_t level;
        int margin;
    } cases[] = {
        {"layer at level 2",
         [](std::int64_t level) {
             auto cell = std::make_unique<MVLayerCell>();
             cell->updateLayoutWithTitle(QStringLiteral("A"), level, true, 0, std::int64_t{1});
             return std::unique_ptr<MVLayerSimpleCell>(std::move(cell));
         },
         2, 53},
        {"group at level 0",
         [](std::int64_t level) {
             auto cell = std::make_unique<MVGroupLayersCell>();
             cell->updateLayoutWithTitle(QStringLiteral("G"), level, true, 0, true);
             return std::unique_ptr<MVLayerSimpleCell>(std::move(cell));
         },
         0, 36},
        {"clipping mask at level 1",
         [](std::int64_t level) {
             auto cell = std::make_unique<MVClippingMaskCell>();
             cell->updateLayoutWithTitle(QStringLiteral("M"), level, true, 0, std::int64_t{1}, 1);
             return std::unique_ptr<MVLayerSimpleCell>(std::move(cell));
         },
         1, 36},
    };
    for (const auto& c : cases) {
        const auto cell = c.update(c.level);
        EXPECT_EQ(cell->leftMargin(), c.margin) << c.name;
    }
}

TEST_F(MVLayerRowsTest, AThumbnailSideOfExactly40PointsWidensTo42) {
    const struct {
        QSize points;
        QSize shown;
    } cases[] = {{{40, 25}, {42, 25}}, {{40, 40}, {42, 42}}, {{30, 40}, {30, 42}}};
    // One view serves every case, so each new image must also replace the sizes left by the one
    // before.
    MVLayerPreviewImageView view;
    for (const auto& c : cases) {
        // At scale 2, as the panel asks for them on a high-density screen.
        QImage image(c.points * 2, QImage::Format_ARGB32_Premultiplied);
        // Without the ratio the first image would count as 80 by 50 points; with it, it is 40 by
        // 25 and only the 40 widens. The pixels are never filled, as only sizes are compared.
        image.setDevicePixelRatio(2.0);
        view.setImage(image);
        EXPECT_EQ(view.previewSize(), c.shown) << c.points.width() << "x" << c.points.height();
        EXPECT_EQ(view.previewImage()->size(), c.shown);
        EXPECT_EQ(view.backgroundImage()->size(), c.shown);
    }
}

TEST_F(MVLayerRowsTest, TheEffectCodeTintsOrHidesTheFxIconAndALockMovesIt) {
    MVLayerCell layer;
    MVClippingMaskCell mask;
    layer.updateLayoutWithTitle(QStringLiteral("A"), 0, true, 1, std::int64_t{1});
    mask.updateLayoutWithTitle(QStringLiteral("M"), 0, true, 1, std::int64_t{1}, 2);
    EXPECT_TRUE(layer.fxView()->isVisibleTo(&layer));
    // The tolerance covers rounding to 8 bits: 0.7 is 178.5 of 255, so it can only be stored as
    // 178 or 179.
    EXPECT_NEAR(fxTint(layer).redF(), 0.8, 0.01);
    EXPECT_NEAR(fxTint(mask).redF(), 0.7, 0.01);
    EXPECT_EQ(layer.fxViewOriginX(), 11) << "no lock";

    layer.updateLayoutWithTitle(QStringLiteral("A"), 0, true, 2, std::int64_t{4});
    mask.updateLayoutWithTitle(QStringLiteral("M"), 0, true, 2, std::int64_t{1}, 2);
    EXPECT_EQ(fxTint(layer).red(), 0);
    EXPECT_EQ(fxTint(mask).red(), 0);
    EXPECT_EQ(layer.fxViewOriginX(), 6 - layer.lockView()->width());
    EXPECT_TRUE(layer.lockView()->lockImage()->isVisibleTo(&layer));
    // The effects icon sits left of the lock, clear of it.
    EXPECT_LE(layer.fxView()->geometry().right(), layer.lockView()->geometry().left());

    // The same row goes back to no effect and no lock, so icons shown by an earlier update must be
    // hidden again.
    layer.updateLayoutWithTitle(QStringLiteral("A"), 0, true, 0, std::int64_t{1});
    EXPECT_FALSE(layer.fxView()->isVisibleTo(&layer));
    EXPECT_FALSE(layer.lockView()->lockImage()->isVisibleTo(&layer));
    // An unknown mask code keeps the mark it had.
    const QImage mark = mask.maskOrClippingMaskImage()->pixmap().toImage();
    mask.updateLayoutWithTitle(std::nullopt, 0, true, 0, std::int64_t{1}, 7);
    EXPECT_EQ(mask.maskOrClippingMaskImage()->pixmap().toImage(), mark);
    EXPECT_EQ(mask.title()->text(), QStringLiteral("M")) << "no title keeps the text";
}

// Stamps each report with the manual clock; the length of the list is the number of reports.
struct FxClicks : MVLayerFxImageViewDelegate {
    void fxClicked(MVLayerFxImageView&) override { times.push_back(MediaClock::now()); }
    std::vector<double> times;
};

// The clock starts at 50.0: nothing is reported at 50.09, one click is there at 50.11, and there
// is still one at 51.11, so the second press adds no late report of its own.
TEST_F(MVLayerRowsTest, ADoubleClickOnTheFxIconReportsOneClickATenthOfASecondAfterTheFirst) {
    QWidget window;
    auto* view = new MVLayerFxImageView(&window);
    FxClicks clicks;
    view->setDelegate(&clicks);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Through the window, which makes the second press a double click.
    const QPoint at = view->mapTo(&window, view->rect().center());
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(clicks.times.empty()) << "reported later";
    MediaClock::advance(0.09);
    EXPECT_TRUE(clicks.times.empty());
    MediaClock::advance(0.02);
    ASSERT_EQ(clicks.times.size(), 1u);
    MediaClock::advance(1.0);
    EXPECT_EQ(clicks.times.size(), 1u);
}

// No delegate is set here, so the changes seen come from the row itself. The row starts visible
// and closed, and one click on each button must leave it hidden and open.
TEST_F(MVLayerRowsTest, TheEyeAndTheArrowFlipTheirOwnIconBeforeTellingTheDelegate) {
    MVGroupLayersCell group;
    group.updateLayoutWithTitle(QStringLiteral("G"), 0, true, 0, false);
    const QImage eyeOn = group.visibleButton()->icon().pixmap(24).toImage();
    const QImage arrowRight = group.expandButton()->icon().pixmap(24).toImage();
    QTest::mouseClick(group.visibleButton(), Qt::LeftButton);
    EXPECT_FALSE(group.isLayerVisible());
    EXPECT_NE(group.visibleButton()->icon().pixmap(24).toImage(), eyeOn);
    QTest::mouseClick(group.expandButton(), Qt::LeftButton);
    EXPECT_TRUE(group.isExpanded());
    EXPECT_NE(group.expandButton()->icon().pixmap(24).toImage(), arrowRight);
}

}  // namespace
