// The built-in brush groups: their members in order, the default group, the
// group file as written and read back, and a write that fails.
#include "engine/brush/KivImageStamp.h"
#include "engine/brush/KivStamp.h"
#include "engine/brush/KivStampImageItem.h"
#include "engine/storage/KivStorage2.h"
#include "engine/presets/KivBrushPresetItem.h"
#include "engine/presets/KivBrushRecipe.h"
#include "engine/presets/KivBrushesPresetContainer.h"
#include "engine/properties/KivPresetGroup.h"
#include "engine/properties/KivPresetGroupFile.h"
#include "engine/properties/KivProperties.h"
#include "platform/Error.h"
#include "tests/engine/presets/LibraryTestFixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using C = KivBrushesPresetContainer;

// The names are compared as a whole list, so order, count and repeats all matter. Positions are
// relied on further down too: "Rough Acryl" is the ninth name, and a later test fetches it as
// index 8.
const QStringList kWet = {"Real Oil",      "Fine Oil Bristle",  "Oil Bristle",    "Blurry Oil",      "Mixer",
                          "Mixer Dynamic", "Mixer Rough",       "Aquarel",        "Rough Acryl",     "Soft Acryl",
                          "Color Acryl",   "Perfect Colorizer", "Canvas Strokes", "Colored Diffuse", "Colored Fine Diffuse"};

// This is a list of its own and not the sum of the other groups: "Hard 1" of Basic and "Wet
// Watercolor" of Painting are absent here. A brush added to one of those groups therefore does not
// by itself belong in this list.
const QStringList kAll = {
    "Pen", "Precise Pen", "Static Pen 3", "Static Big Pen 15", "Wet Pen", "Sketch Small 4", "Sketch Big 20", "Airbrush",
    "Noisy Airbrush", "Shading Airbrush", "Calligraphy", "Calligraphy Arabic", "Taper", "Legacy Morvessan 2", "Neon",
    "Sharp Pencil (Tilt)", "Dull Pencil (Tilt)", "Natural Pencil", "Shading Pencil (Tilt)", "Shading (Tilt)",
    "Pencil Crayon (Tilt)", "Crayon", "Wet Crayon (Tilt)", "Wax Crayon", "Chalk", "Thick Coal", "Thin Coal",
    "Shading Coal", "Real Marker (Tilt)", "Old Marker", "Dry Marker", "Clean Marker", "Round Thin Marker", "Ink",
    "Clean Ink", "Ink Oval", "Clean Ink Oval", "Ink Static", "Old Ink", "Grunge Ink", "Dry Ink 1 (Tilt)",
    "Dry Ink 2 (Tilt)", "Rake Ink", "Lines Ink", "Oil Paint", "Wet Oil Paint", "Colored Oil Paint", "Small Aquarel",
    "Big Aquarel", "Wet Aquarel", "Grunge Aquarel", "Acryl", "Rough Acryl", "Soft Acryl", "Bristle Acryl",
    "Drying Acryl", "Color Acryl", "Dry Paint 1", "Stroke", "Big Sponge", "Small Sponge", "Fur", "Grunge",
    "Grunge Hollowed", "Grunge 2", "Grunge 3", "Dots", "Uneven Dots", "Strong Splatters", "Splatters With Fog", "Dust",
    "Specks 1", "Specks 2", "Specks 3", "Specks 4", "Specks 1 Rough", "Specks 2 Rough", "Specks 3 Rough",
    "Specks 4 Rough", "Fire 1", "Fire 2", "Quads", "Rects", "Lines", "Clouds", "Stains", "Color Leaves",
    "Color Strokes", "Abstract 1", "Abstract 2", "Abstract 3", "Abstract 4"};

class KivBrushGroupsTest : public LibraryTestFixture {
protected:
    // The record of missing pictures is emptied before the test body runs, so what TearDown finds
    // in it was added during this test. If the library is null, the fatal assertion keeps the test
    // body from running, and the bodies can use the pointer without checking it.
    void SetUp() override {
        LibraryTestFixture::SetUp();
        KivBrushRecipe::clearMissingPictures();
        library = C::shared();
        ASSERT_TRUE(library);
    }
    // A recipe that asks for a picture which cannot be found fails the test here, even when the
    // body compared nothing about that picture. The fixture's reference to the library is dropped
    // before the base class tears down.
    void TearDown() override {
        EXPECT_EQ(KivBrushRecipe::missingPictures(), QStringList());
        library.reset();
        LibraryTestFixture::TearDown();
    }

