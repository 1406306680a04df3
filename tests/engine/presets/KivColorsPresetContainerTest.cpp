/*
 * Checks the colour library that the drawing tools share, from its built-in colours to the files
 * it imports. Each test takes the shared container, picks an active tool where one matters, makes
 * a call, and then looks at what the current group, the tools and the list of recent colours hold.
 * Much of it turns on object identity: tools that hold the same colour item share it, while an
 * equal copy is a separate item, so pointers and values are compared separately. Swatch imports go
 * through a replaceable static reader, so these tests feed in ready-made swatch dictionaries
 * instead of real swatch files. The separate-eraser setting lives in the user defaults, not in the
 * container, and tests set it before the call it should affect.
 */
#include "engine/presets/KivColorsPresetContainer.h"

#include "engine/graph/KivProcessingManager.h"
#include "engine/properties/KivColorPresetItem.h"
#include "engine/presets/KivColorsPresetGroup.h"
#include "engine/properties/KivPresetImporter.h"
#include "engine/properties/KivPresetManager.h"
#include "engine/properties/KivToolInterface.h"
#include "engine/properties/KivToolsPresetContainer.h"
#include "engine/tools/KivTool.h"
#include "platform/UserDefaults.h"
#include "tests/engine/presets/LibraryTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row of the table below: the item's name and its channels as whole levels from 0 to 255. Row
// order matters, because the test compares row i with the group's item i.
struct Expected {
    const char* name;
    int red, green, blue;
};

// Printed by default_colours_model.py beside this file, which follows the
// recipe with Python's own colour-space conversions.
const Expected kDefaultColours[] = {
    {"White", 255, 255, 255},
    {"Black", 0, 0, 0},
    {"Dark Grey", 64, 64, 64},
    {"Grey", 128, 128, 128},
    {"Light Grey", 191, 191, 191},
    {"Red", 217, 33, 33},
    {"Pink", 212, 33, 112},
    {"Purple", 140, 41, 168},
    {"Indigo", 89, 51, 173},
    {"Iris", 56, 71, 171},
    {"Denim", 54, 99, 189},
    {"Blue", 59, 140, 232},
    {"Cyan", 71, 179, 204},
    {"Sea", 56, 145, 133},
    {"Forest", 51, 138, 43},
    {"Green", 99, 176, 71},
    {"Pistachio", 184, 207, 82},
    {"Yellow", 247, 230, 84},
    {"Gold", 242, 189, 56},
    {"Orange", 237, 150, 43},
    {"Carrot", 230, 102, 64},
    {"Brown", 112, 82, 69},
    {"Pastel Red", 252, 151, 151},
    {"Pastel Pink", 251, 147, 193},
    {"Pastel Purple", 215, 121, 241},
    {"Pastel Indigo", 170, 139, 238},
    {"Pastel Iris", 144, 156, 236},
    {"Pastel Denim", 154, 184, 241},
    {"Pastel Blue", 189, 220, 255},
    {"Pastel Cyan", 183, 233, 245},
    {"Pastel Sea", 127, 227, 213},
    {"Pastel Forest", 114, 230, 104},
    {"Pastel Green", 184, 234, 166},
    {"Pastel Pistachio", 237, 247, 194},
    {"Pastel Yellow", 255, 252, 230},
    {"Pastel Gold", 255, 238, 196},
    {"Pastel Orange", 255, 221, 179},
    {"Pastel Carrot", 254, 207, 192},
    {"Pastel Brown", 206, 151, 128},
    {"Dark Red", 140, 21, 21},
    {"Dark Pink", 135, 21, 72},
    {"Dark Purple", 77, 22, 92},
    {"Dark Indigo", 50, 29, 97},
    {"Dark Iris", 31, 39, 94},
    {"Dark Denim", 32, 59, 112},
    {"Dark Blue", 39, 94, 156},
    {"Dark Cyan", 45, 112, 128},
    {"Dark Sea", 27, 69, 63},
    {"Dark Forest", 23, 61, 19},
    {"Dark Green", 56, 99, 40},
    {"Dark Pistachio", 116, 130, 51},
    {"Dark Yellow", 171, 159, 58},
    {"Dark Gold", 166, 129, 38},
    {"Dark Orange", 161, 102, 29},
    {"Dark Carrot", 153, 68, 43},
    {"Dark Brown", 36, 26, 22},
};

