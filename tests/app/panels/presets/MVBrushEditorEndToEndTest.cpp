// The brush editor as the user meets it, under the window system: the options
// bar's brush button opens it as the window's panel on the paint tool's own
// brush, the size and spacing are set with the mouse on its first page, and
// the next stroke paints with them. The window, with the painted layer shown
// beside the editor, is kept as "BrushEditorEndToEnd.window.png" beside the
// test's log.
#include "BrushEditorFixtures.h"

#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/panels/options/MVToolbarBrushButton.h"
#include "app/shell/MVAppController.h"

#include <QFile>
#include <QLabel>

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

}  // namespace
