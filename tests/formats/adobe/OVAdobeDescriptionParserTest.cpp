/*
 * Checks the descriptor parser on whole, damaged and cut data, then the key mapper and the colour
 * book lookup that go with it. Most tests go through parse(), which builds a parser over the
 * bytes, installs the mappers if asked, and returns the dictionary. The same desc-items case is
 * read with and without mappers, so the two tests together show what mapping changes. The damage
 * tests share one rule: what was read whole stays, and an unfinished item is left out.
 */
#include "formats/adobe/OVAdobeDescriptionParser.h"
#include "formats/adobe/OVColorBookAdapter.h"
#include "tests/formats/adobe/AdobeTestFiles.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Parses the bytes, with the program's key and blend mode tables if `mapped` is true. The parser
// is kept in a static so that a test can ask it about stopped() afterwards. The pointer given
// through `keep` is valid only until the next call, which destroys that parser.
QVariantMap parse(const QByteArray& bytes, bool mapped, OVAdobeDescriptionParser** keep = nullptr) {
    static std::unique_ptr<OVAdobeDescriptionParser> last;
    last = std::make_unique<OVAdobeDescriptionParser>(bytes);
    if (mapped) {
        // Mappers must be in place before serializedDescription(), which does the reading. The
        // enum mapper is registered for the type BlnM alone; enums of other types stay as text.
        last->setKeyMapper(OVAdobeDescriptorKeyMapper::descriptionKeyMapper());
        last->registerEnumMapper(OVAdobeDescriptionEnumMapper::blendingModeMapper(), QStringLiteral("BlnM"));
    }
    if (keep) *keep = last.get();
    return last->serializedDescription();
}

// The form in which a number with a unit comes out. The type is a number for a unit the parser
// knows and the text as read, such as #Foo, for one it does not.
QVariantMap unit(double value, const QVariant& type) {
    return {{QStringLiteral("Value"), value}, {QStringLiteral("UnitType"), type}};
}

TEST(OVAdobeDescriptionParser, ReadsADescriptorOfZeroItemsAsItsClassId) {
    // The class id is stored even when there are no items, so an empty descriptor can be told from
    // a failed read, which gives an empty dictionary.
    EXPECT_EQ(parse(adobetest::caseBytes(QStringLiteral("desc-empty")), false),
              (QVariantMap{{QStringLiteral("ClassId"), QStringLiteral("null")}}));
    EXPECT_EQ(parse(adobetest::caseBytes(QStringLiteral("desc-long-class")), false),
              (QVariantMap{{QStringLiteral("ClassId"), QStringLiteral("brushPreset")}}));
}

TEST(OVAdobeDescriptionParser, ReadsEveryKeptTypeWithKeysAsRead) {
    const QVariantMap d = parse(adobetest::caseBytes(QStringLiteral("desc-items")), false);
    // Keys are four characters padded with spaces, and the spaces belong to the key. The text
    // keeps its closing zero, so this value has five characters.
    EXPECT_EQ(d.value(QStringLiteral("Nm  ")).toString(), QStringLiteral("Soft") + QChar(u'\0'));
    EXPECT_EQ(d.value(QStringLiteral("Spcn")).toMap(), unit(50.0, 4U));
    EXPECT_EQ(d.value(QStringLiteral("Angl")).toMap(), unit(-3.5, QStringLiteral("#Foo")));
    // Without a mapper an enum becomes one line of text: the word enum, its type and its value.
    EXPECT_EQ(d.value(QStringLiteral("Md  ")), QStringLiteral("enum BlnM norm"));
    EXPECT_EQ(d.value(QStringLiteral("Intr")).toUInt(), 1U);
    EXPECT_EQ(d.value(QStringLiteral("Cnt ")).toInt(), -7);
    EXPECT_DOUBLE_EQ(d.value(QStringLiteral("Hrdn")).toDouble(), 0.25);
    EXPECT_EQ(d.value(QStringLiteral("Data")).toByteArray(), QByteArray("abc"));
    const QVariantList list = d.value(QStringLiteral("Lst ")).toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toInt(), 1);
    EXPECT_EQ(list[1].toString(), QStringLiteral("b"));
    // A descriptor inside a list becomes a dictionary with its own class id.
    EXPECT_EQ(list[2].toMap().value(QStringLiteral("ClassId")), QStringLiteral("Pnt "));
    EXPECT_EQ(d.value(QStringLiteral("Brsh")).toMap().value(QStringLiteral("Dmtr")).toMap(), unit(30.0, 5U));
    EXPECT_EQ(d.value(QStringLiteral("Dup ")).toInt(), 2) << "the later of two items of one name is kept";
}

