// The bindings of the Filters and Adjust items of the program's menu
// description, and the alerts a filter shows, run through the items as the menu
// bar runs them.
#include "MenuBindingsFixture.h"

#include "app/menus/MVFilterCatalogue.h"
#include "app/menus/MVSubmenuItem.h"
#include "engine/adjustments/KivAdjustment2.h"
#include "engine/adjustments/KivGaussianBlurFilter.h"
#include "engine/document/KivSelectable.h"
#include "tests/engine/graph/GaussianBlurReference.h"
#include "tests/support/ImageComparison.h"

namespace {

using menubindings::imagesNear;
using menubindings::MVMenuBindingsTest;

// A filter without a preview waits for its "Processing..." alert and starts
// in the alert's completion; its end takes the alert away.
TEST_F(MVMenuBindingsTest, AFilterWithoutPreviewStartsOnceItsProcessingAlertIsUp) {
    const auto image = imageWithPicture(40, 30);
    ASSERT_TRUE(image);
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    image->selectable()->selectRectangle(CGRectMake(12, 8, 10, 10));
    const std::size_t steps = image->undoManager()->undoCount();
    app->startFilter(image, QStringLiteral("KivInpaintFilter"));
    EXPECT_TRUE(app->progressAlertFromFilter());
    ASSERT_FALSE(alerts().empty());
    EXPECT_EQ(alerts().back().first, QStringLiteral("Processing..."));
    EXPECT_EQ(image->undoManager()->undoCount(), steps) << "not started before the alert is up";
    EXPECT_TRUE(settleUntil([&] { return image->undoManager()->undoCount() == steps + 1 && alerts().empty(); }));
    EXPECT_FALSE(app->progressAlertFromFilter());
}

// The Filters menu: one row per catalogue filter, only the filters the program
// has enabled, and only on a raster layer; Apply Last Filter waits for a filter.
TEST_F(MVMenuBindingsTest, FiltersMenuEnablesTheBuiltFiltersOnARasterLayer) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    const auto filters = std::dynamic_pointer_cast<MVSubmenuItem>(item("Filters"));
    ASSERT_TRUE(filters && filters->submenu());
    // The catalogue's rows in its order, each enabled exactly while its class is registered.
    QStringList shown;
    std::function<void(const MVMenu&)> collect = [&](const MVMenu& menu) {
        for (const auto& row : menu.items()) {
            if (const auto sub = std::dynamic_pointer_cast<MVSubmenuItem>(row); sub && sub->submenu())
                collect(*sub->submenu());
            else if (!row->isSeparator() && row->title() != "Apply Last Filter" && row->title() != "Elastify...")
                shown.append(row->title());
        }
    };
    collect(*filters->submenu());
    QStringList catalogue;
    for (const MVFilterCatalogue::Row& row : MVFilterCatalogue::allRows()) {
        catalogue.append(row.title);
        const auto found = filters->submenu()->itemForName(row.title);
        ASSERT_TRUE(found) << row.title.toStdString();
        EXPECT_EQ(found->isEnabled(), !KivFilterEdit::shared().nameOfFilterClass(row.uniqId).isEmpty())
            << row.title.toStdString();
    }
    // The description groups the rows in submenus: each catalogue row is there exactly once.
    shown.sort();
    catalogue.sort();
    EXPECT_EQ(shown, catalogue);
    EXPECT_TRUE(filters->submenu()->itemForName(QStringLiteral("Gaussian Blur..."))->isEnabled());
    EXPECT_FALSE(item("Apply Last Filter")->isEnabled());
    EXPECT_EQ(item("Apply Last Filter")->title(), QStringLiteral("Apply Last Filter"));

    // Off a raster layer nothing can start, and a command that gets there anyway says why.
    image->activateMerger(nullptr);
    const auto blur = filters->submenu()->itemForName(QStringLiteral("Gaussian Blur..."));
    EXPECT_FALSE(blur->isEnabled());
    blur->execute();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_EQ(alerts(), (std::vector<std::pair<QString, QString>>{
                            {QStringLiteral("Filter"), QStringLiteral("Cannot apply filter on this layer")}}));
}