// Turns a 0 to 1 channel into the nearest 8-bit level. Rounding matters: a channel of 0.25 is
// 63.75 levels and gives 64, as in "Dark Grey", where a plain cast would give 63.
int level(double value) { return int(std::lround(value * 255)); }

// Goes the other way from level(). Dividing by 255.0 keeps the fraction; dividing by the integer
// 255 would turn 217 into 0.
std::shared_ptr<KivColorPresetItem> rgb(int red, int green, int blue) {
    return KivColorPresetItem::colorWithRed(red / 255.0, green / 255.0, blue / 255.0);
}

class KivColorsPresetContainerTest : public LibraryTestFixture {
protected:
    // The reader is static and would outlive the test that set it. Some readers here capture local
    // variables by reference, so one left in place would write to dead variables at the next
    // swatch import.
    void TearDown() override {
        KivColorsPresetContainer::setSwatchReader(nullptr);
        LibraryTestFixture::TearDown();
    }
    static std::shared_ptr<KivColorsPresetContainer> library() { return KivColorsPresetContainer::shared(); }
    static std::shared_ptr<KivToolInterface> tool(const char* className) {
        return tools()->toolByClassName(QLatin1String(className));
    }
    // Writes the defaults only and tells the container nothing. Tests change it after fetching the
    // container and expect the next call to honour the new value.
    static void setSeparatedEraserColour(bool on) {
        UserDefaults::standardUserDefaults()->setBool(on, KivColorsPresetContainer::SeparatedEraserColorKey);
    }
};

TEST_F(KivColorsPresetContainerTest, TheDefaultGroupHoldsTheFiftySixColoursOfTheRecipe) {
    const auto colours = library();
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->name(), "Colors");
    EXPECT_EQ(colours->importDocumentFileExtensions(), (QStringList{"morvessan_colors", "aco", "ase"}));
    const auto group = colours->currentGroup();
    ASSERT_TRUE(std::dynamic_pointer_cast<KivColorsPresetGroup>(group));
    // Has to stop the test on a mismatch: the loop indexes kDefaultColours with the group's own
    // count, and a longer group would read past the table.
    ASSERT_EQ(group->count(), qsizetype(std::size(kDefaultColours)));
    for (qsizetype i = 0; i < group->count(); ++i) {
        const Expected& expected = kDefaultColours[i];
        const auto colour = std::dynamic_pointer_cast<KivColorPresetItem>(group->itemAtIndex(i));
        ASSERT_TRUE(colour) << i;
        const Color c = colour->color();
        EXPECT_EQ(colour->name(), QLatin1String(expected.name)) << i;
        // Comparing whole levels lets tiny floating-point differences between the two colour
        // conversions pass, while a channel that lands on another level still fails.
        EXPECT_EQ(level(c.red()), expected.red) << expected.name;
        EXPECT_EQ(level(c.green()), expected.green) << expected.name;
        EXPECT_EQ(level(c.blue()), expected.blue) << expected.name;
    }
}

TEST_F(KivColorsPresetContainerTest, TheSpectrumGroupHoldsGreysThenHueRows) {
    const QUrl url = QUrl::fromLocalFile(pathIn(QStringLiteral("Spectrum.morvessan_colors")));
    library()->createRGBSpectrumAtURL(url);
    const auto group = library()->groupWithURL(url);
    // Twelve greys at 0 to 11, then 300 colours at 12 to 311. The checks below pin both ends of
    // each stretch.
    ASSERT_EQ(group->count(), 312);
    EXPECT_EQ(group->itemAtIndex(0)->name(), "0 0 0 - 000000");
    EXPECT_EQ(group->itemAtIndex(11)->name(), "255 255 255 - ffffff");
    // Saturation 1/5, value 0.2, hue 0: the first colour after the greys.
    EXPECT_EQ(group->itemAtIndex(12)->name(), "51 41 41 - 332929");
    // Full saturation and value at hue 330 degrees: blue is half of 255, and 127.5 rounds up to
    // 128, hex 80.
    EXPECT_EQ(group->itemAtIndex(311)->name(), "255 0 128 - ff0080");
    group->cleanup();
}

