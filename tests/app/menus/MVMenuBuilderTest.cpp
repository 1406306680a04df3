// The menu description and its builder: the reader's refusals, the parsing
// rules on small descriptions, and the program's own description, which must
// carry every title the bindings look for, where they look for it.
#include "tests/app/documents/DocumentControllerFixtures.h"

#include "app/menus/MVMenu.h"
#include "app/menus/MVMenuBuilder.h"
#include "app/menus/MVMenuItem.h"
#include "app/menus/MVPropertyListReader.h"
#include "app/menus/MVRootMenu.h"
#include "app/menus/MVSubmenuItem.h"
#include "app/shell/MVAppController.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Wraps a list of items in the dictionary shape the builder reads under "Main Menu" and under each
// "Submenu", so test descriptions nest by nesting calls.
QVariantMap menu(const QVariantList& items) { return {{"Items", items}}; }
// The smallest item entry, a title and nothing else: no submenu, image or separator flag.
QVariantMap titled(const QString& title) { return {{"Title", title}}; }

// One well-formed text mixes containers and scalars; then a table of malformed texts must each
// give no value and an error that says why.
TEST(MVPropertyListReaderTest, ReadsEveryKindOfValueAndRefusesWhatIsNoPropertyList) {
    Error error;
    const std::optional<QVariant> root = MVPropertyListReader::propertyListWithData(
        "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>"
        "<key>a</key><array><string>x &amp; y</string><true/><false/><integer>-7</integer><real>0.5</real></array>"
        "<key>b</key><dict/><key>c</key><data>AQI=</data></dict></plist>",
        &error);
    // A fatal check, because root is dereferenced on the next line.
    ASSERT_TRUE(root) << error.localizedDescription().toStdString();
    const QVariantMap map = root->toMap();
    // The array keeps its order, the entity &amp; arrives as a plain &, and qlonglong makes the
    // expected integer a 64-bit variant.
    EXPECT_EQ(map["a"].toList(), (QVariantList{"x & y", true, false, qlonglong(-7), 0.5}));
    EXPECT_EQ(map["b"].toMap(), QVariantMap());
    // Data elements hold base64: the text AQI= becomes the two bytes 0x01 0x02.
    EXPECT_EQ(map["c"].toByteArray(), QByteArray("\x01\x02"));

    // `says` is only a fragment of the expected message, so the wording around it may change
    // without breaking a row.
    struct Case {
        QByteArray text;
        QString says;
    };
    // Each row breaks one rule: text that ends inside a string, a value without a key, a key
    // without a value, a bad number, an unknown element, a wrong outermost element, and two values
    // at the top.
    const std::vector<Case> refused = {
        {"<plist><dict><key>a</key><string>open", "line 1"},
        {"<plist><dict><string>no key</string></dict></plist>", "<string> where a <key> belongs"},
        {"<plist><dict><key>a</key></dict></plist>", "the key \"a\" has no value"},
        {"<plist><integer>seven</integer></plist>", "\"seven\" is not a number"},
        {"<plist><set/></plist>", "unknown element <set>"},
        {"<dict/>", "no <plist> element"},
        {"<plist><true/><false/></plist>", "more than one value"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh Error for each row, so that a message left by an earlier row cannot satisfy this
        // one.
        Error refusal;
        EXPECT_FALSE(MVPropertyListReader::propertyListWithData(c.text, &refusal));
        EXPECT_TRUE(refusal.localizedDescription().contains(c.says)) << refusal.localizedDescription().toStdString();
    }
}

// A failed read does not throw. The constructor keeps the error for readError(), and build() still
// returns a root whose two menus are null, so callers have to test the menus and not the root.
TEST(MVMenuBuilderTest, ADescriptionThatCannotBeReadGivesAnEmptyRootMenuAndSaysWhy) {
    MVMenuBuilder builder(QStringLiteral("No Such Menu"));
    EXPECT_TRUE(builder.readError());
    // The builder is given a bare name; the error must mention the file name made from it by
    // adding ".plist".
    EXPECT_TRUE(builder.readError().localizedDescription().contains("No Such Menu.plist"));
    const auto root = builder.build();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->main(), nullptr);
    EXPECT_EQ(root->helper(), nullptr);
}