// Gaussian Blur from the menu with radius 5 and Ok: the layer is the blur
// computed on its own within 1/255 and one undo step brings it back byte for
// byte; Apply Last Filter then reads "Gaussian Blur" and blurs again with the
// same radius without starting an edit that waits for a panel.
TEST_F(MVMenuBindingsTest, GaussianBlurFromTheMenuThenApplyLastFilterRepeatsIt) {
    const int w = 40, h = 28;
    const auto image = imageWithPicture(w, h);
    ASSERT_TRUE(image);
    // The picture's layer is the top one.
    image->activateMerger(image->rootLayers()->mergerAtIndex(image->rootLayers()->numberOfMergers() - 1));
    const QImage before = composite(*image);
    const auto blurred = [&](const QImage& source) {
        const auto bytes = blurReference(
            [&](int x, int y) {
                const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
                const uint8_t* p = reinterpret_cast<const uint8_t*>(line + x);
                return Pixel{p[0], p[1], p[2], p[3]};
            },
            w, h, 5.0f);
        QImage expected(w, h, QImage::Format_RGBA8888);
        for (int y = 0; y < h; ++y)
            std::copy_n(bytes.data() + std::size_t(y) * std::size_t(w) * 4, w * 4, expected.scanLine(y));
        return expected;
    };
    const auto near = [](const QImage& actual, const QImage& expected, const char* name) {
        std::vector<uint8_t> a, e;
        for (int y = 0; y < actual.height(); ++y) {
            a.insert(a.end(), actual.constScanLine(y), actual.constScanLine(y) + actual.width() * 4);
            e.insert(e.end(), expected.constScanLine(y), expected.constScanLine(y) + expected.width() * 4);
        }
        return testsupport::rgbaImagesNear(name, a, e, actual.width(), actual.height(), 1);
    };

    KivFilterEdit& edit = KivFilterEdit::shared();
    choose("Gaussian Blur...", "Blurs");
    ASSERT_TRUE(edit.isFiltering());
    const auto blur = std::dynamic_pointer_cast<KivGaussianBlurFilter>(edit.activeFilterable());
    ASSERT_TRUE(blur);
    EXPECT_FALSE(item("Gaussian Blur...", "Blurs")->isEnabled()) << "one filter at a time";
    EXPECT_FALSE(item("Apply Last Filter")->isEnabled());
    blur->setRadius(5.0);
    edit.applyThenEndFilter();
    MainQueue::shared().drain();
    ASSERT_FALSE(edit.isFiltering());
    const QImage once = composite(*image);
    EXPECT_TRUE(near(once, blurred(before), "MenuGaussianBlur5"));

    choose("Undo");
    EXPECT_TRUE(imagesNear(composite(*image), before, "MenuGaussianBlurUndone"));
    choose("Redo");
    EXPECT_TRUE(imagesNear(composite(*image), once, "MenuGaussianBlurRedone"));

    const auto last = item("Apply Last Filter");
    ASSERT_TRUE(last->isEnabled());
    EXPECT_EQ(last->title(), QStringLiteral("Gaussian Blur"));
    choose("Gaussian Blur");
    EXPECT_FALSE(edit.isFiltering()) << "applied without waiting for a panel";
    EXPECT_TRUE(near(composite(*image), blurred(once), "MenuGaussianBlurAgain"));
}

