/*
 * Drives the shared gradients library end to end: its built-in catalogues, the conversion of GRD
 * dictionaries into gradients, the exchange of gradients with the active tool, and file import.
 * GRD parsing is replaced by a reader callback that returns dictionaries, so the import tests
 * choose the gradients while the file on disk only has to exist and hold something. The helpers
 * below build those dictionaries, and the same conversion is tested directly through
 * initWithDictGRD. The reader is static state of the container, so it is cleared after each test.
 */
#include "engine/presets/KivGradientsPresetContainer.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivGradientColorStop.h"
#include "engine/presets/KivGradientOpacityStop.h"
#include "engine/presets/KivGradientPresetItem.h"
#include "engine/presets/KivGradientsPresetGroup.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "tests/engine/presets/LibraryTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Gradient = std::shared_ptr<KivGradientPresetItem>;

class KivGradientsPresetContainerTest : public LibraryTestFixture {
protected:
    // The readers installed by the tests capture local variables by reference. One left in place
    // would refer to dead locals once its test has returned, so it goes before the base fixture is
    // torn down.
    void TearDown() override {
        KivGradientsPresetContainer::setGRDReader(nullptr);
        LibraryTestFixture::TearDown();
    }
    static std::shared_ptr<KivGradientsPresetContainer> library() { return KivGradientsPresetContainer::shared(); }
};

// Gives null when the item is of another class, so callers assert on the result before using it
// where a wrong type should stop the test.
Gradient gradientAt(const KivPresetGroup& group, qsizetype index) {
    return std::dynamic_pointer_cast<KivGradientPresetItem>(group.itemAtIndex(index));
}

// The flag is stored as a float property, and any value other than zero counts as smooth.
bool smooth(const KivGradientPresetItem& gradient) {
    return gradient.properties()->floatForKey(QStringLiteral("smooth")) != 0;
}

TEST_F(KivGradientsPresetContainerTest, TheDefaultGroupIsTheBasicCatalogueWithSpectrumsBesideIt) {
    const auto gradients = library();
    ASSERT_TRUE(gradients);
    EXPECT_EQ(gradients->name(), "Gradients");
    EXPECT_EQ(gradients->importDocumentFileExtensions(), (QStringList{"morvessan_gradients", "grd"}));
    EXPECT_EQ(gradients->preferredViewMode(), 1);
    const auto basic = gradients->currentGroup();
    ASSERT_TRUE(std::dynamic_pointer_cast<KivGradientsPresetGroup>(basic));
    // The 43 items are two runs: 21 opaque gradients from white at indices 0 to 20, then 22 from
    // transparency at 21 to 42. The second run is one longer because it also has white as a
    // target.
    ASSERT_EQ(basic->count(), 43);
    EXPECT_EQ(basic->itemAtIndex(0)->name(), "White To Black");
    EXPECT_EQ(basic->itemAtIndex(20)->name(), "White To Brown");
    EXPECT_EQ(basic->itemAtIndex(21)->name(), "Transparency To White");
    EXPECT_EQ(basic->itemAtIndex(42)->name(), "Transparency To Brown");
    const Gradient toWhite = gradientAt(*basic, 21);
    ASSERT_TRUE(toWhite);
    // Only alpha is checked at the start, since the colour under a fully transparent entry is not
    // part of what this test fixes. The end must be opaque white in all four 16-bit channels.
    EXPECT_EQ(toWhite->pixelShortAtPosition(0)[3], 0);
    EXPECT_EQ(toWhite->pixelShortAtPosition(1), (KivGradientPresetItem::Entry{65535, 65535, 65535, 65535}));

    // The working copy's folder keeps one group: Spectrums went to the user's groups.
    QStringList custom;
    for (const auto& dict : gradients->customGroupsDicts()) custom << dict.title;
    EXPECT_TRUE(custom.contains(QStringLiteral("Spectrums"))) << custom.join(',').toStdString();
    EXPECT_EQ(QDir(gradients->currentGroupFolderURL().toLocalFile()).entryList(QDir::Files).size(), 1);
}

