/*
 * Builds a live paint session for each test, drives it with synthetic mouse events and reads the
 * painted pixels back as plain numbers. SetUp goes from the folder to the libraries, the image,
 * the tool, its brush and then the editor, each step using what the earlier ones made. Slider
 * helpers change the brush through the editor, strokeAt paints with it, and alphaRow and
 * runCentres turn the result into dab positions. A derived fixture runs this SetUp before its own
 * and this TearDown after its own.
 */
#pragma once

// What the brush editor tests share: a fresh installation with the brushes,
// stamps and patterns libraries, the registered tools with the paint tool
// active over a 256 × 128 document with one empty layer (so strokes can be
// painted on it), the main timer on the manual clock, and the brush editor
// shown for the paint tool's own brush.
#include "app/controls/MVSlider.h"
#include "app/panels/presets/MVBrushEditorController.h"
#include "app/panels/presets/MVBrushEditorRootController.h"
#include "app/panels/presets/MVBrushPreviewImageView.h"
#include "app/shell/MVSettings.h"
#include "engine/brush/KivStamp.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/graph/KivProcessingManager.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivImagesPresetContainer.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/tools/KivFreehandTool.h"
#include "platform/UndoManager.h"
#include "tests/engine/properties/PresetFixtures.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace brusheditorfixtures {

class BrushEditorTest : public ::testing::Test {
protected:
    static constexpr int Width = 256;
    static constexpr int Height = 128;

    void SetUp() override {
        ASSERT_TRUE(installation.isValid());
        presetfixtures::useInstallationIn(QDir(installation.path()));
        // The shared managers are dropped after the switch of folder, so that state from an
        // earlier test is not carried into this installation.
        KivPresetManager::resetSharedInstance();
        KivProcessingManager::resetSharedInstance();
        MVSettings::registerDefaults();
        KivImagesPresetContainer::registerStampAndPatternLibraries();
        KivBrushesPresetContainer::registerBrushesLibrary();
        image = KivImage3::initWithSize(CGSizeMake(Width, Height));
        image->undoManager()->setGroupsByEvent(false);
        layer = KivLayer3::initWithImage(image, image->size(), Color::clearColor());
        image->rootLayers()->attachMerger(layer, image->rootLayers()->numberOfMergers());
        layer->select();
        image->updateActiveLayer();
        tools.start(image);
        tool = std::dynamic_pointer_cast<KivFreehandTool>(tools.container->toolByClassName(QStringLiteral("KivPaintTool")));
        ASSERT_TRUE(tool);
        tools.container->setActiveTool(tool);
        tool->setColor(KivColorPresetItem::colorWithRed(1, 1, 1));
        // The editor gets the same brush object that the tool paints with, so a value set on a
        // page shows in the next stroke with nothing to hand back.
        brush = std::dynamic_pointer_cast<KivBrushPresetItem>(tool->brush());
        ASSERT_TRUE(brush);
        root = new MVBrushEditorRootController;
        root->setBrush(brush);
        root->show();
        // The mouse helpers work out their points from widget sizes, so the window must be up and
        // laid out before a test starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        QApplication::processEvents();
    }
    // The editor goes first, while the brush it shows still exists. The queue is drained once
    // before the objects are released and again after the image's cleanup, so that no queued work
    // is left for the next test.
    void TearDown() override {
        delete root;
        MainQueue::shared().drain();
        layer.reset();
        tool.reset();
        brush.reset();
        tools.stop();
        image->cleanup();
        image.reset();
        MainQueue::shared().drain();
        KivProcessingManager::resetSharedInstance();
        presetfixtures::leaveInstallation();
    }

    MVBrushEditorController* page() const { return root->brushEditorController(); }
    static std::shared_ptr<KivBrushesPresetContainer> brushes() { return MVBrushPageController::brushesContainer(); }

    // Sent straight to the widget, in its own coordinates. As in Qt's real events, a move names no
    // button but holds the left one, and a release names the left button but holds none.
    static void send(QWidget* widget, QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    static void click(QWidget* widget, QPointF at) {
        send(widget, QEvent::MouseButtonPress, at);
        send(widget, QEvent::MouseButtonRelease, at);
    }
    static QPointF middle(const QWidget* widget) { return QPointF(widget->width() / 2.0, widget->height() / 2.0); }
    // Presses the slider where its property takes `value` and lets go.
    static void setBySlider(MVSlider* slider, const KivProperty& property, double value) {
        // The slider's scale is the property's curved one, so the value is converted to a position
        // before it is placed.
        const double position = property.getValueForCurvatureValue(value);
        const double span = slider->maximumValue() - slider->minimumValue();
        // The thumb's centre travels from half a thumb inside one end to half a thumb inside the
        // other. With a range of 0 to 1, a slider 220 wide and a thumb of 20, position 0.25 lands
        // at 10 + 0.25 × 200 = 60.
        const double x = MVSlider::ThumbWidth / 2.0 +
                         (position - slider->minimumValue()) / span * (slider->width() - MVSlider::ThumbWidth);
        click(slider, QPointF(x, slider->height() / 2.0));
    }

    // A horizontal mouse stroke across the layer at height `y`, in 4-pixel steps.
    void strokeAt(double y) {
        std::vector<CGPoint> points;
        // Runs from 20 to 236 inclusive, which makes 55 points.
        for (double x = 20; x <= Width - 20; x += 4) points.push_back(CGPointMake(x, y));
        mouseGesture(*tool, view, points);
        // Work the stroke has queued must finish before a test reads the layer.
        MainQueue::shared().drain();
    }
    // The layer's alpha along row `y`.
    std::vector<int> alphaRow(int y) const {
        const auto copy = layer->contentBuffer()->bufferInLevel(1)->getRAMStorageWithRect(CGRectMake(0, y, Width, 1));
        std::vector<int> alpha;
        // Alpha is the fourth byte of a pixel. The copy is one row high, so x alone gives the
        // offset: at 4 bytes a pixel, x = 10 is read at 43.
        for (int x = 0; x < Width; ++x) alpha.push_back(copy->data8()[std::size_t(x) * copy->bytesPerPixel() + 3]);
        copy->cleanup();
        return alpha;
    }
    // The centres of the painted runs along a row.
    static std::vector<double> runCentres(const std::vector<int>& alpha) {
        std::vector<double> centres;
        int start = -1;
        // Goes one step past the end so that a run touching the right edge is closed too. For 0 9
        // 9 9 0 5 the centres are 2 and 5. Dabs with no clear pixel between them count as one run.
        for (int x = 0; x <= int(alpha.size()); ++x) {
            const bool ink = x < int(alpha.size()) && alpha[std::size_t(x)] > 0;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0) {
                centres.push_back((start + x - 1) / 2.0);
                start = -1;
            }
        }
        return centres;
    }

    // Declared first, hence destroyed last: the folder outlives the other members.
    QTemporaryDir installation;
    PaintingToolsSupport tools;
    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivLayer3> layer;
    std::shared_ptr<KivFreehandTool> tool;
    std::shared_ptr<KivBrushPresetItem> brush;
    // Owned by the fixture and deleted in TearDown. A test that puts it inside another window must
    // take it out before that window is destroyed, or Qt deletes it there and TearDown deletes it
    // again.
    MVBrushEditorRootController* root = nullptr;
    QObject view;
};

}  // namespace brusheditorfixtures