    // Builder and reader both get their URL from here, so the same name leads to the same file
    // within a test.
    QUrl fileNamed(const QString& name) const { return QUrl::fromLocalFile(pathIn(name + ".morvessan_brushes")); }

    // The group the builder writes, read back from its file.
    std::shared_ptr<KivPresetGroup> built(bool (C::*build)(const QUrl&, Error*), const QString& name) {
        // The builder is passed as a pointer to member, which needs the raw pointer from get()
        // because shared_ptr has no ->* operator. EXPECT is used because ASSERT returns without a
        // value and cannot stand in a function that returns a group.
        Error error;
        EXPECT_TRUE((library.get()->*build)(fileNamed(name), &error)) << error.localizedDescription().toStdString();
        const auto group = library->groupWithURL(fileNamed(name));
        EXPECT_TRUE(group);
        return group;
    }

    static QStringList names(const KivPresetGroup& group) {
        QStringList list;
        for (qsizetype i = 0; i < group.count(); ++i) list.append(group.itemAtIndex(i)->name());
        return list;
    }
    // The index counts from 0, and the result is null when the item there is not a brush.
    static std::shared_ptr<KivBrushPresetItem> brushAt(const KivPresetGroup& group, qsizetype i) {
        return std::dynamic_pointer_cast<KivBrushPresetItem>(group.itemAtIndex(i));
    }

    // The checksum of an image tip's picture; empty for a drawn tip.
    static QString picture(const std::shared_ptr<KivStamp>& stamp) {
        // A null at one step is handed on to the next, so a null stamp is accepted as well. Two
        // tips without a picture compare as equal, which lets the same check serve drawn tips and
        // image tips.
        const auto image = std::dynamic_pointer_cast<KivImageStamp>(stamp);
        const auto item = image ? image->imageItem() : nullptr;
        const auto storage = item ? item->imageStorage() : nullptr;
        return storage ? storage->md5ExtString() : QString();
    }

    std::shared_ptr<C> library;
};

// The current group and a freshly written wet group are held against the same list, so the default
// cannot drift away from what the builder makes.
TEST_F(KivBrushGroupsTest, WithoutABundleGroupTheDefaultGroupIsTheWetGroup) {
    const auto group = library->currentGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(names(*group), kWet);
    EXPECT_EQ(names(*built(&C::createWetGroupAtURL, "Wet")), kWet);
}

TEST_F(KivBrushGroupsTest, EveryGroupHoldsItsMembersInOrder) {
    // A row fixes a group's size and samples a few names instead of listing them all. Its
    // positions are lowered by 1 at the lookup: "Grunge Blender" at 6 is item 5, the index the
    // next test uses.
    struct Case {
        bool (C::*build)(const QUrl&, Error*);
        const char* file;
        qsizetype count;
        std::vector<std::pair<qsizetype, const char*>> named;  // 1-based positions
    };
    // The samples sit at the ends and at turning points. In Basic, positions 15 and 16 mark where
    // the Hard names give way to the Soft ones, so a brush lost from the first run shows up there.
    const Case cases[] = {
        {&C::createSmudgeGroupAtURL, "Smudge", 18, {{1, "Basic Smudge"}, {6, "Grunge Blender"}, {18, "Thin Mixer"}}},
        {&C::createBasicGroupAtURL, "Basic", 30, {{1, "Hard 1"}, {8, "Hard 15"}, {15, "Hard 2000"}, {16, "Soft 1"}, {30, "Soft 2000"}}},
        {&C::createSketchingGroupAtURL, "Sketching", 29,
         {{1, "Taper"}, {4, "Static Pen 3"}, {8, "Sketch Big 20"}, {24, "Wet Crayon (Tilt)"}, {29, "Shading Coal"}}},
        {&C::createMarkersGroupAtURL, "Markers", 5, {{1, "Real Marker (Tilt)"}, {5, "Round Thin Marker"}}},
        {&C::createInkingGroupAtURL, "Inking", 11, {{1, "Ink"}, {6, "Old Ink"}, {11, "Lines Ink"}}},
        {&C::createPaintingGroupAtURL, "Painting", 19, {{1, "Oil Paint"}, {9, "Wet Watercolor"}, {19, "Small Sponge"}}},
        {&C::createGrungeGroupAtURL, "Grunge", 4, {{1, "Grunge"}, {4, "Grunge 3"}}},
        {&C::createDotsAndSpecksGroupAtURL, "Dots and Specks", 13, {{5, "Dust"}, {8, "Specks 3"}, {13, "Specks 4 Rough"}}},
        {&C::createAssortedGroupAtURL, "Assorted", 14, {{1, "Fur"}, {9, "Color Leaves"}, {14, "Abstract 4"}}},
    };
    for (const Case& c : cases) {
        // The checks below are the same lines for each row, so the group's name has to be added to
        // a failure message to tell the rows apart.
        SCOPED_TRACE(c.file);
        const auto group = built(c.build, c.file);
        // The count is asserted before the lookups, since a short group would otherwise be indexed
        // past its end. A wrong count ends the whole test, so the groups after it are not checked
        // in that run.
        ASSERT_EQ(group->count(), c.count);
        for (const auto& [position, name] : c.named) EXPECT_EQ(group->itemAtIndex(position - 1)->name(), name);
    }
    EXPECT_EQ(names(*built(&C::createAllGroupAtURL, "All")), kAll);
}