TEST_F(KivGradientsPresetContainerTest, TheSpectrumsCatalogueHasHardStripesAndTransparentEnds) {
    const QUrl basicURL = QUrl::fromLocalFile(pathIn(QStringLiteral("Basic.morvessan_gradients")));
    const QUrl spectrumsURL = QUrl::fromLocalFile(pathIn(QStringLiteral("Spectrums.morvessan_gradients")));
    // Occupies the name the second catalogue would take. Creating the default group at basicURL
    // also writes the spectrums beside it, which must then move on to the free name "Spectrums 2".
    presetfixtures::writeFile(spectrumsURL.toLocalFile(), "kept");
    library()->createDefaultGroupAtURL(basicURL);
    // An existing file beside it is not overwritten.
    EXPECT_EQ(presetfixtures::readFile(spectrumsURL.toLocalFile()), "kept");
    const auto group = library()->groupWithURL(QUrl::fromLocalFile(pathIn(QStringLiteral("Spectrums 2.morvessan_gradients"))));
    EXPECT_EQ(presetfixtures::namesOf(*group),
              (QStringList{"Hue", "Apple Stripes", "Rainbow", "Transparent Rainbow"}));
    EXPECT_EQ(library()->groupWithURL(basicURL)->count(), 43);

    const Gradient stripes = gradientAt(*group, 1);
    ASSERT_TRUE(stripes);
    EXPECT_FALSE(smooth(*stripes));
    EXPECT_EQ(stripes->colorStops().size(), 12u);
    // The table is brought up to date before it is read, because the checks below look at raw
    // entries and not at pixelShortAtPosition.
    stripes->updateLut();
    const auto& lut = stripes->lut();
    EXPECT_EQ(lut.front()[3], 0);
    EXPECT_EQ(lut.back()[3], 0);
    // The table is indexed from 0 to 2047, so position 0.17 falls at 347.99 and is floored to 347.
    // Entry 347 must still be green and 348 already yellow; a blend between the stripes would miss
    // at least one of the two.
    const int edge = int(std::floor(0.17f * 2047));
    const auto green = KivColorPresetItem::colorWithRed(0.384, 0.733, 0.278)->color();
    const auto yellow = KivColorPresetItem::colorWithRed(0.988, 0.722, 0.153)->color();
    // Red alone tells the stripes apart, being 0.384 in the green and 0.988 in the yellow. The
    // expected value goes through a colour item too, so both sides carry the same colour
    // conversion.
    EXPECT_EQ(lut[std::size_t(edge)][0], std::lround(green.red() * 65535));
    EXPECT_EQ(lut[std::size_t(edge + 1)][0], std::lround(yellow.red() * 65535));

    const Gradient hue = gradientAt(*group, 0);
    ASSERT_EQ(hue->colorStops().size(), 7u);
    // Exact float comparison is intended: the stop must hold the rounded literal 0.17f, not the
    // unrounded sixth of the range.
    EXPECT_EQ(hue->colorStops()[1]->position(), 0.17f);
    EXPECT_EQ(hue->colorStops()[4]->position(), 0.67f);
    EXPECT_TRUE(smooth(*hue));
    group->cleanup();
}

// Builds one colour stop in GRD units: offsets run from 0 to 4096 and midpoints are percentages.
// The channel values come in through the map, so a test can leave one out.
QVariantMap grdStop(double offset, double midPoint, int model, QVariantMap values) {
    values.insert("offset", offset);
    values.insert("midPoint", midPoint);
    values.insert("colorModel", model);
    return values;
}

