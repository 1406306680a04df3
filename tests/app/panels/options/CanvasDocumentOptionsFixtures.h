/*
 * Builds an image, its canvas and two full-size layers before each test, on top of the option
 * panel fixture, and takes them apart afterwards. SetUp works from the shared storage and event
 * state to the image, then the canvas, then the layers, and last names the document as the tools'
 * source. Clicks go through whatever options view the host shows, while drags go straight to a
 * tool; tests judge both by the image and its undo count. TearDown lets go of the tool before the
 * document objects.
 */
#pragma once

// The option panels over a real document: a 400 × 300 image of two opaque
// layers, shown at zoom 1 on a canvas whose view commands are recorded, made
// the active document of the tools.
#include "OptionsFixtures.h"

#include "engine/document/KivCanvas.h"
#include "engine/document/KivCanvasTouchController.h"
#include "engine/document/KivCanvasView.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivRootLayers.h"
#include "engine/storage/KivStorageManager.h"
#include "engine/tools/KivActiveDocument.h"
#include "engine/tools/KivEvent.h"
#include "engine/tools/KivImageDocument.h"
#include "engine/tools/KivImageHelper.h"
#include "platform/Color.h"
#include "platform/UndoManager.h"
#include "tests/engine/tools/PaintingToolsSupport.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

namespace optionsfixtures {

// Writes down the view commands the canvas forwards.
class RecordingCanvasController : public KivCanvasTouchController {
public:
    // The number is written in QString's default form, so 1.5 logs "scaleTo 1.5" and 2 logs
    // "scaleTo 2".
    void scaleTo(float scale) override { log << QStringLiteral("scaleTo %1").arg(scale); }
    void scaleToFit() override { log << QStringLiteral("scaleToFit"); }
    void resetRotation() override { log << QStringLiteral("resetRotation"); }
    QStringList log;
};

// Reports the size it was built with as its frame. The fixture gives the view, the OpenGL surface
// and the image the same 400 by 300.
class FixedCanvasView : public KivCanvasView {
public:
    explicit FixedCanvasView(CGSize size) : size_(size) {}
    CGSize frameSize() const override { return size_; }

private:
    CGSize size_;
};

class CanvasDocumentOptionsTest : public OptionsTest {
protected:
    static constexpr double W = 400, H = 300;

    void SetUp() override {
        OptionsTest::SetUp();
        KivStorageManager::sharedInstance().setTemporaryDirectory(testsupport::makeTemporaryDirectory());
        KivEvent::resetClassState();
        KivImageHelper::installDefaultFactory();
        image = KivImage3::initWithSize(CGSizeMake(W, H));
        // Grouping by event is off, so that undoSteps can tell apart commands that run close
        // together.
        image->undoManager()->setGroupsByEvent(false);
        canvas = KivCanvas::init(image->notificationCenter());
        canvas->setCanvasView(std::make_shared<FixedCanvasView>(CGSizeMake(W, H)));
        canvas->setOpenGLSize(CGSizeMake(W, H));
        canvas->setScaleFactor(1);
        canvas->setCanvasTouchController(canvasController);
        image->setCanvas(canvas);
        bottom = KivLayer3::initWithImage(image, CGSizeMake(W, H), Color::whiteColor());
        top = KivLayer3::initWithImage(image, CGSizeMake(W, H), Color::blackColor());
        bottom->setName(QStringLiteral("Bottom"));
        top->setName(QStringLiteral("Top"));
        // Index 0 is the lower place in the stack, so the black layer at index 1 covers the white
        // one.
        image->rootLayers()->attachMerger(bottom, 0);
        image->rootLayers()->attachMerger(top, 1);
        image->activateMerger(top);
        document = KivImageDocument::initWithImage(image);
        // The lambda captures its own shared pointer instead of the fixture, so the source holds a
        // reference besides the member.
        const auto shown = document;
        KivActiveDocument::setSource([shown] { return shown; });
    }

    void TearDown() override {
        // The tool goes first, while the image and canvas it may work on still exist. The null
        // checks here and on the image let TearDown run after a SetUp that stopped early.
        if (container) container->setActiveToolQuiet(nullptr);
        KivActiveDocument::reset();
        KivImageHelper::setFactory(nullptr);
        KivEvent::resetClassState();
        document.reset();
        bottom.reset();
        top.reset();
        if (image) {
            // The empty weak pointer parts the image from its canvas before either is released.
            image->setCanvas(std::weak_ptr<KivCanvas>());
            image->cleanup();
        }
        image.reset();
        canvas.reset();
        OptionsTest::TearDown();
        KivStorageManager::resetSharedInstance();
    }

    // Searches the view the host shows at this moment, so look a control up again after anything
    // that may rebuild the bar. Null means no view, or no child of that type and name.
    template <typename T>
    T* control(const QString& name) const {
        return host->optionsView() ? host->optionsView()->findChild<T*>(name) : nullptr;
    }
    // Clicks the bar's control of that name and lets queued presses run.
    template <typename T>
    void click(const QString& name) {
        // A failed assertion returns from click only; the calling test carries on with its next
        // line.
        T* widget = control<T>(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        ASSERT_TRUE(widget->isVisible()) << name.toStdString();
        QTest::mouseClick(widget, Qt::LeftButton);
        QApplication::processEvents();
    }
    std::size_t undoSteps() const { return image->undoManager()->undoCount(); }
    // A mouse drag of the tool through the view points (document points at zoom 1).
    void drag(KivTool& tool, const std::vector<CGPoint>& points) { mouseGesture(tool, gestureView, points); }

    QObject gestureView;

    std::shared_ptr<KivImage3> image;
    std::shared_ptr<KivCanvas> canvas;
    std::shared_ptr<RecordingCanvasController> canvasController = std::make_shared<RecordingCanvasController>();
    std::shared_ptr<KivLayer3> bottom, top;
    std::shared_ptr<KivImageDocument> document;
};

}  // namespace optionsfixtures