// Builds from a description held in memory, so the parsing rules are tested apart from any file:
// separators, bound and unbound commands, and named images.
TEST(MVMenuBuilderTest, ItemsAreBuiltAsTheDescriptionSaysAndUnboundCommandsAreDisabled) {
    // The icons are written as files here because the description only names them, without
    // extension: "menuLayers" has to be found as menuLayers.png in this folder.
    const QDir images(testsupport::makeTemporaryDirectory());
    QImage red(4, 4, QImage::Format_ARGB32);
    // Half-transparent red makes both image rules visible: the colour shows whether the icon was
    // repainted, and the alpha of 128 shows whether its transparency survived.
    red.fill(QColor(255, 0, 0, 128));
    ASSERT_TRUE(red.save(images.filePath("menuLayers.png")));
    ASSERT_TRUE(red.save(images.filePath("menuBrush.png")));
    // The separator flag wins over everything else in an entry. This title and image name must
    // leave no trace, which the checks on items[1] confirm.
    const QVariantMap separatorWithTitle{{"Separator", true}, {"Title", "Ignored"}, {"Image Name", "menuLayers"}};
    // The checks below go by position. In the main menu File is 0, Panels 1, Brush 2 and Missing
    // 3; inside File, Open... is 0, the separator 1, Quit 2, Forum 3 and Save 4. There is no
    // helper entry, so helper() must be null.
    MVMenuBuilder builder(QVariantMap{
        {"Main Menu",
         menu({QVariantMap{{"Title", "File"},
                           {"Submenu", menu({titled("Open..."), separatorWithTitle, titled("Quit"), titled("Forum"),
                                             QVariantMap{{"Title", "Save"}, {"Separator", false}}})}},
               QVariantMap{{"Title", "Panels"}, {"Image Name", "menuLayers"}},
               QVariantMap{{"Title", "Brush"}, {"Image Name", "menuBrush"}},
               QVariantMap{{"Title", "Missing"}, {"Image Name", "menuMissing"}}})}});
    // The image folder and the window command are both given before build(), so the tree it
    // returns already carries them.
    builder.setImageFolder(images.absolutePath());
    int quits = 0;
    builder.setWindowCommand("Quit", [&quits] { ++quits; }, true);
    const auto root = builder.build();
    ASSERT_TRUE(root->main());
    EXPECT_EQ(root->helper(), nullptr);

    const auto file = std::dynamic_pointer_cast<MVSubmenuItem>(root->main()->items()[0]);
    ASSERT_TRUE(file);
    const auto& items = file->submenu()->items();
    // The separator counts as an item, so five entries give five items. The check is fatal because
    // indexes up to 4 are used below.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[1]->isSeparator());
    // The title must be null, which is stricter than empty: a QString holding "" would fail here.
    EXPECT_TRUE(items[1]->title().isNull());
    EXPECT_TRUE(items[1]->accessibilityIdentifier().isEmpty());
    // The value of "Separator" decides, not the presence of the key: Save carries it as false and
    // stays an ordinary item.
    EXPECT_FALSE(items[4]->isSeparator());

    // The window's command is bound and usable without a document; commands
    // nobody bound are disabled, and so is Save without a document.
    items[2]->execute();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(items[2]->isEnabled());
    for (const unsigned index : {0u, 3u, 4u}) EXPECT_FALSE(items[index]->isEnabled()) << index;
    EXPECT_TRUE(items[4]->action());  // Save is the builder's own
    // Nobody bound Forum, so it has no action at all, while Save has one and is merely disabled.
    EXPECT_FALSE(items[3]->action());

    // The named images: menuLayers keeps its colours, any other is white 0.8 through its alpha.
    const auto pixel = [&](unsigned index) {
        // Draws the icon at the size of its source, 4 by 4, and samples one pixel. The fill is
        // uniform, so one pixel stands for the whole image.
        return root->main()->items()[index]->image().pixmap(4, 4).toImage().pixelColor(1, 1);
    };
    EXPECT_EQ(pixel(1), QColor(255, 0, 0, 128));
    // The tolerance of 0.01 is about 2.5 steps of 255, which leaves room for rounding in
    // half-transparent pixels. The source alpha, 128/255 or about 0.502, also lies within it of
    // 0.5.
    EXPECT_NEAR(pixel(2).redF(), 0.8, 0.01);
    EXPECT_NEAR(pixel(2).greenF(), 0.8, 0.01);
    EXPECT_NEAR(pixel(2).alphaF(), 0.5, 0.01);
    EXPECT_EQ(root->main()->items()[1]->accessibilityIdentifier(), "menuLayers");
    // An image that cannot be found leaves the icon null but does not drop the item, and the
    // accessibility identifier still comes from the image name.
    EXPECT_TRUE(root->main()->items()[3]->image().isNull());
    EXPECT_EQ(root->main()->items()[3]->accessibilityIdentifier(), "menuMissing");
}

