// The brush editor as the user meets it, under the window system: the options
// bar's brush button opens it as the window's panel on the paint tool's own
// brush, the size and spacing are set with the mouse on its first page, and
// the next stroke paints with them. The window, with the painted layer shown
// beside the editor, is kept as "BrushEditorEndToEnd.window.png" beside the
// test's log. The tip page's image row and the pattern page's row open the
// stamps and the patterns over the editor; a stamp picked there is what the
// next dab paints ("BrushEditorStamp.window.png").
#include "BrushEditorFixtures.h"

#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/panels/presets/MVGenericPresetViewerCollectionView.h"
#include "app/panels/presets/MVGenericPresetViewerController.h"
#include "app/panels/presets/MVImageEditorController.h"
#include "app/panels/presets/MVImageEditorRootController.h"
#include "app/panels/presets/MVImagePresetCell.h"
#include "app/panels/presets/MVBrushPatternController.h"
#include "app/panels/presets/MVPatternEditorRootController.h"
#include "app/panels/presets/MVPatternPresetCell.h"
#include "app/panels/presets/MVStampEditorController.h"
#include "app/shell/MVAppController.h"
#include "engine/brush/KivImageStamp.h"
#include "engine/presets/KivImagePresetItem.h"
#include "engine/properties/KivPresetGroup.h"

#include <QFile>
#include <QLabel>

#include <cmath>

namespace {

using brusheditorfixtures::BrushEditorTest;

TEST_F(BrushEditorTest, TheBrushButtonOpensTheEditorWhoseSettingsPaintTheNextStroke) {
    QWidget window;
    window.resize(1000, 720);
    auto* app = new MVAppController(&window);
    auto* button = new MVToolbarBrushButton(&window);
    button->setGeometry(180, 10, 44, 44);
    button->setPropertyName(QStringLiteral("brush"));
    tool->properties()->configureObjectControl(*button);
    auto* canvas = new QLabel(&window);
    canvas->setGeometry(460, 120, 2 * Width, 2 * Height);
    canvas->setScaledContents(true);
    app->setPresetEditorPresenter(QStringLiteral("brush"),
                                  [this](QWidget* sender, const std::shared_ptr<KivPresetItem>& item) {
                                      root->presentForBrush(sender, item);
                                  });
    root->hide();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(root->isVisible());
    EXPECT_EQ(root->parentWidget(), &window);
    EXPECT_EQ(root->brush(), tool->brush());
    QTest::mouseClick(root->modeButton(MVBrushEditorRootController::Editor), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(page()->isVisible());

    const auto tip = brush->stamp();
    MVSliderNumerWideTableViewCell* size = page()->sizeSlider();
    MVSliderNumerWideTableViewCell* spacing = page()->spacingSlider();
    ASSERT_TRUE(size && spacing && size->isVisible() && spacing->isVisible());
    setBySlider(size->slider(), *tip->properties()->propertyForKey(tip->sizePropertyName()), 12);
    setBySlider(spacing->slider(), *brush->properties()->propertyForKey(QStringLiteral("spacing")), 1.5);
    const float diameter = tip->properties()->floatForKey(tip->sizePropertyName());
    const float step = brush->properties()->floatForKey(QStringLiteral("spacing"));
    EXPECT_NEAR(diameter, 12, 2);
    EXPECT_NEAR(step, 1.5, 0.2);

    strokeAt(Height / 2.0);
    const std::vector<double> centres = runCentres(alphaRow(Height / 2));
    ASSERT_GE(centres.size(), 5u);
    for (std::size_t i = 2; i + 1 < centres.size(); ++i)
        EXPECT_NEAR(centres[i] - centres[i - 1], step * tip->spacingSize(), 2.0);

    canvas->setPixmap(QPixmap::fromImage(image->exportOSImage()));
    QApplication::processEvents();
    const QString kept = QStringLiteral("BrushEditorEndToEnd.window.png");
    QFile::remove(kept);
    EXPECT_TRUE(window.grab().save(kept));
    // The window's panel goes before the window.
    root->setParent(nullptr);
}

// The dab's alpha against the tip's picture (dark paints) scaled as the tip
// scales it to `side` on its longer edge, both normalised to their maxima: the
// least mean absolute difference over offsets of up to two pixels around the
// dab's centre.
double dabDifference(const std::vector<std::vector<int>>& alpha, const QImage& picture, int side) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QSize fitted = grey.size().scaled(side, side, Qt::KeepAspectRatio);
    const QImage scaled = grey.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int most = 1;
    for (const auto& row : alpha)
        for (int value : row) most = std::max(most, value);
    int darkest = 255;
    for (int y = 0; y < scaled.height(); ++y)
        for (int x = 0; x < scaled.width(); ++x) darkest = std::min(darkest, int(scaled.pixelColor(x, y).red()));
    const double ink = std::max(1, 255 - darkest);
    const int rows = int(alpha.size()), columns = alpha.empty() ? 0 : int(alpha.front().size());
    double best = 1e9;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int left = (columns - scaled.width()) / 2 + dx, top = (rows - scaled.height()) / 2 + dy;
            double sum = 0;
            for (int y = 0; y < scaled.height(); ++y)
                for (int x = 0; x < scaled.width(); ++x) {
                    const int ax = left + x, ay = top + y;
                    const double painted =
                        ax >= 0 && ay >= 0 && ax < columns && ay < rows ? alpha[std::size_t(ay)][std::size_t(ax)] / double(most) : 0;
                    sum += std::abs(painted - (255 - scaled.pixelColor(x, y).red()) / ink);
                }
            best = std::min(best, sum / (scaled.width() * scaled.height()));
        }
    return best;
}