// Which tools receive a picked colour, with the separate eraser colour off and
// on and with the eraser active or not.
TEST_F(KivColorsPresetContainerTest, APickedColourReachesTheToolsOnTheActiveToolsSide) {
    // The three "Gets" flags say whether that tool ends up holding the very item the call
    // returned, not merely an equal colour.
    struct Case {
        bool separated;
        const char* active;
        bool paintGets, pencilGets, eraserGets;
    };
    // With the setting off the active tool makes no difference. With it on, paint and pencil form
    // one side and the eraser the other, and only the active tool's side changes.
    const Case cases[] = {
        {false, "KivPaintTool", true, true, true},
        {false, "KivEraserTool", true, true, true},
        {true, "KivPaintTool", true, true, false},
        {true, "KivEraserTool", false, false, true},
    };
    const auto colours = library();
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.separated).arg(QLatin1String(c.active)).toStdString());
        setSeparatedEraserColour(c.separated);
        tools()->setActiveToolWithClassName(QLatin1String(c.active));
        // Taken before the pick, because the cases run one after another on the same tools and
        // each starts from what the last one left.
        const auto before = std::make_tuple(tool("KivPaintTool")->color(), tool("KivPencilTool")->color(),
                                            tool("KivEraserTool")->color());
        const auto picked = rgb(10, 200, 30);
        const auto given = colours->setColorInCurrentTool(picked);
        ASSERT_TRUE(given);
        // The tools get a copy, so the item passed in is not tied to them and later edits to it do
        // not reach them.
        EXPECT_NE(given, picked);
        EXPECT_TRUE(given->isEqualToColor(*picked));
        // Pointers are compared on purpose. Each case picks the same (10, 200, 30), so in the
        // third case the eraser still holds an equal colour from the second, and a comparison by
        // value could not tell it was left out.
        EXPECT_EQ(tool("KivPaintTool")->color() == given, c.paintGets);
        EXPECT_EQ(tool("KivPencilTool")->color() == given, c.pencilGets);
        EXPECT_EQ(tool("KivEraserTool")->color() == given, c.eraserGets);
        // A tool on the other side must keep its old item, not receive an equal replacement.
        if (!c.paintGets) {
            EXPECT_EQ(tool("KivPaintTool")->color(), std::get<0>(before));
        }
        if (!c.eraserGets) {
            EXPECT_EQ(tool("KivEraserTool")->color(), std::get<2>(before));
        }
        // The current colour follows the active tool: in the last case only the eraser holds the
        // returned item.
        EXPECT_EQ(colours->currentColor(), given);
    }
}

TEST_F(KivColorsPresetContainerTest, TheEqualGroupItemIsSelectedAndAFullMatchIsPreferred) {
    const auto colours = library();
    const auto group = colours->currentGroup();
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    // The same red as "Red" (217, 33, 33) held in HSV: equal in RGB only.
    const auto hsvRed = KivColorPresetItem::initWithColor(rgb(217, 33, 33)->color());
    hsvRed->updateFromSpace(KivColorPresetItem::HSV);
    hsvRed->setNameQuiet(QStringLiteral("Red"));
    // No item matches fully yet, so the search falls back to equal RGB and finds the default "Red"
    // at index 5.
    const auto redItem = colours->findColorItemInCurrentGroupEqualTo(*hsvRed);
    ASSERT_TRUE(redItem);
    EXPECT_EQ(redItem->name(), "Red");
    // A full match further down wins over the RGB match above it.
    group->addItem(hsvRed->copyColor());
    const auto full = colours->findColorItemInCurrentGroupEqualTo(*hsvRed);
    EXPECT_EQ(full, group->itemAtIndex(group->count() - 1));

    // The same red held as plain RGB selects the default item, not the HSV one just added at the
    // end.
    ASSERT_TRUE(colours->setColorInCurrentTool(rgb(217, 33, 33)));
    EXPECT_TRUE(group->isItemSelected(*redItem));
    // No default colour is (1, 2, 3), and a search without a match gives null.
    EXPECT_EQ(colours->findColorItemInCurrentGroupEqualTo(*rgb(1, 2, 3)), nullptr);
}