// Builds a whole GRD gradient. The version and colours given as arguments replace entries of the
// same key in extra, while everything else in extra, such as a name or smoothness, is kept.
QVariantMap grdGradient(int version, const QVariantList& colours, QVariantMap extra = {}) {
    extra.insert("version", version);
    extra.insert("colorStops", colours);
    // A caller's own opacity stops win. The default pair ends at midpoint 25.6 and opacity 40.9,
    // which must arrive as 0.25 and 0.4 after their fractions are cut.
    if (!extra.contains("transparencyStops"))
        extra.insert("transparencyStops",
                     QVariantList{QVariantMap{{"offset", 0}, {"midPoint", 50}, {"opacity", 100}},
                                  QVariantMap{{"offset", 4096}, {"midPoint", 25.6}, {"opacity", 40.9}}});
    return extra;
}

// Red to blue. The second stop's offset is cut to 2048, and 2048 / 4096 gives position 0.5; its
// midpoint is cut to 30 and gives 0.3.
const QVariantList kRGBStops{grdStop(0, 50, 0, {{"w", 255}, {"x", 0}, {"y", 0}}),
                             // Fractions of offsets, midpoints and opacities are cut off.
                             grdStop(2048.9, 30.7, 0, {{"w", 0}, {"x", 0}, {"y", 255}})};

