// The gradient screen in a real window under the window system, worked with
// the mouse and the keyboard: a click on the empty colour track adds a stop,
// its colour row opens the colour editor where a typed hex value recolours
// it, and a drag moves its midpoint. The preview on the screen is then held
// against the ramp evaluated from the stops, and the screenshot is kept
// beside the test's log as "gradient_endtoend.png".
#include "../GradientRamp.h"

#include "app/controls/MVMultiSlider.h"
#include "app/controls/MVMultiSliderHandle.h"
#include "app/controls/MVTextField.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "app/panels/presets/MVGradientEditorController.h"
#include "app/panels/presets/MVGradientEditorRootController.h"
#include "app/panels/presets/MVGradientPreviewView.h"
#include "app/shell/MVAppController.h"
#include "app/shell/MVSettings.h"
#include "engine/presets/KivColorsPresetContainer.h"
#include "engine/presets/KivGradientsPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "platform/MainTimer.h"
#include "tests/engine/properties/PresetFixtures.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class GradientEditorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installation.isValid());
        presetfixtures::useInstallationIn(QDir(installation.path()));
        KivPresetManager::resetSharedInstance();
        MainTimer::reset();
        MVSettings::registerDefaults();
        MVSettings::setInteger(MVGradientEditorController::Editor, MVSettingGradientEditorViewKey);
        MVSettings::setBool(true, MVSettingShowMidPointsInGradientEditor);
        KivColorsPresetContainer::registerColorsLibrary();
        KivGradientPresetItem::registerClass();
        KivGradientsPresetContainer::registerGradientsLibrary();
    }
    void TearDown() override {
        MainTimer::reset();
        KivPresetManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }
    // The point of a track over a value, halfway down it.
    static QPoint pointOf(const MVMultiSlider& slider, double value) {
        const QRectF track = slider.trackFrame();
        return QPointF(track.left() + value * track.width(), slider.height() / 2.0).toPoint();
    }

    QTemporaryDir installation;
};

TEST_F(GradientEditorEndToEnd, AStopAddedRecolouredAndItsMidpointMovedByMouseShowInThePreview) {
    QWidget window;
    window.resize(900, 760);
    MVAppController app(&window);
    // Red to blue, opaque and linear.
    KivGradientPresetItem::ColorStops colours{
        std::make_shared<KivGradientColorStop>(0.0, KivColorPresetItem::colorWithRed(1, 0, 0)),
        std::make_shared<KivGradientColorStop>(1.0, KivColorPresetItem::colorWithRed(0, 0, 1))};
    const auto gradient = KivGradientPresetItem::initWithOpacityStops(
        {std::make_shared<KivGradientOpacityStop>(0.0, 1.0)}, colours);
    gradient->properties()->setBool(false, QStringLiteral("smooth"));
    auto* root = new MVGradientEditorRootController(&window);
    root->setGradient(gradient);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app.presentPanel(root, nullptr);
    QApplication::processEvents();
    MVGradientEditorController* editor = root->gradientEditorController();
    MVMultiSlider* track = editor->colorMultiSlider();

    // A click on the empty track at 0.4 adds a stop there, selected.
    QTest::mouseClick(track, Qt::LeftButton, {}, pointOf(*track, 0.4));
    ASSERT_EQ(gradient->colorStops().size(), 3u);
    const auto added = gradient->colorStops()[1];
    EXPECT_NEAR(added->position(), 0.4, 0.01);

    // Its colour row opens the colour editor; a typed value recolours the stop.
    QTest::mouseClick(editor->colorCell(), Qt::LeftButton, {}, QPoint(20, 25));
    MVColorEditorRootController* colourScreen = editor->colorCell()->editorRoot();
    ASSERT_NE(colourScreen, nullptr);
    ASSERT_EQ(colourScreen->color(), added->colorItem());
    MVTextField* hex = colourScreen->colorEditorController()->hexTextField();
    QTest::mouseDClick(hex, Qt::LeftButton);
    hex->selectAll();
    QTest::keyClicks(hex, QStringLiteral("00ff00"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(added->colorItem()->color().green(), 1.0);
    EXPECT_EQ(added->colorItem()->color().red(), 0.0);
    QTest::mouseClick(colourScreen->colorEditorController()->closeButton(), Qt::LeftButton);
    app.presentPanel(root, nullptr);
    QApplication::processEvents();

    // The new stop's left midpoint, dragged 30 points to the left.
    const auto left = editor->leftMidPointHandle();
    ASSERT_NE(left, nullptr);
    ASSERT_FALSE(left->hidden());
    const QPoint from = track->handleCenter(*left).toPoint();
    QTest::mousePress(track, Qt::LeftButton, {}, from);
    QTest::mouseMove(track, from - QPoint(30, 0));
    QTest::mouseRelease(track, Qt::LeftButton, {}, from - QPoint(30, 0));
    EXPECT_LT(added->midPoint(), 0.4f);
    EXPECT_GT(added->midPoint(), 0.05f);
    QApplication::processEvents();

    // The preview as the screen shows it, against the ramp of the stops.
    MVGradientPreviewView* preview = root->previewImageView();
    const QPixmap screen = window.screen()->grabWindow(0);
    (void)screen.save(QStringLiteral("gradient_endtoend.png"));
    const QRect shown(preview->mapToGlobal(QPoint(0, 0)), preview->size());
    const QImage pixels = screen.toImage().copy(shown);
    ASSERT_EQ(pixels.width(), preview->width());
    gradientramp::expectRowMatchesRamp(pixels, pixels.height() / 2, *gradient);
    EXPECT_TRUE(QFile::exists(QStringLiteral("gradient_endtoend.png")));
}

}  // namespace