TEST_F(KivColorsPresetContainerTest, ANewColourWithTheEraserKeptApartClearsTheSelection) {
    const auto colours = library();
    const auto group = colours->currentGroup();
    setSeparatedEraserColour(true);
    tools()->setActiveToolWithClassName(QStringLiteral("KivEraserTool"));
    // White equals the first default item, so this pick makes a selection. Without one, the final
    // check would pass even if nothing had been cleared.
    ASSERT_TRUE(colours->setColorInCurrentTool(rgb(255, 255, 255)));
    EXPECT_TRUE(group->isAnyItemSelectedForActiveTool());
    ASSERT_TRUE(colours->setColorInCurrentTool(rgb(1, 2, 3)));
    EXPECT_FALSE(group->isAnyItemSelectedForActiveTool());
}

TEST_F(KivColorsPresetContainerTest, TheActiveToolsOwnColourLeavesItAloneButUpdatesTheOthers) {
    const auto colours = library();
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    const auto own = rgb(40, 50, 60);
    tool("KivPaintTool")->setColor(own);
    // Passing the active tool's own item is a special case: the paint tool keeps that item, and
    // the pencil gets the one returned.
    const auto given = colours->setColorInCurrentTool(own);
    ASSERT_TRUE(given);
    EXPECT_EQ(tool("KivPaintTool")->color(), own);
    EXPECT_EQ(tool("KivPencilTool")->color(), given);
}

TEST_F(KivColorsPresetContainerTest, NothingChangesWhileAToolGestureRuns) {
    const auto colours = library();
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    const auto before = tool("KivPaintTool")->color();
    KivProcessingManager::sharedInstance().toolGestureStarted();
    // Null tells the caller that the pick was turned down. The tool keeps its item, and the colour
    // is not recorded as recent either.
    EXPECT_EQ(colours->setColorInCurrentTool(rgb(1, 2, 3)), nullptr);
    EXPECT_EQ(tool("KivPaintTool")->color(), before);
    EXPECT_TRUE(colours->recentColors().isEmpty());
}

TEST_F(KivColorsPresetContainerTest, OtherToolsFollowAnEditedColourOnlyWhenTheSettingAsks) {
    const auto colours = library();
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    // With the setting off, one item goes to the paint, pencil and eraser tools alike, which is
    // the shared state the next steps start from.
    const auto shared = colours->setColorInCurrentTool(rgb(9, 9, 9));
    ASSERT_TRUE(shared);
    // Shared and not kept apart: nothing to do.
    EXPECT_EQ(colours->updateColorInOtherToolsIfNecessary(shared), shared);
    // Kept apart but shared: the tools on the paint side get a new copy.
    setSeparatedEraserColour(true);
    // Until now an edit to the shared item would have changed the eraser too. The paint side moves
    // to a copy and the eraser keeps the old item, so the two can differ from here on.
    const auto updated = colours->updateColorInOtherToolsIfNecessary(shared);
    ASSERT_TRUE(updated);
    EXPECT_NE(updated, shared);
    EXPECT_EQ(tool("KivPaintTool")->color(), updated);
    EXPECT_EQ(tool("KivEraserTool")->color(), shared);
}

