// Edit > Color Fill... and Pattern Fill... in the real window: each, chosen
// from the menu bar on a new empty layer, shows its tool's panel with a
// preview that leaves the layer untouched; the panel's Done lays the fill as
// one undo step named after the tool. The colour fill covers the layer with
// the tool's colour; the pattern fill repeats the tool's pattern from the
// canvas's top left corner.
#include "EndToEndScript.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/mainview/MVMainViewController.h"
#include "app/panels/options/MVFillToolController.h"
#include "app/panels/options/MVOptionsController.h"
#include "app/panels/options/MVPatternFillToolController.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivLayer3.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivPatternPresetItem.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/storage/KivMipmapBuffer.h"
#include "engine/storage/KivStorage2.h"
#include "engine/storage/KivTiledBuffer.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "platform/UndoManager.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace endtoend {
namespace {

// Runs the two fills of the Edit menu on new layers and compares the outcome with the tool's own
// colour or pattern, pixel by pixel. colorFill and patternFill first read what their tool is set
// to, then hand over to fillFromTheMenu, which adds the layer, opens the panel, checks the
// preview, presses Done and returns the layer's picture. A null picture means that a failure was
// already reported, so the callers just return false. Channels may differ by Tolerance, one level
// of 255, which leaves room for rounding.
constexpr int Tolerance = 1;

class FillsFromTheMenusRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        // Each fill gets an empty layer of its own, so the pattern fill is not affected by the
        // colour laid before it.
        return colorFill() && patternFill();
    }