// Every title the bindings of the menus look up, with the parent title where
// the lookup names one.
struct Lookup {
    // Borrowed pointers: a Lookup owns no text, so whatever it points at must outlive it. Literals
    // do; titles made at run time need an owner elsewhere.
    const char* title;
    // Null means that the title is looked up on its own, anywhere in the tree.
    const char* parent = nullptr;
};

// Collects three groups: titles looked up alone, titles that repeat under several parents (each
// combined with each parent), and single pairs of title and parent.
std::vector<Lookup> boundTitles() {
    std::vector<Lookup> titles;
    // A title listed here must occur just once in the whole main menu, "New" excepted. One that
    // occurs under several parents belongs in the groups below, together with its parent.
    for (const char* title :
         {"New", "New Empty...", "New Empty In Current Size", "New From Photos...", "New From Clipboard",
          "New From File...", "Save", "Close", "Rename...", "Export...", "Quick Export", "To Photos (PNG)",
          "To Photos (JPEG)", "To Clipboard", "Add Pattern", "Add Grayscale Pattern", "Add Brush Stamp", "Add Brush",
          "Information", "Play Video", "Export Video", "Print...", "About", "Get Started", "FAQ", "Preferences",
          "Undo", "Redo",
          // Edit
          "Cut", "Copy Merged", "Copy Without Trim", "Copy Merged Without Trim", "Clear", "Transform...",
          "Color Fill...", "Pattern Fill...", "Fill With White", "Fill With Black", "Fill With 50% Gray", "Inpaint",
          // Image
          "Resize Image...", "Resize Canvas...", "Transparent Pixels", "Top Left Pixel Color",
          "Bottom Right Pixel Color",
          // Select
          "All", "Deselect", "Reselect", "Transform Selection...", "Expand...", "Contract...", "Smooth...",
          "Border...", "Blur...", "Hard Edges",
          // Layers
          "Add Empty Layer", "Add Layer From Photos...", "Add Layer From Clipboard", "Add Layer From File...",
          "Add Group", "Duplicate", "Delete", "Duplicate as New Document", "Crop To Image Bounds", "Rasterize",
          "Reset Transform", "Group", "Ungroup", "Show", "Hide", "Enable Effects", "Disable Effects",
          "Copy Effects", "Paste Effects", "Clear Effects", "Rasterize Effects", "Lock Transparency",
          "Lock Position", "Disable Mask/Clipping Mask", "Enable Mask", "Enable Clipping Mask", "Merge Down",
          "Merge Group", "Merge Selected", "Merge Visible", "Merge All", "Flatten Image",
          // View
          "Show Helpers", "Show Guides", "Show Grid", "Show Pixel Grid", "Snap", "Snap To Guidelines",
          "Snap To Grid", "Snap To Image Bounds", "Snap To Image Center", "Snap To Layer Bounds",
          "Snap To Layer Center", "Show Rulers", "Show Right Toolbar", "Fullscreen", "Zoom To Fit", "100%",
          "Print Size", "Reset Rotation", "Reset Tool", "Grid Settings...", "Marching Ants", "Quick Mask", "None",
          // Adjustments and filters
          "Edit Adjustment Layer...", "Apply Last Filter", "Elastify...", "Blur", "Gaussian Blur...", "Box Blur...",
          "Zoom Blur...", "Radial Blur...", "Motion Blur...", "Pixelize...", "Surface Blur...", "Sharpen...",
          "Unsharp Mask...", "Sharpen", "High Pass...", "Edge Detect", "Edge Detect...", "Twirl...", "Pinch...",
          "Circle Waves...", "Polar Coordinates...", "Offset...", "Add Noise...", "Diffuse...", "Emboss...",
          "Bumpmap...", "Stripes...", "Checkerboard...", "Vignette...", "Pattern..."})
        titles.push_back({title});
    // Three parents times five commands gives 15 lookups. The degree sign is not ASCII, which is
    // why the test converts titles with QString::fromUtf8.
    for (const char* parent : {"Flip/Rotate", "Flip/Rotate Image", "Flip/Rotate Selection"})
        for (const char* title : {"Rotate 90° Right", "Rotate 90° Left", "Rotate 180°", "Flip Horizontal", "Flip Vertical"})
            titles.push_back({title, parent});
    // These add "New" again, this time with a parent, so it is checked both alone and under each
    // of the two alpha menus.
    for (const char* parent : {"Alpha To Selection", "Merged Alpha To Selection"})
        for (const char* title : {"New", "Add", "Subtract", "Intersect"}) titles.push_back({title, parent});
    // Some titles appear here twice with different parents: "Reveal All" under Image and under Add
    // Mask, "Crop To Selection" under Image and under Crop.
    for (const Lookup lookup : {Lookup{"Copy", "Edit"}, Lookup{"Paste", "Edit"}, Lookup{"Reveal All", "Image"},
                                Lookup{"Crop To Selection", "Image"}, Lookup{"Invert", "Select"},
                                Lookup{"Reveal All", "Add Mask"}, Lookup{"Hide All", "Add Mask"},
                                Lookup{"Reveal Selection", "Add Mask"}, Lookup{"Hide Selection", "Add Mask"},
                                Lookup{"Copy Layers", "Layer"}, Lookup{"Paste Layers", "Layer"},
                                Lookup{"Crop To Selection", "Crop"}, Lookup{"Color To Transparency", "Adjust"}})
        titles.push_back(lookup);
    return titles;
}