// Members carry the settings the group gives them after their recipe, and the
// same recipe in two groups gives two separate brushes.
TEST_F(KivBrushGroupsTest, FurtherSettingsFollowTheRecipe) {
    const auto smudge = built(&C::createSmudgeGroupAtURL, "Smudge");
    const auto blender = brushAt(*smudge, 5);
    ASSERT_TRUE(blender);
    // The size lives in the tip's properties and the flow in the brush's, so the group's changes
    // reach two separate sets.
    EXPECT_EQ(blender->stamp()->properties()->floatForKey("size"), 200.0f);
    EXPECT_EQ(blender->properties()->floatForKey("autosetFlow"), 0.3f);
    const auto recipe = library->grunge4WithName("Grunge Blender");
    QVariantMap expected = recipe->properties()->dictionaryValue(), actual = blender->properties()->dictionaryValue();
    // The one brush setting that the group changes is taken out of both copies before they are
    // compared. If the group is made to change another brush setting, its key has to be removed
    // here too.
    expected.remove("autosetFlow");
    actual.remove("autosetFlow");
    EXPECT_EQ(actual, expected) << "the other settings are the recipe's";

    const auto acryl = brushAt(*smudge, 7);
    EXPECT_EQ(acryl->name(), "Acryl Blender");
    EXPECT_EQ(acryl->properties()->floatForKey("wetness"), 0.1f);
    EXPECT_EQ(acryl->properties()->floatForKey("dynamicsMinFlow"), 0.2f);

    const auto wet = built(&C::createWetGroupAtURL, "Wet"), painting = built(&C::createPaintingGroupAtURL, "Painting");
    const auto wetRough = brushAt(*wet, 8), paintingRough = brushAt(*painting, 10);
    // The names are asserted first, so a shift in either group stops the test instead of comparing
    // two unrelated brushes.
    ASSERT_EQ(wetRough->name(), "Rough Acryl");
    ASSERT_EQ(paintingRough->name(), "Rough Acryl");
    EXPECT_EQ(wetRough->properties()->dictionaryValue(), paintingRough->properties()->dictionaryValue());
    // Equal settings with different identifiers show that the two groups do not share one brush.
    EXPECT_NE(wetRough->identifier(), paintingRough->identifier());
}

