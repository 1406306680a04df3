// Layer effects through the layers panel of the real window: a black
// rectangle filled on a new layer from the menus, the panel opened from its
// button, "Edit Effects..." chosen on the fx button's sheet, the drop shadow
// switched on and the pages closed. The composite is the shadow worked out on
// the CPU (the rectangle's alpha blurred, moved 5 pixels down, black at half
// opacity under the layer) within 3/255; the edit is one undo step: one
// Edit > Undo gives the composite and the previous step back.
//
// Then, on the pages again, a red drop shadow 10 pixels away (the distance
// typed into its field, the colour into the colour editor its colour row
// opens) and a blue outside stroke of 3 pixels: the composite is blue on the
// stroke's band and the red shadow's reference beyond it, within 3/255, and
// one undo takes the whole edit back.
#include "EndToEndScript.h"
#include "tests/app/mainview/LayerSheetSteps.h"
#include "tests/app/mainview/MenuBarSteps.h"

#include "app/controls/MVNavigationController.h"
#include "app/controls/MVNumericField.h"
#include "app/controls/MVSegmentWideTableViewCell.h"
#include "app/controls/MVSegmentedControl.h"
#include "app/controls/MVSliderNumerWideTableViewCell.h"
#include "app/controls/MVSwitch.h"
#include "app/controls/MVSwitchTableViewCell.h"
#include "app/controls/MVTextField.h"
#include "app/documents/MVDocumentController.h"
#include "app/panels/layers/MVLayerActionSheet.h"
#include "app/panels/layers/MVLayerEffectController.h"
#include "app/panels/layers/MVLayerEffectsController.h"
#include "app/panels/layers/MVLayersController.h"
#include "app/panels/layers/MVLayersNavController.h"
#include "app/panels/presets/MVColorEditorController.h"
#include "app/panels/presets/MVColorEditorRootController.h"
#include "app/panels/presets/MVColorPresetCell.h"
#include "engine/document/KivImage3.h"
#include "engine/document/KivSelectable.h"
#include "engine/properties/NSUndoManagerDetails.h"
#include "foundation/QObjectChildrenOfKind.h"
#include "platform/UndoManager.h"

#include <QAction>
#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace endtoend {
namespace {

constexpr int Left = 100, Top = 80, Width = 60, Height = 40;
constexpr int Radius = 15, Distance = 5;
constexpr int FarDistance = 10, StrokeWidth = 3;
constexpr double ShadowOpacity = 0.5;
constexpr int Tolerance = 3;

// The Gaussian weights of the effects' blur: exp(−i²/2σ²) − 1/255 out to
// where they reach 1/255 at radius + 1, σ² = (radius + 1)² / (2 ln 255), over
// twice their sum plus one.
std::vector<double> blurWeights(int radius) {
    const double b = 2 * (double(radius) + 1) * (radius + 1) / (2 * std::log(255.0));
    const int count = int(std::ceil(std::sqrt(b * std::log(255.0))));
    std::vector<double> weights{1.0};
    for (int i = 1; i < count; ++i) weights.push_back(std::max(0.0, std::exp(-double(i) * i / b) - 1 / 255.0));
    double sum = 0;
    for (std::size_t i = 1; i < weights.size(); ++i) sum += weights[i];
    for (double& w : weights) w /= 2 * sum + 1;
    return weights;
}

// The blurred indicator of [from, from + length) at v: a rectangle's blur is the product of two.
double blurredSpan(const std::vector<double>& weights, int from, int length, int v) {
    double acc = 0;
    const int n = int(weights.size());
    for (int i = -(n - 1); i < n; ++i)
        if (v + i >= from && v + i < from + length) acc += weights[std::size_t(std::abs(i))];
    return acc;
}

class LayerEffectsRun : public MenuBarSteps {
public:
    using MenuBarSteps::MenuBarSteps;