private:
    // Null without an active document, and also when the active layer is of another kind than
    // KivLayer3.
    static std::shared_ptr<KivLayer3> layer() {
        const auto shown = image();
        return shown ? std::dynamic_pointer_cast<KivLayer3>(shown->layerTypeActiveLayer()) : nullptr;
    }

    // The active layer's pixels over the whole canvas, unpremultiplied.
    static QImage layerPicture() {
        const auto shown = layer();
        if (!shown || !shown->contentBuffer()) return {};
        // The conversion to RGBA8888 undoes premultiplied alpha. Without it a half-transparent
        // colour would come out darker than the tool's colour it is compared with.
        return shown->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    }

    // Null when there is no tools container or no tool of that class, so callers need only one
    // check.
    static std::shared_ptr<KivToolInterface> tool(const QString& className) {
        const auto tools = KivPresetManager::sharedInstance()->existingToolsContainer();
        return tools ? tools->toolByClassName(className) : nullptr;
    }

    // Only alpha counts: a pixel with alpha 0 is empty whatever its colour channels hold. A
    // picture without pixels is empty too.
    static bool isEmpty(const QImage& picture) {
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) != 0) return false;
        return true;
    }

    // A new empty layer, the fill chosen from the Edit menu, its panel's Done:
    // the layer as the fill left it, or a null picture after a failure.
    template <class Panel>
    QImage fillFromTheMenu(const QString& title, const QString& stepTitle, const QString& shotName) {
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return {};
        // The comma operator reports the failure first and then yields the null picture that this
        // method returns for it.
        if (!runEventsUntil([&] { return idle(); })) return fail("the new layer never settled"), QImage();
        const auto undo = image()->undoManager();
        // Counted after the layer has settled, so that the layer's own undo step belongs to the
        // base and the fill alone accounts for the one step more.
        const std::size_t steps = undo->undoCount();
        if (!choose(QStringLiteral("Edit"), title)) return {};
        Panel* panel = nullptr;
        if (!runEventsUntil([&] {
                const MVOptionsController* options = mainView_.optionsController();
                // The options are asked anew at each turn, because the tool's panel replaces the
                // former one only after the menu choice. A controller of another tool casts to
                // null and the wait goes on.
                panel = options ? dynamic_cast<Panel*>(options->toolController().get()) : nullptr;
                return panel && idle();
            }))
            return fail(title + " showed no panel of its tool"), QImage();
        shot(shotName + QStringLiteral("-preview"));
        // The preview may appear on the canvas only: neither an undo step nor a single visible
        // pixel may be in the layer before Done.
        if (undo->undoCount() != steps || !isEmpty(layerPicture()))
            return fail(title + " wrote into the layer before Done"), QImage();
        QPushButton* done = nullptr;
        // The button is found by its label, so a renamed or translated button ends in the failure
        // below. The word template is needed because the type of panel depends on the template
        // parameter.
        for (QPushButton* button : panel->view()->template findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("Done")) done = button;
        if (!done) return fail("no Done in the panel of " + title), QImage();
        QTest::mouseClick(done, Qt::LeftButton);
        // The step and the idle state are awaited together, so that the picture is not read while
        // the fill is still being processed.
        if (!runEventsUntil([&] { return undo->undoCount() == steps + 1 && idle(); }))
            return fail("Done did not lay the fill as one step"), QImage();
        if (const auto named = undoTitle(*undo); named != stepTitle)
            return fail("the fill's step is " + named.value_or(QStringLiteral("untitled"))), QImage();
        shot(shotName);
        return layerPicture();
    }

    bool colorFill() {
        const auto fill = tool(QStringLiteral("KivFillTool"));
        const auto colorItem = fill ? std::dynamic_pointer_cast<KivColorPresetItem>(fill->color()) : nullptr;
        if (!colorItem) return fail("the fill tool has no colour");
        // Read before the fill runs, so the comparison is with the colour the tool had when the
        // menu item was chosen.
        const Color color = colorItem->color();
        const QImage filled = fillFromTheMenu<MVFillToolController>(QStringLiteral("Color Fill..."),
                                                                    QStringLiteral("Fill"), QStringLiteral("color-fill"));
        if (filled.isNull()) return false;
        // Components from 0 to 1 become levels from 0 to 255, rounded to the nearest: 0.5 gives
        // 127.5 and so 128. Alpha is expected as well, since a translucent colour must stay
        // translucent on the empty layer.
        const int expected[] = {int(std::lround(color.red() * 255)), int(std::lround(color.green() * 255)),
                                int(std::lround(color.blue() * 255)), int(std::lround(color.alpha() * 255))};
        // Every pixel is checked, so a gap at an edge or between tiles of the layer fails too. The
        // first wrong pixel ends the test with its position and colour.
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x) {
                const QRgb pixel = filled.pixel(x, y);
                const int actual[] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
                for (int channel = 0; channel < 4; ++channel)
                    if (std::abs(actual[channel] - expected[channel]) > Tolerance)
                        return fail(QStringLiteral("the colour fill is %1 at %2, %3, not the tool's colour")
                                        .arg(QColor::fromRgba(pixel).name(QColor::HexArgb))
                                        .arg(x)
                                        .arg(y));
            }
        return true;
    }

    bool patternFill() {
        const auto fill = tool(QStringLiteral("KivPatternFillTool"));
        const auto patternItem = fill ? std::dynamic_pointer_cast<KivPatternPresetItem>(fill->pattern()) : nullptr;
        if (!patternItem) return fail("the pattern fill tool has no pattern");
        // The pattern is rendered at the size of its own storage, so the tile has the scale at
        // which the fill is expected to repeat it. A pattern without storage gives a null tile,
        // reported below.
        const QImage tile = patternItem->storage() ? patternItem->imageWithSize(patternItem->storage()->size())
                                                             .convertToFormat(QImage::Format_RGBA8888)
                                                   : QImage();
        if (tile.isNull()) return fail("the pattern fill tool's pattern has no picture");
        const QImage filled = fillFromTheMenu<MVPatternFillToolController>(
            QStringLiteral("Pattern Fill..."), QStringLiteral("Pattern Fill"), QStringLiteral("pattern-fill"));
        if (filled.isNull()) return false;
        for (int y = 0; y < filled.height(); ++y)
            for (int x = 0; x < filled.width(); ++x) {
                // The remainder maps a canvas position into the tile, with the first tile at the
                // top left corner: in a tile of 64 x 64, position 130, 70 must match tile pixel 2,
                // 6. A fill that started elsewhere would be shifted and fail.
                const QRgb actual = filled.pixel(x, y), expected = tile.pixel(x % tile.width(), y % tile.height());
                if (std::abs(qRed(actual) - qRed(expected)) > Tolerance ||
                    std::abs(qGreen(actual) - qGreen(expected)) > Tolerance ||
                    std::abs(qBlue(actual) - qBlue(expected)) > Tolerance ||
                    std::abs(qAlpha(actual) - qAlpha(expected)) > Tolerance)
                    return fail(QStringLiteral("the pattern fill differs from the tiled pattern at %1, %2").arg(x).arg(y));
            }
        return true;
    }
};

}  // namespace

bool driveFillsFromTheMenus(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return FillsFromTheMenusRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, ColorFillAndPatternFillFromTheEditMenuFillTheNewLayerWithDone) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::FillMenusPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("FillsFromTheMenusInTheWindow"), log);
    // Zero is the only status that passes; otherwise the log tells which check failed.
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