TEST(OVAdobeDescriptionParser, MapsKeysAndBlendModesThroughTheProgramsTables) {
    // Same bytes as in the test before, so each expectation here has its unmapped twin there: Spcn
    // becomes Spacing, and the text enum BlnM norm becomes 1.
    const QVariantMap d = parse(adobetest::caseBytes(QStringLiteral("desc-items")), true);
    // Cut to four characters because the closing zero is still in the text.
    EXPECT_EQ(d.value(QStringLiteral("Name")).toString().left(4), QStringLiteral("Soft"));
    EXPECT_EQ(d.value(QStringLiteral("Spacing")).toMap(), unit(50.0, 4U));
    EXPECT_EQ(d.value(QStringLiteral("BlendingMode")), QStringLiteral("1"));
    EXPECT_EQ(d.value(QStringLiteral("Mode")), QStringLiteral("0")) << "a blend key the table lacks";
    EXPECT_EQ(d.value(QStringLiteral("Ornt")), QStringLiteral("enum Ornt Hrzn")) << "no mapper for that type";
    // The mapper works inside nested descriptors too, where Dmtr becomes Diameter.
    const QVariantMap tip = d.value(QStringLiteral("SampledBrush")).toMap();
    EXPECT_EQ(tip.value(QStringLiteral("Diameter")).toMap(), unit(30.0, 5U));
    EXPECT_EQ(d.value(QStringLiteral("TextureBlock")).toMap().value(QStringLiteral("Identifier")),
              QStringLiteral("id-1"));
    // A mapped key replaces the old one; the value is not stored under both.
    EXPECT_FALSE(d.contains(QStringLiteral("Brsh")));
}

TEST(OVAdobeDescriptorKeyMapper, MapsByKeyTypeAndClassId) {
    // An entry takes one of three shapes: a new name, a table from type to name, or a table from
    // type to a table from class id to name. Brsh of type Objc with class sampledBrush goes
    // through all three levels to Tip. Where a level has no match, or the entry is neither text
    // nor a table like the 12 here, the key comes back unchanged.
    const OVAdobeDescriptorKeyMapper mapper(QVariantMap{
        {QStringLiteral("Nm  "), QStringLiteral("Name")},
        {QStringLiteral("Odd "), 12},
        {QStringLiteral("Lst "), QVariantMap{{QStringLiteral("VlLs"), QStringLiteral("List")}}},
        {QStringLiteral("Brsh"),
         QVariantMap{{QStringLiteral("Objc"), QVariantMap{{QStringLiteral("sampledBrush"), QStringLiteral("Tip")}}}}}});
    struct Case {
        const char* key;
        const char* type;
        QString classId;
        const char* expected;
    };
    const Case cases[] = {{"Nm  ", "TEXT", QString(), "Name"},          {"Odd ", "long", QString(), "Odd "},
                          {"Lst ", "VlLs", QString(), "List"},          {"Lst ", "TEXT", QString(), "Lst "},
                          {"Brsh", "Objc", QStringLiteral("sampledBrush"), "Tip"},
                          {"Brsh", "Objc", QStringLiteral("computedBrush"), "Brsh"},
                          {"Brsh", "VlLs", QString(), "Brsh"},          {"None", "long", QString(), "None"}};
    for (const Case& c : cases)
        EXPECT_EQ(mapper.mapKey(QLatin1String(c.key), QLatin1String(c.type), c.classId), QLatin1String(c.expected))
            << c.key << " " << c.type;
}

TEST(OVAdobeDescriptionParser, PassesTypesItDoesNotKeepByTheirLayout) {
    const QVariantMap d = parse(adobetest::caseBytes(QStringLiteral("desc-skipped-types")), false);
    // An item that follows a skipped one reads correctly only if the parser moved on by exactly
    // the skipped item's length.
    EXPECT_EQ(d.value(QStringLiteral("Last")).toInt(), 9);
    for (const char* k : {"comp", "type", "alis", "UnFl", "GlbO", "ref "})
        EXPECT_EQ(d.value(QLatin1String(k)), QString(QLatin1String(""))) << k;
}

TEST(OVAdobeDescriptionParser, EndsAtAnUnknownTypeAndKeepsWhatCameBefore) {
    OVAdobeDescriptionParser* parser = nullptr;
    const QVariantMap d = parse(adobetest::caseBytes(QStringLiteral("desc-unknown-type")), false, &parser);
    // The length of an unknown type cannot be known, so there is no way to find the next item and
    // reading has to end there.
    EXPECT_EQ(d, (QVariantMap{{QStringLiteral("ClassId"), QStringLiteral("null")}, {QStringLiteral("Frst"), 1}}));
    // stopped() tells this early end from a normal one, since the dictionary alone looks like that
    // of a shorter descriptor.
    EXPECT_TRUE(parser->stopped());
}