// The items of the tree below `items` titled so (whose parent item is titled `parent`, when given).
int count(const MVMenu::Items& items, const QString& title, const char* parent, const QString& holder = {}) {
    // `holder` is the title of the item whose submenu is being scanned. It is empty on the first
    // call, so top-level items do not count for a named parent.
    int found = 0;
    for (const auto& item : items) {
        // A submenu item is both searched and then tested itself, so a title is counted even when
        // it belongs to an item that opens a submenu.
        if (const auto submenuItem = std::dynamic_pointer_cast<MVSubmenuItem>(item))
            found += count(submenuItem->submenu()->items(), title, parent, item->title());
        // Only the direct parent is compared; a matching title further up does not count.
        if (item->title() == title && (!parent || holder == QLatin1String(parent))) ++found;
    }
    return found;
}

// Each title goes through two checks. itemForName proves that the lookup succeeds, but it returns
// a single item and would hide a duplicate, so count() then walks the tree to prove there is only
// one.
TEST(MVMenuBuilderTest, TheProgramsDescriptionHoldsEveryBoundTitleOnceWhereItsLookupFindsIt) {
    MVMenuBuilder builder(QStringLiteral("Menu-ipad"));
    ASSERT_FALSE(builder.readError()) << builder.readError().localizedDescription().toStdString();
    const auto root = builder.build();
    ASSERT_TRUE(root->main());
    std::vector<Lookup> titles = boundTitles();
    // Used in two forms: "Levels" is expected as "Add Levels" under "Adjustment Layer", and as
    // plain "Levels" under one of the two adjust menus.
    const QStringList adjustments{"Brightness/Contrast", "Levels", "Curves", "Exposure/Gamma", "Shadows/Highlights",
                                  "Vibrance", "Hue/Saturation", "Color Balance", "Temperature/Tint", "Black and White",
                                  "Invert", "Posterize", "Threshold", "Auto Contrast", "Auto Levels",
                                  "Auto Lightness", "Auto Saturation"};
    // Owns the bytes that the added lookups point at, so it has to live as long as `titles` is
    // used. It is filled completely before the first constData() is taken, so no pointer depends
    // on the vector growing.
    std::vector<QByteArray> generated;
    for (const QString& adjustment : adjustments) generated.push_back(("Add " + adjustment).toUtf8());
    for (const QByteArray& title : generated) titles.push_back({title.constData(), "Adjustment Layer"});
    for (const Lookup& lookup : titles) {
        const QString title = QString::fromUtf8(lookup.title);
        SCOPED_TRACE((title + " in " + (lookup.parent ? lookup.parent : "anywhere")).toStdString());
        const auto found = lookup.parent ? root->main()->itemForName(title, lookup.parent) : root->main()->itemForName(title);
        ASSERT_TRUE(found);
        if (lookup.parent) {
            EXPECT_EQ(count(root->main()->items(), title, lookup.parent), 1);
        } else if (title != "New") {  // "New" also names the alpha commands, under their own parents
            EXPECT_EQ(count(root->main()->items(), title, nullptr), 1);
        }
        // Only the items that open their own submenu are submenu items.
        const bool opens = title == "New" && !lookup.parent ? true : title == "Quick Export";
        // The condition reads as: "New" without a parent opens a submenu, and otherwise only
        // "Quick Export" does. "New" under "Alpha To Selection" therefore has to be a plain item.
        EXPECT_EQ(std::dynamic_pointer_cast<MVSubmenuItem>(found) != nullptr, opens);
    }
    // The quick adjustments are under "Adjust", else under "Auto Adjust".
    for (const QString& adjustment : adjustments)
        EXPECT_TRUE(root->main()->itemForName(adjustment, "Adjust") || root->main()->itemForName(adjustment, "Auto Adjust"))
            << adjustment.toStdString();
    // The helper menu's items are icons of their own.
    ASSERT_TRUE(root->helper());
    EXPECT_EQ(root->helper()->items().size(), 3u);
}