TEST_F(KivColorsPresetContainerTest, TheEleventhRecentColourDropsTheOldest) {
    const auto colours = library();
    // With nothing recorded yet, the answer is black and not null.
    EXPECT_TRUE(colours->recentColor()->isEqualToColor(*KivColorPresetItem::blackColor()));
    // Eleven distinct reds, from (0, 0, 0) to (10, 0, 0), for a list that keeps ten. The first of
    // them falls out.
    for (int i = 0; i < 11; ++i) colours->addRecentColor(*rgb(i, 0, 0));
    const QVariantList recent = colours->recentColors();
    ASSERT_EQ(recent.size(), 10);
    // The list runs from newest to oldest and holds dictionaries, so an entry has to be turned
    // back into a colour before it can be compared.
    EXPECT_TRUE(KivColorPresetItem::initWithDictionary(recent.first().toMap())->isEqualToColor(*rgb(10, 0, 0)));
    // The oldest kept is the second recorded.
    EXPECT_TRUE(colours->recentColor()->isEqualToColor(*rgb(1, 0, 0)));
}

TEST_F(KivColorsPresetContainerTest, AddingTheCurrentColourCopiesTheActiveToolsColour) {
    const auto colours = library();
    const auto group = colours->currentGroup();
    const qsizetype before = group->count();
    tools()->setActiveToolWithClassName(QStringLiteral("KivMoveTool"));
    // The move tool offers no colour to add. addCurrent() must check this itself, since it is
    // called here regardless and may not change the group.
    EXPECT_FALSE(colours->canAddCurrent());
    colours->addCurrent();
    EXPECT_EQ(group->count(), before);
    tools()->setActiveToolWithClassName(QStringLiteral("KivPaintTool"));
    ASSERT_TRUE(colours->canAddCurrent());
    colours->addCurrent();
    ASSERT_EQ(group->count(), before + 1);
    // The new item lands at the end, at index `before`, and is a copy: editing it in the library
    // must not change the colour of the tool.
    EXPECT_NE(group->itemAtIndex(before), tool("KivPaintTool")->color());
    EXPECT_TRUE(std::dynamic_pointer_cast<KivColorPresetItem>(group->itemAtIndex(before))
                    ->isEqualToColor(*tool("KivPaintTool")->color()));
}

// Swatch dictionaries as the ACO reader gives them: RGB in 8-bit units and a grey the colours cannot take.
QVariantMap swatch(int model, int w, int x, int y, const QString& name) {
    // For model 0 the fields w, x and y carry red, green and blue, so (0, 0, 255) is blue. The
    // grey of model 8 fills only w.
    return {{"colorModel", model}, {"valueType", "Int8"}, {"w", w}, {"x", x}, {"y", y}, {"name", name}};
}