TEST(OVAdobeDescriptionParser, HostileDescriptorsGiveWhatWasReadBeforeTheDamage) {
    struct Case {
        const char* name;
        QVariantMap expected;
    };
    const QVariantMap nullClass{{QStringLiteral("ClassId"), QStringLiteral("null")}};
    QVariantMap one = nullClass;
    one.insert(QStringLiteral("One "), 1);
    // A count larger than the data still yields the item that is there, while a text longer than
    // the data yields no item at all.
    const Case cases[] = {{"desc-huge-count", one}, {"desc-huge-text", nullClass}};
    for (const Case& c : cases)
        EXPECT_EQ(parse(adobetest::caseBytes(QLatin1String(c.name)), true), c.expected) << c.name;

    // Nesting past the bound stops there; the levels above are given up whole.
    OVAdobeDescriptionParser* parser = nullptr;
    // The unfinished inner descriptors are not stored in their parents, which leaves the outermost
    // class id alone.
    const QVariantMap deep = parse(adobetest::caseBytes(QStringLiteral("desc-deep")), false, &parser);
    EXPECT_TRUE(parser->stopped());
    EXPECT_EQ(deep, nullClass);
}

TEST(OVAdobeDescriptionParser, EveryTruncationKeepsOnlyItemsReadWhole) {
    const QByteArray bytes = adobetest::caseBytes(QStringLiteral("desc-items"));
    ASSERT_FALSE(bytes.isEmpty());
    const QVariantMap whole = parse(bytes, false);
    // Cuts the data at each length from 0 up to one byte short of the whole. A missing key is fine
    // at any cut; a key with a value other than the final one is not, so a list or nested
    // descriptor cut in its middle must be absent, not shortened.
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const QVariantMap part = parse(bytes.left(n), false);
        for (auto it = part.cbegin(); it != part.cend(); ++it) {
            if (it.key() == QLatin1String("Dup ")) continue;  // the first of the two may be all there is
            EXPECT_EQ(it.value(), whole.value(it.key())) << "cut at " << n << ": " << it.key().toStdString();
        }
    }
}

TEST(OVAdobeDescriptionParser, SharedStreamStandsBehindEachDescriptor) {
    const QByteArray one = adobetest::caseBytes(QStringLiteral("desc-empty"));
    const QByteArray two = adobetest::caseBytes(QStringLiteral("desc-long-class"));
    // Two descriptors back to back in one stream. The second call succeeds only if the first
    // stopped exactly at the end of its own bytes, without reading ahead.
    auto stream = OVGenericParser::streamOverData(one + two);
    OVAdobeDescriptionParser parser(stream);
    EXPECT_EQ(parser.serializedDescription().value(QStringLiteral("ClassId")), QStringLiteral("null"));
    EXPECT_EQ(parser.serializedDescription().value(QStringLiteral("ClassId")), QStringLiteral("brushPreset"));
    // At the end of the stream a further call gives an empty dictionary, without even a class id,
    // which lets a caller notice the end.
    EXPECT_TRUE(parser.serializedDescription().isEmpty());
    EXPECT_TRUE(stream->isOpen()) << "a shared stream is the caller's to close";
    stream->close();
    // A stream that is already closed gives the same empty result.
    EXPECT_TRUE(OVAdobeDescriptionParser(stream).serializedDescription().isEmpty());
}

TEST(OVColorBookAdapter, FindsColoursOfKnownBooksOnly) {
    const QDir folder(testsupport::makeTemporaryDirectory());
    // The file is closed when the lambda returns, so its content is on disk before the adapter
    // looks for it. A failed ASSERT_TRUE leaves just the lambda, not the test.
    const auto write = [&](const char* name, const char* body) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\">") + body + "</plist>");
    };
    // The lookup takes two steps: bookMap.plist turns a book key into a file name without its
    // ending, and that file turns a colour key into a descriptor. BK leads to Book.plist, where C1
    // has colorModel 2 and w 0.5.
    write("bookMap.plist",
          "<dict><key>BK</key><string>Book</string><key>Up</key><string>../Book</string></dict>");
    write("Book.plist", "<dict><key>C1</key><dict><key>colorModel</key><integer>2</integer>"
                        "<key>w</key><real>0.5</real></dict></dict>");
    OVColorBookAdapter adapter(folder.absolutePath());
    EXPECT_FALSE(adapter.colorDescriptorForColorBookKey(QStringLiteral("C1"), QString()));
    const auto colour = adapter.colorDescriptorForColorBookKey(QStringLiteral("C1"), QStringLiteral("BK"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->value(QStringLiteral("colorModel")).toInt(), 2);
    EXPECT_DOUBLE_EQ(colour->value(QStringLiteral("w")).toDouble(), 0.5);
    // No colour is returned when the colour is not in the book, when the book is not in the map,
    // or when the map's name for the book steps out of the folder.
    EXPECT_FALSE(adapter.colorDescriptorForColorBookKey(QStringLiteral("C2"), QStringLiteral("BK")));
    EXPECT_FALSE(adapter.colorDescriptorForColorBookKey(QStringLiteral("C1"), QStringLiteral("None")));
    EXPECT_FALSE(adapter.colorDescriptorForColorBookKey(QStringLiteral("C1"), QStringLiteral("Up")));
}

}  // namespace