// Each level of the built menus matches the description's items one for one:
// a separator exactly where the description has one, otherwise its title.
void expectSameLevels(const MVMenu& built, const QVariantList& described, const QString& path) {
    // Guards the indexing below. A fatal check leaves only this call, so after a mismatch in one
    // submenu the caller still compares the levels beside it.
    ASSERT_EQ(built.items().size(), static_cast<std::size_t>(described.size())) << path.toStdString();
    for (int index = 0; index < described.size(); ++index) {
        const QVariantMap entry = described[index].toMap();
        const auto& item = built.items()[static_cast<std::size_t>(index)];
        // Names the place in failure messages: the third entry of the File menu reads
        // "Main/File/2".
        const QString at = QStringLiteral("%1/%2").arg(path).arg(index);
        EXPECT_EQ(item->isSeparator(), entry.value("Separator").toBool()) << at.toStdString();
        // A separator's title is not compared, since the builder drops whatever the description
        // gives it.
        if (item->isSeparator()) continue;
        EXPECT_EQ(item->title(), entry.value("Title").toString()) << at.toStdString();
        const auto submenuItem = std::dynamic_pointer_cast<MVSubmenuItem>(item);
        // The presence of the "Submenu" key alone decides whether a submenu item is expected.
        EXPECT_EQ(submenuItem != nullptr, entry.contains("Submenu")) << at.toStdString();
        if (submenuItem)
            expectSameLevels(*submenuItem->submenu(), entry["Submenu"].toMap()["Items"].toList(), path + "/" + item->title());
    }
}

// Reads the same description twice, once raw through the reader as the expectation and once
// through the builder, then walks both trees together.
TEST(MVMenuBuilderTest, TheBuiltMenusHaveTheSeparatorsAndTitlesOfTheDescription) {
    Error error;
    // The leading ":/" is a Qt resource path, so the description comes from the resources linked
    // into the program and not from the disk.
    const std::optional<QVariantMap> described =
        MVPropertyListReader::dictionaryWithContentsOfFile(":/menus/Menu-ipad.plist", &error);
    ASSERT_TRUE(described) << error.localizedDescription().toStdString();
    MVMenuBuilder builder(QStringLiteral("Menu-ipad"));
    const auto root = builder.build();
    expectSameLevels(*root->main(), (*described)["Main Menu"].toMap()["Items"].toList(), "Main");
    expectSameLevels(*root->helper(), (*described)["Helper Menu"].toMap()["Items"].toList(), "Helper");
}

// Adds nothing to the fixture but a suite name; the test needs its controller_ to ask for the
// active document.
class MVMenuBuilderBindingTest : public documentfixtures::ControllerTest {};

TEST_F(MVMenuBuilderBindingTest, TheNewItemsAskTheMainViewControllerForTheirDialogsWithoutADocument) {
    QWidget view;
    // The builder is never handed this object, so the commands have to reach it by themselves, and
    // it must be alive when they run.
    MVAppController app(&view);
    std::vector<QString> asked;
    // Both dialogs are replaced by recorders that append to `asked`, so nothing opens and the
    // order of requests can be compared.
    app.setImportDocumentPicker([&asked](unsigned mode) { asked.push_back(QStringLiteral("picker %1").arg(mode)); });
    app.setNewImagePresenter([&asked](const QUrl&, QWidget*) { asked.push_back(QStringLiteral("new image")); });
    MVMenuBuilder builder(QStringLiteral("Menu-ipad"));
    const auto root = builder.build();
    // The precondition of the whole test: with a document open, enabled items would prove nothing.
    ASSERT_EQ(controller_->activeMVDocument(), nullptr);
    for (const QString title : {"New", "New Empty...", "New From File..."}) {
        const auto item = root->main()->itemForName(title);
        ASSERT_TRUE(item) << title.toStdString();
        EXPECT_TRUE(item->isEnabled()) << title.toStdString();
    }
    root->main()->itemForName("New Empty...")->execute();
    root->main()->itemForName("New From File...")->execute();
    // The exact list shows that each executed item asked once, in order, and that the picker got
    // mode 0. "New" is only checked for being enabled and is not run.
    EXPECT_EQ(asked, (std::vector<QString>{"new image", "picker 0"}));
}

}  // namespace
