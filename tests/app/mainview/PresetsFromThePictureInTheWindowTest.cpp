// File > Add Pattern in the real window: a black rectangle filled on a new
// layer over the white background, the Pattern Bucket Fill picked from the
// tool column and File > Add Pattern chosen from the menu bar: the patterns'
// current group gains the picture and the tool takes it. A click on a new
// empty layer then fills it with the new pattern, which, as large as the
// canvas and laid from its corner, gives back the picture within 1/255.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"
#include "tests/app/mainview/ToolColumnPick.h"

#include "app/mainview/MVDocumentCanvas.h"
#include "app/mainview/MVMainViewController.h"
#include "engine/document/KivCanvas.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/document/KivSelectable.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace endtoend {
namespace {

// Carries one picture through three steps that must run in this order: paint it, add it as a
// pattern, fill a new layer with it. The first step keeps the composite in picture_, the second
// compares the held pattern's size with it, and the third compares the filled layer with it pixel
// by pixel. Undo counts taken just before an action tell whether that action left a step. The test
// at the end starts the phase and expects status 0.
constexpr int PatternTolerance = 1;

class PresetsFromThePictureRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        // The chain stops at the first step that returns false, so a later step can count on the
        // layer, picture and tool left by the earlier ones.
        return paintRectangle() && addPattern() && fillWithTheNewPattern();
    }

private:
    // Both pictures are brought to RGBA8888, so the composite and the layer can be compared
    // channel by channel; with no image the result is a null picture.
    static QImage composite() {
        const auto shown = image();
        return shown ? shown->getOSImageWithMaxSize(shown->size(), 1).convertToFormat(QImage::Format_RGBA8888) : QImage();
    }

    // Reads the active layer alone. The composite would prove nothing after the fill: with an
    // empty layer on top it already looks like the picture, even if the click did nothing.
    static QImage layerPicture() {
        const auto shown = image();
        const auto layer = shown ? std::dynamic_pointer_cast<KivLayer3>(shown->layerTypeActiveLayer()) : nullptr;
        if (!layer || !layer->contentBuffer()) return {};
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // Takes fractions of the document, not pixels, so the steps work at any canvas size: 0.5, 0.5
    // on an 800 x 600 document is the document point 400, 300, which is then converted to the
    // view.
    QPointF onView(double x, double y) const {
        const CGPoint point = mainView_.shownCanvas()->canvas()->convertPointFromDocumentSpace(
            CGPointMake(x * image()->size().width, y * image()->size().height));
        return QPointF(point.x, point.y);
    }

    bool paintRectangle() {
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return false;
        const auto shown = image();
        const CGSize size = shown->size();
        // The fractions are rounded to whole pixels so that the rectangle's edges fall between
        // pixels. A 1000 x 800 document gives origin 200, 240 and size 350 x 200.
        shown->selectable()->selectRectangle(
            CGRectMake(std::round(size.width * 0.2), std::round(size.height * 0.3), std::round(size.width * 0.35),
                       std::round(size.height * 0.25)));
        if (!choose(QStringLiteral("Edit"), QStringLiteral("Fill With Black"))) return false;
        // The selection was needed only to bound the black fill; the pattern and the later click
        // are meant to cover the whole canvas.
        if (!choose(QStringLiteral("Select"), QStringLiteral("Deselect"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the fill never finished");
        // Taken once the program is idle and before any other layer is added, so it is the
        // finished picture that the pattern has to match.
        picture_ = composite();
        shot(QStringLiteral("picture"));
        return true;
    }

    bool addPattern() {
        if (const QString failed = pickFromToolColumn(mainView_, QStringLiteral("Pattern Bucket Fill")); !failed.isEmpty())
            return fail(failed);
        if (!runEventsUntil([&] {
                return mainView_.activeTool() && mainView_.activeTool()->name() == QStringLiteral("Pattern Bucket Fill") &&
                       idle();
            }))
            return fail("the Pattern Bucket Fill did not become the tool");
        const auto patterns = KivPresetManager::sharedInstance()->patternsContainer();
        const auto group = patterns ? patterns->currentGroup() : nullptr;
        if (!group) return fail("no patterns library");
        // Both counts are taken just before the command, so that the checks below measure its
        // effect alone: one more pattern in the group, and no change in the document's undo steps.
        const qsizetype before = group->count();
        const auto steps = image()->undoManager()->undoCount();
        if (!choose(QStringLiteral("File"), QStringLiteral("Add Pattern"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("Add Pattern never finished");
        if (group->count() != before + 1) return fail("Add Pattern added no pattern to the library");
        if (image()->undoManager()->undoCount() != steps) return fail("Add Pattern left an undo step");
        // Growth of the library does not show that the tool took the new pattern, so the tool's
        // own pattern is checked too, by its type, its storage and its size.
        const auto held = std::dynamic_pointer_cast<KivPatternPresetItem>(mainView_.activeTool()->pattern());
        if (!held || !held->storage()) return fail("the tool holds no pattern");
        const CGSize size = held->storage()->size();
        if (int(size.width) != picture_.width() || int(size.height) != picture_.height())
            return fail(QStringLiteral("the tool's pattern is %1 x %2, not the picture's size").arg(size.width).arg(size.height));
        return true;
    }

    bool fillWithTheNewPattern() {
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the new layer never settled");
        const auto undo = image()->undoManager();
        // Counted after the new layer has settled, so that a step left by adding the layer is not
        // mistaken for the fill.
        const auto steps = undo->undoCount();
        // The centre lies inside the black rectangle, which spans 0.2 to 0.55 across and 0.3 to
        // 0.55 down, but the active layer is empty there like everywhere else.
        const QPointF at = onView(0.5, 0.5);
        sendToCanvas(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendToCanvas(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("the click filled nothing");
        shot(QStringLiteral("filled-with-the-new-pattern"));
        const QImage filled = layerPicture();
        // Equal sizes keep every x, y of the loop valid in both pictures; a null picture from a
        // missing layer is 0 x 0 and also ends here when the picture has pixels.
        if (filled.size() != picture_.size()) return fail("the layer is not the picture's size");
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x) {
                const QRgb actual = filled.pixel(x, y), expected = picture_.pixel(x, y);
                // Each channel, alpha included, is judged by itself: 254 against 255 passes, 253
                // against 255 fails. Comparing alpha catches pixels the fill left clear.
                if (std::abs(qRed(actual) - qRed(expected)) > PatternTolerance ||
                    std::abs(qGreen(actual) - qGreen(expected)) > PatternTolerance ||
                    std::abs(qBlue(actual) - qBlue(expected)) > PatternTolerance ||
                    std::abs(qAlpha(actual) - qAlpha(expected)) > PatternTolerance)
                    return fail(QStringLiteral("the fill differs from the picture at %1, %2").arg(x).arg(y));
            }
        return true;
    }

    // Set by paintRectangle and only read by the two later steps.
    QImage picture_;
};

}  // namespace

bool drivePresetsFromThePicture(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return PresetsFromThePictureRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, AddPatternMakesThePictureTheToolsPatternAndAClickFillsWithIt) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::PicturePresetsPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("PresetsFromThePictureInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