TEST_F(KivGradientsPresetContainerTest, GRDGradientsMapOntoGradients) {
    struct Case {
        const char* what;
        QVariantMap gradient;
        bool made;
        bool smooth;
    };
    // Full smoothness or none stated gives a smooth gradient, and half smoothness a hard one.
    // Version 4, missing stop lists and a stop lacking a channel each refuse the whole gradient.
    const Case cases[] = {
        {"version 5, smoothness 4096", grdGradient(5, kRGBStops, {{"smoothness", 4096}}), true, true},
        {"version 5, smoothness 2048", grdGradient(5, kRGBStops, {{"smoothness", 2048}}), true, false},
        {"version 5, no smoothness", grdGradient(5, kRGBStops), true, true},
        {"version 3", grdGradient(3, kRGBStops), true, true},
        {"version 4", grdGradient(4, kRGBStops), false, false},
        {"noise: no stop lists", QVariantMap{{"version", 5}, {"name", "Noise"}}, false, false},
        {"colour stop without w", grdGradient(5, {grdStop(0, 50, 0, {{"x", 1}})}), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Gradient gradient = KivGradientPresetItem::initWithDictGRD(c.gradient);
        ASSERT_EQ(bool(gradient), c.made);
        // A refused gradient has been checked in full by the line above, and there is nothing to
        // dereference.
        if (!gradient) continue;
        EXPECT_EQ(smooth(*gradient), c.smooth);
        // No dictionary in the table has a name, so this is the fallback.
        EXPECT_EQ(gradient->name(), "Gradient");
        ASSERT_EQ(gradient->colorStops().size(), 2u);
        EXPECT_EQ(gradient->colorStops()[1]->position(), 0.5f);
        EXPECT_EQ(gradient->colorStops()[1]->midPoint(), 0.3f);
        // The same 255 must mean full red in versions 3 and 5 alike.
        EXPECT_TRUE(gradient->colorStops()[0]->colorItem()->isEqualToColor(*KivColorPresetItem::redColor()));
        ASSERT_EQ(gradient->opacityStops().size(), 2u);
        EXPECT_EQ(gradient->opacityStops()[1]->opacity(), 0.4);
        EXPECT_EQ(gradient->opacityStops()[1]->midPoint(), 0.25f);
    }
}

TEST_F(KivGradientsPresetContainerTest, GRDColourModelsBecomeColoursOrColourlessStops) {
    // A version 5 CMYK stop of cyan 100 (no "z": no black) is full cyan.
    const Gradient cmyk = KivGradientPresetItem::initWithDictGRD(grdGradient(
        5, {grdStop(0, 50, 2, {{"w", 100.0}, {"x", 0.0}, {"y", 0.0}}),
            grdStop(4096, 50, 8, {{"w", 50}})},
        {{"name", QStringLiteral("Ink\u0000y")}}));
    ASSERT_TRUE(cmyk);
    // The zero character inside the name is removed and the text after it kept; treating it as a
    // terminator would give "Ink".
    EXPECT_EQ(cmyk->name(), "Inky");
    ASSERT_TRUE(cmyk->colorStops()[0]->colorItem());
    EXPECT_TRUE(cmyk->colorStops()[0]->colorItem()->isEqualToColor(*KivColorPresetItem::colorWithRed(0, 1, 1)));
    // A grey stop has no colour and reads black.
    EXPECT_EQ(cmyk->colorStops()[1]->colorItem(), nullptr);
    // Alpha comes from the default opacity stop: 40.9 is cut to 40 percent, and 0.4 * 65535 is
    // 26214. The missing colour affects only the three colour channels.
    EXPECT_EQ(cmyk->pixelShortAtPosition(1), (KivGradientPresetItem::Entry{0, 0, 0, 26214}));

    // Version 3 reads every model in 8-bit units.
    const Gradient hsb = KivGradientPresetItem::initWithDictGRD(
        grdGradient(3, {grdStop(0, 50, 0, {{"w", 0}, {"x", 255}, {"y", 0}})}));
    ASSERT_TRUE(hsb);
    // The middle value of 255 becomes a full green channel.
    EXPECT_TRUE(hsb->colorStops()[0]->colorItem()->isEqualToColor(*KivColorPresetItem::colorWithRed(0, 1, 0)));
}

TEST_F(KivGradientsPresetContainerTest, TheGradientToolGetsACopyAndOtherToolsNothing) {
    const auto gradients = library();
    const auto group = gradients->currentGroup();
    const Gradient chosen = gradientAt(*group, 3);
    // The library works on whichever tool is active, so the tool has to be chosen before the
    // current gradient is asked for.
    tools()->setActiveToolWithClassName(QStringLiteral("KivGradientFillTool"));
    // A new gradient tool starts from black to white.
    const auto initial = gradients->currentGradient();
    ASSERT_TRUE(initial);
    EXPECT_EQ(initial->pixelShortAtPosition(1), (KivGradientPresetItem::Entry{65535, 65535, 65535, 65535}));
    ASSERT_TRUE(gradients->canAddCurrent());

    const Gradient given = gradients->setGradientInCurrentTool(chosen);
    ASSERT_TRUE(given);
    // The tool gets an object of its own under the same name, while the selection in the group
    // stays on the library's item.
    EXPECT_NE(given, chosen);
    EXPECT_EQ(given->name(), chosen->name());
    EXPECT_EQ(gradients->currentGradient(), given);
    EXPECT_TRUE(group->isItemSelected(*chosen));
    // Offering the tool the very gradient it already holds is no change, and null reports that.
    EXPECT_EQ(gradients->setGradientInCurrentTool(given), nullptr);

    const qsizetype before = group->count();
    gradients->addCurrent();
    ASSERT_EQ(group->count(), before + 1);
    // Adding copies once more, so the library's new item and the tool's gradient stay separate
    // objects. The old count is the index of the appended item.
    EXPECT_NE(gradientAt(*group, before), given);
    EXPECT_EQ(gradientAt(*group, before)->name(), chosen->name());

    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    // A tool without a gradient refuses the call, has no current gradient and leaves nothing to
    // add.
    EXPECT_EQ(gradients->setGradientInCurrentTool(chosen), nullptr);
    EXPECT_EQ(gradients->currentGradient(), nullptr);
    EXPECT_FALSE(gradients->canAddCurrent());
}

TEST_F(KivGradientsPresetContainerTest, GRDFilesReplaceOrExtendTheGroupThroughTheReader) {
    // The reader returns whatever this list holds at the time of the call, so each import below is
    // set up by assigning it first.
    QVariantList given;
    QStringList read;
    KivGradientsPresetContainer::setGRDReader([&](const QUrl& url) {
        read << url.fileName();
        return given;
    });
    const auto gradients = library();
    const QStringList defaults = presetfixtures::namesOf(*gradients->currentGroup());
    int calls = 0;
    Error received;
    // Counting the calls shows that completion runs once per import, which the last received error
    // alone could not show.
    const auto completion = [&](const Error& error) {
        ++calls;
        received = error;
    };

    // Only refused gradients: nothing changes.
    given = {grdGradient(4, kRGBStops), QVariantMap{{"version", 5}}};
    gradients->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Noise.GRD"), "x")), false, completion);
    // Finding no usable gradient still completes, and without an error. The group survives
    // although this import was asked to replace it.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(received.isValid());
    EXPECT_EQ(presetfixtures::namesOf(*gradients->currentGroup()), defaults);

    given = {grdGradient(5, kRGBStops, {{"name", "One"}}), grdGradient(9, kRGBStops),
             grdGradient(3, kRGBStops, {{"name", "Two"}})};
    // True extends the group. The version 9 entry between the two good ones is skipped without
    // stopping the import.
    gradients->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Mine.grd"), "x")), true, completion);
    EXPECT_EQ(presetfixtures::namesOf(*gradients->currentGroup()), (defaults + QStringList{"One", "Two"}));
    // Any other extension is read as a GRD file too.
    gradients->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Other.bin"), "x")), false, completion);
    // False replaces the group. The reader still returns the same list, so only One and Two
    // remain, and the group takes the file's base name.
    EXPECT_EQ(presetfixtures::namesOf(*gradients->currentGroup()), (QStringList{"One", "Two"}));
    EXPECT_EQ(gradients->currentGroup()->name(), "Other");
    EXPECT_EQ(read, (QStringList{"Noise.GRD", "Mine.grd", "Other.bin"}));
    EXPECT_EQ(calls, 3);

    // Unreadable or empty: an error, no reading, no change.
    for (const QString& path : {pathIn(QStringLiteral("Missing.grd")), writeFile(QStringLiteral("Empty.grd"), {})}) {
        // Cleared on each pass, or the error from the missing file would make the empty file
        // appear to fail as well.
        received = Error();
        gradients->importWithURL(QUrl::fromLocalFile(path), false, completion);
        EXPECT_TRUE(received.isValid()) << path.toStdString();
    }
    // Still the three earlier reads: both files are turned down before the reader is asked.
    EXPECT_EQ(read.size(), 3);
    EXPECT_EQ(presetfixtures::namesOf(*gradients->currentGroup()), (QStringList{"One", "Two"}));
}

TEST_F(KivGradientsPresetContainerTest, TheOwnFormatGoesToTheGroupFileImportWhateverItsCase) {
    bool readerCalled = false;
    // Returns no gradients, so a wrong turn into the GRD path would leave the group without the
    // spectrums as well as set the flag.
    KivGradientsPresetContainer::setGRDReader([&readerCalled](const QUrl&) {
        readerCalled = true;
        return QVariantList{};
    });
    const QString own = pathIn(QStringLiteral("Shared.MORVESSAN_GRADIENTS"));
    // Writes a real group file under an upper-case extension, which the import must recognise as
    // its own format.
    library()->createSpectrumsGroupAtURL(QUrl::fromLocalFile(own));
    Error received;
    library()->importWithURL(QUrl::fromLocalFile(own), true, [&received](const Error& error) { received = error; });
    EXPECT_FALSE(readerCalled);
    EXPECT_FALSE(received.isValid());
    const QStringList names = presetfixtures::namesOf(*library()->currentGroup());
    // Extending the 43 basic gradients by the 4 spectrums gives 47, with the imported ones last
    // and in file order.
    EXPECT_EQ(names.size(), 47);
    EXPECT_EQ(names.last(), "Transparent Rainbow");
}

}  // namespace