// The file read back gives the brushes written, and a picture that several
// brushes share is stored in it once.
TEST_F(KivBrushGroupsTest, TheGroupFileReadsBackEqualWithEachSharedPictureOnce) {
    Error error;
    ASSERT_TRUE(library->createSketchingGroupAtURL(fileNamed("Sketching"), &error));
    const auto read = library->groupWithURL(fileNamed("Sketching"));
    // The count is asserted because fixed indexes up to 26 are read further down.
    ASSERT_EQ(read->count(), 29);
    for (qsizetype i = 0; i < read->count(); ++i) {
        const auto brush = brushAt(*read, i);
        ASSERT_TRUE(brush && brush->stamp());
        // A pattern is present exactly when its switch is on, and the same holds for the second
        // tip below. An object lost in writing or reading would leave the switch on with nothing
        // behind it.
        EXPECT_EQ(bool(brush->pattern()), brush->properties()->boolForKey("patternEnabled")) << i;
        EXPECT_EQ(bool(brush->secondStamp()), brush->properties()->boolForKey("auxStampEnabled")) << i;
    }
    // The brushes read back are those the recipes make: tips, second tips, settings and pictures.
    const std::pair<qsizetype, std::shared_ptr<KivBrushPresetItem>> made[] = {
        {5, library->wetInkPenWithName("Wet Pen")},
        {23, library->crayon2Brush()},
        {25, library->chalkWithName("Chalk")},
        {26, library->coal1BrushWithName("Thick Coal")},
    };
    // The indexes count from 0: 23 is the brush at position 24, "Wet Crayon (Tilt)".
    for (const auto& [index, recipe] : made) {
        const auto brush = brushAt(*read, index);
        SCOPED_TRACE(recipe->name().toStdString());
        EXPECT_EQ(brush->name(), recipe->name());
        EXPECT_EQ(brush->properties()->dictionaryValue(), recipe->properties()->dictionaryValue());
        EXPECT_EQ(brush->stamp()->properties()->dictionaryValue(), recipe->stamp()->properties()->dictionaryValue());
        EXPECT_EQ(picture(brush->stamp()), picture(recipe->stamp()));
        // Both brushes must have a second tip or both must lack one. After that, testing the
        // recipe's tip is enough to dereference the two of them.
        ASSERT_EQ(bool(brush->secondStamp()), bool(recipe->secondStamp()));
        if (recipe->secondStamp()) {
            EXPECT_EQ(brush->secondStamp()->properties()->dictionaryValue(),
                      recipe->secondStamp()->properties()->dictionaryValue());
            EXPECT_EQ(picture(brush->secondStamp()), picture(recipe->secondStamp()));
        }
    }

    // Every picture's bytes stand in the file once, under its checksum.
    QFile file(fileNamed("Sketching").toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One map counts how often a checksum is mentioned, the other how often the bytes stand beside
    // it. A picture used in three places should give 3 in named and 1 in stored.
    QMap<QString, int> stored, named;
    // A std::function is needed because the lambda calls itself by name, which a variable declared
    // with auto could not do in its own initializer.
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
        if (v.isArray()) {
            for (const QJsonValue& e : v.toArray()) walk(e);
        } else if (v.isObject()) {
            const QJsonObject o = v.toObject();
            if (o.contains("image_md5")) {
                ++named[o.value("image_md5").toString()];
                if (o.contains("image")) ++stored[o.value("image_md5").toString()];
            }
            // The walk goes on into an object that was just counted, so pictures nested deeper are
            // found as well.
            for (const QJsonValue& e : o) walk(e);
        }
    };
    (void)KivPresetGroupFile::readObjects(file, [&](const QJsonObject& object) { walk(object); });
    // With nothing found, the loop below would pass without checking anything.
    ASSERT_FALSE(named.isEmpty());
    int shared = 0;
    for (auto it = named.cbegin(); it != named.cend(); ++it) {
        // A checksum that has no bytes at all gives 0 here, so a missing picture fails just as a
        // doubled one does.
        EXPECT_EQ(stored.value(it.key()), 1) << it.key().toStdString();
        if (it.value() > 1) ++shared;
    }
    // Without a repeated mention, storing each picture once would prove nothing about sharing.
    EXPECT_GT(shared, 0) << "some picture is used by more than one brush";
}

// A write that fails is reported and leaves what was at the place as it was.
TEST_F(KivBrushGroupsTest, AFailedWriteIsReportedAndLeavesNothingCountedAsBuilt) {
    // The place is a folder: no file can be written there.
    QDir().mkpath(fileNamed("Taken").toLocalFile());
    Error error;
    EXPECT_FALSE(library->createWetGroupAtURL(fileNamed("Taken"), &error));
    // Domain and code identify the failure, so the check does not hang on the wording of the
    // message.
    EXPECT_EQ(error.domain(), KivPresetGroup::ErrorDomain);
    EXPECT_EQ(error.code(), KivPresetGroup::WriteError);
    EXPECT_TRUE(QFileInfo(fileNamed("Taken").toLocalFile()).isDir());

    // Its folder is a file.
    writeFile("Plain", "not a folder");
    // "Plain" is an ordinary file, so a path that goes through it as a folder cannot be created.
    const QUrl inside = QUrl::fromLocalFile(pathIn("Plain/Basic.morvessan_brushes"));
    EXPECT_FALSE(library->createBasicGroupAtURL(inside, &error));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    // The trailing wildcard also catches leftovers whose names continue after the extension.
    // Asking for files leaves out a folder such as "Taken", whose name matches the pattern too.
    EXPECT_EQ(QDir(root_).entryList({"*.morvessan_brushes*"}, QDir::Files), QStringList());
}

}  // namespace