// A picture's ink (dark paints) as alpha rows.
std::vector<std::vector<int>> pictureAlpha(const QImage& picture) {
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::vector<int>> alpha(std::size_t(grey.height()), std::vector<int>(std::size_t(grey.width())));
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) alpha[std::size_t(y)][std::size_t(x)] = 255 - grey.pixelColor(x, y).red();
    return alpha;
}

// The brush editor presented as the window's panel.
class BrushEditorPanelTest : public BrushEditorTest {
protected:
    void SetUp() override {
        BrushEditorTest::SetUp();
        window.resize(1000, 760);
        app = new MVAppController(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        app->presentPanel(root, nullptr);
        QApplication::processEvents();
        panelSize = root->size();
    }
    void TearDown() override {
        // The window's panel goes before the window.
        root->setParent(nullptr);
        BrushEditorTest::TearDown();
    }
    // Clicks the collection's item with the mouse.
    static void clickItem(MVImageEditorRootController* screen, int index) {
        MVGenericPresetViewerCollectionView* grid = screen->presetViewerController()->collectionView();
        grid->scrollTo(grid->model()->index(index, 0));
        QApplication::processEvents();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellFrameAt(index).center());
        QApplication::processEvents();
    }

    QWidget window;
    MVAppController* app = nullptr;
    QSize panelSize;
};