// The Adjust menu: the adjustments the program has are enabled on a raster
// layer, the others stay disabled; Invert applies at once as one step, Add
// Levels opens the layer's edit, and refusals say why.
TEST_F(MVMenuBindingsTest, AdjustMenuStartsTheBuiltAdjustmentsAndSaysWhyItCannot) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    const QString adjust = QStringLiteral("Adjust");
    const struct {
        const char* title;
        const char* parent;
        bool enabled;
    } rows[] = {{"Levels", "Adjust", true},
                {"Invert", "Adjust", true},
                {"Color To Transparency", "Adjust", true},
                {"Brightness/Contrast", "Adjust", KivAdjustmentEdit::hasAdjustment("KivBriConAdjustment", false)},
                {"Auto Contrast", "Auto Adjust", KivAdjustmentEdit::hasAdjustment("KivAutoContrastAdjustment", false)},
                {"Add Levels", "Adjustment Layer", true},
                {"Add Invert", "Adjustment Layer", true},
                {"Add Curves", "Adjustment Layer", KivAdjustmentEdit::hasAdjustment("KivCurvesAdjustment", true)},
                {"Edit Adjustment Layer...", "Adjust", false}};
    for (const auto& row : rows)
        EXPECT_EQ(item(QString::fromUtf8(row.title), QString::fromUtf8(row.parent))->isEnabled(), row.enabled)
            << row.title;

    const auto layer = std::dynamic_pointer_cast<KivLayer3>(image->layerTypeActiveLayer());
    ASSERT_TRUE(layer);
    const auto layerPicture = [&layer] {
        return layer->contentBuffer()->bufferInLevel(1)->getOSImage().convertToFormat(QImage::Format_RGBA8888);
    };
    const QImage before = layerPicture();
    const std::size_t steps = image->undoManager()->undoCount();
    choose(QStringLiteral("Invert"), adjust);
    EXPECT_FALSE(KivAdjustmentEdit::shared().isQuickAdjusting()) << "no panel: applied at once";
    EXPECT_EQ(image->undoManager()->undoCount(), steps + 1);
    QImage inverted = before;
    inverted.invertPixels(QImage::InvertRgb);
    EXPECT_TRUE(imagesNear(layerPicture(), inverted, QStringLiteral("adjust-invert")));
    image->undoManager()->undo();

    choose(QStringLiteral("Add Levels"), QStringLiteral("Adjustment Layer"));
    ASSERT_TRUE(KivAdjustmentEdit::shared().isLayerAdjusting());
    EXPECT_FALSE(item(QStringLiteral("Levels"), adjust)->isEnabled()) << "one edit at a time";
    KivAdjustmentEdit::shared().applyThenEndLayerAdjustment();
    EXPECT_TRUE(item(QStringLiteral("Edit Adjustment Layer..."), adjust)->isEnabled());
    choose(QStringLiteral("Edit Adjustment Layer..."), adjust);
    EXPECT_TRUE(KivAdjustmentEdit::shared().isLayerAdjusting());
    KivAdjustmentEdit::shared().endLayerAdjustment();

    // The adjustment layer is active: no quick adjustment on it, and a command that gets there anyway says why.
    const auto levels = item(QStringLiteral("Levels"), adjust);
    EXPECT_FALSE(levels->isEnabled());
    levels->execute();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivAdjustmentEdit::shared().isQuickAdjusting());
    EXPECT_EQ(alerts(), (std::vector<std::pair<QString, QString>>{
                            {QStringLiteral("Adjust Layer"), QStringLiteral("Cannot adjust this layer layer")}}));
    image->activateMerger(layer);
    EXPECT_FALSE(item(QStringLiteral("Edit Adjustment Layer..."), adjust)->isEnabled()) << "a raster layer is active";
}

// A filter with a preview starts without an alert; the "Processing..." alert
// shown for a filter is hidden once the filter ends and gives its tool back.
TEST_F(MVMenuBindingsTest, TheFiltersProgressAlertGoesWhenTheFilterEnds) {
    const auto image = imageWithPicture(24, 16);
    ASSERT_TRUE(image);
    app->startFilter(image, QStringLiteral("KivGaussianBlurFilter"));
    MainQueue::shared().drain();
    ASSERT_TRUE(KivFilterEdit::shared().isFiltering());
    EXPECT_TRUE(alerts().empty());
    app->setProgressAlertFromFilter(true);
    app->showProgressAlertWithTitle(QStringLiteral("Processing..."), QString(), KivProgressAlertKind::Activity, {});
    KivFilterEdit::shared().endFilter();
    MainQueue::shared().drain();
    EXPECT_FALSE(KivFilterEdit::shared().isFiltering());
    EXPECT_FALSE(app->progressAlertFromFilter()) << "the filter's end hid its alert";
}

// A filter row is lit while its class makes a filter and greyed while it
// makes none, without building the menu again; Patternize, the last filter
// built, is lit.
TEST_F(MVMenuBindingsTest, AFilterRowIsEnabledWhileItsClassIsRegistered) {
    ASSERT_TRUE(imageWithPicture(12, 8));
    EXPECT_TRUE(item("Pattern...")->isEnabled());
    const MVFilterCatalogue::Row& first = MVFilterCatalogue::allRows().front();
    const auto row = item(first.title);
    EXPECT_TRUE(row->isEnabled());
    const auto on = std::make_shared<bool>(false);
    KivFilterEdit::registerFilter(first.uniqId, [on](std::shared_ptr<KivImage3> image, std::shared_ptr<KivLoadContentMerger> layer) {
        return *on ? std::static_pointer_cast<KivFilterable>(std::make_shared<KivGaussianBlurFilter>(std::move(image), std::move(layer)))
                   : nullptr;
    });
    EXPECT_FALSE(row->isEnabled());
    *on = true;
    EXPECT_TRUE(row->isEnabled());
    KivFilterEdit::registerBuiltInFilters();
}

}  // namespace