    bool run() {
        if (!startWithDocument()) return false;
        return paintRectangle() && addDropShadow() && undoShadow() && addRedShadowAndBlueStroke() && undoAll();
    }

private:
    static QImage composite() {
        const auto shown = image();
        return shown ? shown->getOSImageWithMaxSize(shown->size(), 1).convertToFormat(QImage::Format_RGBA8888) : QImage();
    }

    bool paintRectangle() {
        if (!choose(QStringLiteral("Layer"), QStringLiteral("Add Empty Layer"))) return false;
        const auto shown = image();
        if (!shown || !shown->selectable()) return fail("no document to paint on");
        if (shown->size().width < Left + Width + 60 || shown->size().height < Top + Height + 60)
            return fail("the document is too small for the rectangle and its shadow");
        shown->selectable()->selectRectangle(CGRectMake(Left, Top, Width, Height));
        if (!choose(QStringLiteral("Edit"), QStringLiteral("Fill With Black"))) return false;
        if (!choose(QStringLiteral("Select"), QStringLiteral("Deselect"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the fill never finished");
        before_ = composite();
        shot(QStringLiteral("rectangle"));
        return true;
    }

    bool addDropShadow() {
        MVLayersController* panel = mainView_.layersPanel();
        MVLayersNavController* navigation = mainView_.layersNavController();
        if (!panel || !navigation || !mainView_.layersButton()) return fail("no layers panel");
        const auto shown = image();
        titleBefore_ = undoTitle(*shown->undoManager()).value_or(QString());
        QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return panel->isVisible(); })) return fail("the layers button showed no panel");
        MVLayerEffectsController* pages = nullptr;
        if (const QString failure = openLayerEffectsPages(*panel, *navigation, pages); !failure.isEmpty())
            return fail(failure);
        MVSwitch* shadow = pages->effectSwitch(QStringLiteral("dropShadow"));
        if (!shadow) return fail("no drop shadow switch");
        QTest::mouseClick(shadow, Qt::LeftButton);
        shot(QStringLiteral("shadow"));
        QTest::mouseClick(pages->closeButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !shown->isEditingLayerEffects() && idle(); }))
            return fail("Close did not end the effects edit");
        const auto title = undoTitle(*shown->undoManager());
        if (title != QStringLiteral("Edit Layers Effects")) return fail("the step is " + title.value_or(QStringLiteral("untitled")));
        shot(QStringLiteral("closed"));
        return matchesReference(composite(), Distance, qRgb(0, 0, 0), 0);
    }

    // Within the rectangle black; on a band of `stroke` pixels around it blue;
    // elsewhere the backdrop under the shadow's colour at half opacity times
    // the rectangle's blurred alpha moved down by `distance`. The pixels where
    // the band's edge passes through them are partly both and are not compared.
    bool matchesReference(const QImage& shadowed, int distance, QRgb shadowColour, int stroke) {
        if (shadowed.size() != before_.size()) return fail("the composite changed its size");
        const std::vector<double> weights = blurWeights(Radius);
        int worst = 0;
        QString where;
        for (int y = 0; y < shadowed.height(); ++y)
            for (int x = 0; x < shadowed.width(); ++x) {
                const QRgb below = before_.pixel(x, y);
                const bool inside = x >= Left && x < Left + Width && y >= Top && y < Top + Height;
                // How far the pixel's centre lies from the rectangle's edge (0 inside).
                const int dx = std::max({Left - x, x - (Left + Width - 1), 0});
                const int dy = std::max({Top - y, y - (Top + Height - 1), 0});
                const double away = std::hypot(std::max(0.0, dx - 0.5), std::max(0.0, dy - 0.5));
                const bool onStroke = !inside && stroke > 0 && away <= stroke - 0.5;
                if (stroke > 0 && !inside && !onStroke && away < stroke + 1) continue;
                const double alpha = ShadowOpacity * blurredSpan(weights, Left, Width, x) *
                                     blurredSpan(weights, Top, Height, y - distance);
                const auto expected = [&](int channel, int shadowChannel, int strokeChannel) {
                    if (inside) return 0;
                    if (onStroke) return strokeChannel;
                    return int(std::lround(channel * (1 - alpha) + shadowChannel * alpha));
                };
                const QRgb actual = shadowed.pixel(x, y);
                const int difference =
                    std::max({std::abs(qRed(actual) - expected(qRed(below), qRed(shadowColour), 0)),
                              std::abs(qGreen(actual) - expected(qGreen(below), qGreen(shadowColour), 0)),
                              std::abs(qBlue(actual) - expected(qBlue(below), qBlue(shadowColour), 255))});
                if (difference > worst) {
                    worst = difference;
                    where = QStringLiteral("%1, %2").arg(x).arg(y);
                }
            }
        if (worst > Tolerance)
            return fail(QStringLiteral("the shadow differs from the reference by %1/255 at %2").arg(worst).arg(where));
        return true;
    }

    bool undoShadow() {
        // The item is titled by the step it takes back.
        if (!choose(QStringLiteral("Edit"), QStringLiteral("Undo Edit Layers Effects"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the undo never finished");
        shot(QStringLiteral("undone"));
        // One step: a single undo is back at the step before the pages opened.
        const auto title = undoTitle(*image()->undoManager()).value_or(QString());
        if (title != titleBefore_) return fail("after one undo the last step is " + title + ", not " + titleBefore_);
        return backToBefore(QStringLiteral("undo left the shadow"));
    }

    // The composite is the one before any effect, pixel for pixel.
    bool backToBefore(const QString& failure) {
        const QImage undone = composite();
        for (int y = 0; y < undone.height(); ++y)
            for (int x = 0; x < undone.width(); ++x)
                if (undone.pixel(x, y) != before_.pixel(x, y))
                    return fail(failure + QStringLiteral(" at %1, %2").arg(x).arg(y));
        return true;
    }

    // The page of type `Page` once it is shown on top of the stack, or null.
    template <class Page>
    static Page* shownOnTop(MVNavigationController& stack) {
        Page* page = nullptr;
        runEventsUntil([&] {
            page = dynamic_cast<Page*>(stack.topViewController());
            return page && page->isVisible();
        });
        return page;
    }

    // A click on the effect's row of the effects pages; the effect's page it pushes.
    MVLayerEffectController* openEffectPage(MVLayerEffectsController& pages, const QString& key) {
        MVSwitchTableViewCell* row = pages.effectCell(key);
        if (!row) return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        return shownOnTop<MVLayerEffectController>(*pages.navigationController());
    }

    // The row's field clicked and the number typed into it.
    bool typeInto(MVLayerEffectController& page, const QString& row, const QString& digits) {
        auto* cell = childOfKind<MVSliderNumerWideTableViewCell>(&page, row);
        if (!cell) return fail("no row " + row + " on the " + page.windowTitle() + " page");
        QTest::mouseClick(cell->numericField(), Qt::LeftButton);
        QTest::keyClicks(cell->numericField(), digits);
        QTest::keyClick(cell->numericField(), Qt::Key_Return);
        return runEventsUntil([&] { return idle(); }) || fail("typing into " + row + " never finished");
    }

    // The colour row clicked, the colour typed into the editor it opens, and the editor closed.
    bool pickColour(MVLayerEffectController& page, const QString& hex) {
        auto* row = childOfKind<MVColorPresetCell>(&page, QStringLiteral("colorItemCell"));
        if (!row) return fail("no colour row on the " + page.windowTitle() + " page");
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        MVNavigationController* stack = page.navigationController();
        auto* editor = shownOnTop<MVColorEditorRootController>(*stack);
        if (!editor) return fail("the colour row opened no colour editor on the pages");
        MVTextField* field = editor->colorEditorController()->hexTextField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, hex);
        QTest::keyClick(field, Qt::Key_Return);
        QTest::mouseClick(editor->colorEditorController()->closeButton(), Qt::LeftButton);
        return runEventsUntil([&] { return stack->topViewController() == &page && idle(); }) ||
               fail("the colour editor's Close did not come back to the page");
    }

    bool addRedShadowAndBlueStroke() {
        MVLayersController* panel = mainView_.layersPanel();
        MVLayersNavController* navigation = mainView_.layersNavController();
        const auto shown = image();
        if (!panel->isVisible()) QTest::mouseClick(mainView_.layersButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return panel->isVisible(); })) return fail("the layers panel did not show again");
        MVLayerEffectsController* pages = nullptr;
        if (const QString failure = openLayerEffectsPages(*panel, *navigation, pages); !failure.isEmpty())
            return fail(failure);
        QTest::mouseClick(pages->effectSwitch(QStringLiteral("dropShadow")), Qt::LeftButton);
        MVLayerEffectController* shadow = openEffectPage(*pages, QStringLiteral("dropShadow"));
        if (!shadow) return fail("the drop shadow's row opened no page");
        if (!typeInto(*shadow, QStringLiteral("distanceCell"), QString::number(FarDistance))) return false;
        if (!pickColour(*shadow, QStringLiteral("FF0000"))) return false;
        shot(QStringLiteral("red-shadow"));
        pages->navigationController()->popViewControllerAnimated(true);

        QTest::mouseClick(pages->effectSwitch(QStringLiteral("stroke")), Qt::LeftButton);
        MVLayerEffectController* stroke = openEffectPage(*pages, QStringLiteral("stroke"));
        if (!stroke) return fail("the stroke's row opened no page");
        auto* position = childOfKind<MVSegmentWideTableViewCell>(stroke, QStringLiteral("positionCell"));
        if (!position || position->segment()->titleForSegmentAtIndex(0) != QStringLiteral("Outside"))
            return fail("the stroke's position is not offered by name");
        QTest::mouseClick(position->segment()->segmentButton(0), Qt::LeftButton);
        if (!typeInto(*stroke, QStringLiteral("radiusCell"), QString::number(StrokeWidth))) return false;
        if (!pickColour(*stroke, QStringLiteral("0000FF"))) return false;
        shot(QStringLiteral("blue-stroke"));
        pages->navigationController()->popViewControllerAnimated(true);

        if (shown->undoManager()->canUndo() && undoTitle(*shown->undoManager()) != titleBefore_)
            return fail("a change on the pages made a step of its own");
        QTest::mouseClick(pages->closeButton(), Qt::LeftButton);
        if (!runEventsUntil([&] { return !shown->isEditingLayerEffects() && idle(); }))
            return fail("Close did not end the effects edit");
        shot(QStringLiteral("shadow-and-stroke"));
        return matchesReference(composite(), FarDistance, qRgb(255, 0, 0), StrokeWidth);
    }

    bool undoAll() {
        if (!choose(QStringLiteral("Edit"), QStringLiteral("Undo Edit Layers Effects"))) return false;
        if (!runEventsUntil([&] { return idle(); })) return fail("the undo never finished");
        shot(QStringLiteral("all-undone"));
        return backToBefore(QStringLiteral("one undo left the effects"));
    }

    QImage before_;
    QString titleBefore_;
};

}  // namespace

bool driveLayerEffects(MainWindow& window, MVMainViewController& mainView, const QDir& folder) {
    return LayerEffectsRun(window, mainView, folder).run();
}

}  // namespace endtoend

namespace {

TEST(MainViewEndToEnd, ADropShadowAddedThroughTheLayersPanelMatchesTheCPUShadowAndUndoes) {
    QString log;
    const int status = runPhaseKeepingScreenshots(endtoend::PhaseVariable, endtoend::LayerEffectsPhase,
                                                  endtoend::FolderVariable, endtoend::WindowSuffix, endtoend::Log,
                                                  QStringLiteral("LayerEffectsInTheWindow"), log);
    EXPECT_EQ(status, 0) << log.toStdString();
}

}  // namespace