TEST_F(BrushEditorPanelTest, TheTipPagesImageRowPicksAStampThatTheNextDabPaints) {

    auto* tip = dynamic_cast<MVStampEditorController*>(page()->showPage(MVBrushEditorController::StampPage));
    ASSERT_TRUE(tip);
    brush->properties()->setInteger(KivStampTypeImage, QStringLiteral("stampType"));
    QApplication::processEvents();
    const auto before = std::dynamic_pointer_cast<KivImageStamp>(brush->stamp());
    ASSERT_TRUE(before && before->imageItem());
    auto* row = dynamic_cast<MVImagePresetCell*>(tip->imageStampImagePresetCell());
    ASSERT_TRUE(row && row->isVisible());
    EXPECT_FALSE(row->imageImageView()->pixmap().isNull());

    // The row opens the stamps over the brush editor, which stays the window's panel.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    MVImageEditorRootController* stamps = row->imagesController();
    ASSERT_TRUE(stamps);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(stamps));
    EXPECT_EQ(stamps->parentWidget(), root);
    EXPECT_EQ(stamps->geometry(), root->rect());
    EXPECT_EQ(app->presentedPanel(), root);
    EXPECT_EQ(stamps->presetContainer(), KivPresetManager::sharedInstance()->imagesContainer());

    // A stamp unlike the tip's, clicked in the collection.
    const auto group = stamps->presetContainer()->currentGroup();
    ASSERT_TRUE(group);
    int index = 0;
    while (index < int(group->count()) && group->itemAtIndex(index)->name() == before->imageItem()->imageName())
        ++index;
    ASSERT_LT(index, int(group->count()));
    const auto picked = std::dynamic_pointer_cast<KivImagePresetItem>(group->itemAtIndex(index));
    ASSERT_TRUE(picked && picked->storage());
    const QImage pickedPicture = picked->storage()->getOSImage();
    // The tip's picture is shown as the library has it (dark paints).
    const QImage earlierPicture = KivStampImageItem::maker().defaultImageItem()->imageStorage()->getOSImage();
    ASSERT_TRUE(stamps->currentImage() && stamps->currentImage()->storage());
    EXPECT_LT(dabDifference(pictureAlpha(stamps->currentImage()->storage()->getOSImage()), earlierPicture,
                            std::max(earlierPicture.width(), earlierPicture.height())),
              0.02);
    clickItem(stamps, index);
    QTest::mouseClick(stamps->imageEditorController()->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(stamps->isVisible());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->size(), panelSize);

    const auto stamp = std::dynamic_pointer_cast<KivImageStamp>(brush->stamp());
    ASSERT_TRUE(stamp && stamp->imageItem());
    EXPECT_EQ(stamp->imageItem()->imageName(), picked->name());
    EXPECT_NE(stamp->imageItem()->imageStorage(), picked->storage());

    // One dab of 48 pixels in the middle of the layer.
    constexpr int Side = 48;
    stamp->properties()->setFloat(Side, stamp->sizePropertyName());
    mouseGesture(*tool, view, {CGPointMake(Width / 2.0, Height / 2.0)});
    MainQueue::shared().drain();
    constexpr int Box = Side + 16;
    const auto copy = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(
        CGRectMake(Width / 2 - Box / 2, Height / 2 - Box / 2, Box, Box));
    std::vector<std::vector<int>> alpha(Box, std::vector<int>(Box));
    for (int y = 0; y < Box; ++y)
        for (int x = 0; x < Box; ++x)
            alpha[std::size_t(y)][std::size_t(x)] =
                copy->data8()[std::size_t(y) * std::size_t(copy->bytesPerRow()) + std::size_t(x) * copy->bytesPerPixel() + 3];
    copy->cleanup();
    // Within 8% of full ink on average, and nearer the new stamp than the earlier one.
    const double toPicked = dabDifference(alpha, pickedPicture, Side);
    EXPECT_LT(toPicked, 0.08);
    EXPECT_LT(toPicked, dabDifference(alpha, earlierPicture, Side));

    const QString kept = QStringLiteral("BrushEditorStamp.window.png");
    QFile::remove(kept);
    EXPECT_TRUE(window.grab().save(kept));
}

TEST_F(BrushEditorPanelTest, ThePatternPagesRowPicksACopyAndADismissedPanelClosesItsScreen) {

    auto* texture = dynamic_cast<MVBrushPatternController*>(page()->showPage(MVBrushEditorController::PatternPage));
    ASSERT_TRUE(texture);
    brush->properties()->setBool(true, QStringLiteral("patternEnabled"));
    QApplication::processEvents();
    auto* row = dynamic_cast<MVPatternPresetCell*>(texture->patternImagePresetCell());
    ASSERT_TRUE(row && row->isVisible());
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    auto* patterns = dynamic_cast<MVPatternEditorRootController*>(row->imagesController());
    ASSERT_TRUE(patterns);
    EXPECT_TRUE(patterns->isVisible());
    EXPECT_EQ(patterns->parentWidget(), root);

    const auto group = patterns->presetContainer()->currentGroup();
    ASSERT_TRUE(group && group->count() > 2);
    const auto picked = group->itemAtIndex(2);
    clickItem(patterns, 2);
    ASSERT_TRUE(brush->pattern());
    EXPECT_EQ(brush->pattern()->name(), picked->name());
    EXPECT_NE(brush->pattern(), picked);
    EXPECT_TRUE(brush->properties()->boolForKey(QStringLiteral("patternEnabled")));

    // Dismissed from outside with its screen open, the panel comes back as itself.
    EXPECT_TRUE(app->dismissControllerIfVisible(root));
    EXPECT_FALSE(patterns->isVisibleTo(root));
    EXPECT_EQ(root->size(), panelSize);
    app->presentPanel(root, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(texture->isVisible());
}

}  // namespace