TEST_F(KivColorsPresetContainerTest, SwatchFilesReplaceOrExtendTheGroupThroughTheReader) {
    QString askedExtension;
    // Answers by file content, so one reader serves the three imports below, and notes the
    // extension it was handed.
    KivColorsPresetContainer::setSwatchReader([&askedExtension](const QByteArray& data, const QString& extension, QStringList*) {
        askedExtension = extension;
        if (data == "greys") return QVariantList{swatch(8, 50, 0, 0, "Grey")};
        return QVariantList{swatch(0, 255, 0, 0, "Red"), swatch(8, 50, 0, 0, "Grey"), swatch(0, 0, 0, 255, "Blue")};
    });
    const auto colours = library();
    const auto group = colours->currentGroup();
    // Only the names are kept for later comparison. The checks below ask for currentGroup() again,
    // since an import may put another group in its place.
    const QStringList defaults = presetfixtures::namesOf(*group);
    int calls = 0;
    Error received;
    const auto completion = [&](const Error& error) {
        ++calls;
        received = error;
    };

    // Only grey swatches: the group stays as it was.
    colours->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Greys.aco"), "greys")), false, completion);
    // Read right after the call, so the completion must have run before importWithURL() returned.
    EXPECT_EQ(calls, 1);
    // Finding no usable colour is not an error here; the file was read, and the import leaves the
    // group alone.
    EXPECT_FALSE(received.isValid());
    EXPECT_EQ(presetfixtures::namesOf(*colours->currentGroup()), defaults);

    // True appends. The extension reaches the reader in lower case although the file is
    // "Mine.ASE", and the grey between red and blue is skipped without stopping the rest.
    colours->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Mine.ASE"), "swatches")), true, completion);
    EXPECT_EQ(askedExtension, "ase");
    QStringList appended = defaults;
    appended << QStringLiteral("Red") << QStringLiteral("Blue");
    EXPECT_EQ(presetfixtures::namesOf(*colours->currentGroup()), appended);

    // False replaces: the defaults and the two appended colours give way to the file's own two,
    // and the group takes the file's base name.
    colours->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Swatches.aco"), "swatches")), false,
                           completion);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(presetfixtures::namesOf(*colours->currentGroup()),
              (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
    EXPECT_EQ(colours->currentGroup()->name(), "Swatches");
}

// Colours the reader refused are named to the painter; the others are imported.
TEST_F(KivColorsPresetContainerTest, RefusedSwatchesAreNamedAndTheOthersImported) {
    // The third parameter is an out-list for the names of refused colours; an entry without a name
    // is allowed.
    KivColorsPresetContainer::setSwatchReader([](const QByteArray&, const QString&, QStringList* refused) {
        *refused << QStringLiteral("Bad") << QString();
        return QVariantList{swatch(0, 255, 0, 0, "Red"), swatch(0, 0, 0, 255, "Blue")};
    });
    const auto colours = library();
    Error received;
    colours->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("Odd.ase"), "swatches")), false,
                           [&](const Error& error) { received = error; });
    EXPECT_EQ(presetfixtures::namesOf(*colours->currentGroup()),
              (QStringList{QStringLiteral("Red"), QStringLiteral("Blue")}));
    // An error and a successful import go together here: the group already holds red and blue, and
    // the error only lists what was left out.
    ASSERT_TRUE(received.isValid());
    const QString message = received.localizedDescription();
    EXPECT_TRUE(message.contains(QStringLiteral("Odd.ase"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\"Bad\""))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("an unnamed colour"))) << message.toStdString();
}

TEST_F(KivColorsPresetContainerTest, AnUnreadableOrEmptySwatchFileReportsAnErrorAndChangesNothing) {
    bool readerCalled = false;
    KivColorsPresetContainer::setSwatchReader([&readerCalled](const QByteArray&, const QString&, QStringList*) {
        readerCalled = true;
        // Hands back a usable colour, so if the reader were asked after all, the group would
        // change and the name check would catch it too.
        return QVariantList{swatch(0, 255, 0, 0, "Red")};
    });
    const auto colours = library();
    const QStringList defaults = presetfixtures::namesOf(*colours->currentGroup());
    // One path has no file behind it, the other a file of zero bytes. Both must fail before the
    // reader is called, each with one completion call.
    for (const QString& path : {pathIn(QStringLiteral("Missing.aco")),
                                writeFile(QStringLiteral("Empty.ase"), QByteArray())}) {
        SCOPED_TRACE(path.toStdString());
        Error received;
        int calls = 0;
        colours->importWithURL(QUrl::fromLocalFile(path), false, [&](const Error& error) {
            ++calls;
            received = error;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(received.isValid());
        EXPECT_FALSE(readerCalled);
        EXPECT_EQ(presetfixtures::namesOf(*colours->currentGroup()), defaults);
    }
}

TEST_F(KivColorsPresetContainerTest, WithoutAReaderASwatchFileIsReportedAsUnread) {
    Error received;
    // Depends on no reader being set, which is why TearDown() clears it after each test.
    library()->importWithURL(QUrl::fromLocalFile(writeFile(QStringLiteral("S.aco"), "x")), false,
                             [&received](const Error& error) { received = error; });
    EXPECT_EQ(received.domain(), KivPresetImporter::ErrorDomain);
}

}  // namespace
