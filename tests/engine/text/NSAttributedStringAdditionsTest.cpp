/*
 * Checks how styled strings are written to JSON and read back, how attributes are queried over a
 * range, and how one attribute is changed over part of a string. A typical test builds its string
 * by repeated calls to with, sends it through jsonDict and attributedStringWithJSONDict, and
 * compares values position by position with valueAt. Editing functions return a new string and
 * leave their argument as it was. Positions and lengths are UTF-16 units throughout, so an emoji
 * takes two. The shared font manager must be in place for the whole suite, because the installed
 * fonts decide which names count as missing.
 */
#include "engine/text/NSAttributedStringAdditions.h"

#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using Attribute = KivTextAttribute;

class NSAttributedStringAdditionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        KivFontManager::setSharedInstance(std::make_shared<KivFontManager>(
            KivFontManager::Sources{true, testsupport::makeTemporaryDirectory(), QString()}));
    }
    // Clears the shared manager so that suites running later start without these fonts.
    static void TearDownTestSuite() { KivFontManager::setSharedInstance(nullptr); }

    // Takes the attribute before the value, the reverse of stringWithValue. The result has to be
    // assigned back, since the string passed in is not changed.
    static AttributedString with(AttributedString string, int attribute, const QVariant& value, int start,
                                 int length) {
        return stringWithValue(string, value, attribute, start, length);
    }
    // Malformed JSON gives an empty object rather than an error, so a mistyped literal looks the
    // same as an empty document.
    static QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }
    // A range of one unit yields at most one value. An invalid QVariant therefore means either
    // that the attribute is not set at this position or that the position lies outside the text.
    static QVariant valueAt(const AttributedString& string, int position, int attribute) {
        const QVariantList values = attributesInRange(string, position, 1, attribute);
        return values.isEmpty() ? QVariant() : values.first();
    }
};

TEST_F(NSAttributedStringAdditionsTest, EveryKeptAttributeSurvivesTheJSONForm) {
    // "A", "e" with a combining acute, a space, an emoji (two code units), "z".
    AttributedString string{QString::fromUtf8("Ae\u0301 \U0001F600z"), {}};
    // The units are A 0, e 1, accent 2, space 3, emoji 4 and 5, z 6. The two fonts cover 0 to 2
    // and 3 to 6, and the attributes below start and end at different places, so the writer has to
    // cut the text into many short runs.
    string = with(string, Attribute::Font, Attribute::font("DejaVuSans-Bold", 13.5f), 0, 3);
    string = with(string, Attribute::Font, Attribute::font("DejaVuSerif", 0.1f), 3, 4);
    string = with(string, Attribute::ForegroundColor, QColor::fromRgbF(1.0f, 0.5f, 0.25f), 1, 2);
    string = with(string, Attribute::UnderlineStyle, 9, 4, 2);
    string = with(string, Attribute::StrikethroughStyle, 0x201, 0, 1);
    string = with(string, Attribute::ParagraphStyle, Attribute::paragraphStyle(1, 1.5f), 0, 7);
    string = with(string, Attribute::Superscript, -1, 6, 1);
    string = with(string, Attribute::Kern, 3, 2, 3);

    const QJsonObject json = jsonDict(string);
    const AttributedString read = attributedStringWithJSONDict(json);
    EXPECT_EQ(read.string, string.string);
    // Writing the string that was read must give the same JSON again, so repeated saving cannot
    // make the values drift.
    EXPECT_EQ(jsonDict(read), json);
    // Comparing by position keeps the test independent of how the reader divides or merges its
    // ranges.
    for (int attribute : morvessanAttributes()) {
        for (int position = 0; position < string.string.size(); ++position) {
            EXPECT_EQ(valueAt(read, position, attribute), valueAt(string, position, attribute))
                << "attribute " << attribute << " at " << position;
        }
    }
    // The emoji's run starts on its first code unit and covers both.
    const QJsonArray runs = json.value("attributes").toArray();
    // The first run has the bold font, whose 13.5 is exact in binary and can be compared directly.
    EXPECT_EQ(runs.first().toObject().value("attributes").toObject().value("font").toObject().value("size"), 13.5);
    // 0.1 has no exact binary form, yet the float that comes back through JSON's doubles must be
    // the very same one.
    EXPECT_EQ(Attribute::fontSize(valueAt(read, 3, Attribute::Font)), 0.1f);
    // The superscript starts at 6, so "z" gets a run of its own even though its font began at 3.
    EXPECT_EQ(runs.last().toObject().value("range").toArray(), QJsonArray({6, 1}));
}

TEST_F(NSAttributedStringAdditionsTest, WritesIntegersTruncatedAndColoursWithoutAlpha) {
    AttributedString string{"kerning", {}};
    // Truncation goes towards zero: 1.7 becomes 1 and -1.9 becomes -1. Rounding would give 2 and
    // -2.
    string = with(string, Attribute::Kern, 1.7, 0, 7);
    string = with(string, Attribute::Superscript, -1.9, 0, 7);
    QColor translucent = QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.5f);
    string = with(string, Attribute::ForegroundColor, translucent, 0, 7);
    string = with(string, Attribute::ParagraphStyle, Attribute::defaultParagraphStyle(), 0, 7);
    // The four attributes all cover the whole word, so there is a single run and looking at the
    // first is enough.
    const QJsonObject attributes =
        jsonDict(string).value("attributes").toArray().first().toObject().value("attributes").toObject();
    EXPECT_EQ(attributes.value("kerning"), 1);
    EXPECT_EQ(attributes.value("superscript"), -1);
    EXPECT_EQ(attributes.value("color").toArray(), QJsonArray({0.0, 1.0, 0.0}));
    EXPECT_EQ(attributes.value("paragraph").toObject().value("alignment"), 1);  // natural is written as left
    // What the stored form leaves out does not come back: the half-transparent green is read as
    // opaque, and natural alignment returns as left. The stored alignment is one higher than the
    // one in memory, so the 1 above is read as 0.
    const AttributedString read = attributedStringWithJSONDict(jsonDict(string));
    EXPECT_EQ(valueAt(read, 0, Attribute::ForegroundColor).value<QColor>().alphaF(), 1.0f);
    EXPECT_EQ(Attribute::alignment(valueAt(read, 0, Attribute::ParagraphStyle)), 0);
}

TEST_F(NSAttributedStringAdditionsTest, AMissingFontKeepsItsNameAndIsListedOnce) {
    const QJsonObject json = parse(R"({"string": "ab cd", "attributes": [
        {"range": [0, 2], "attributes": {"font": {"name": "NoSuchFont-Regular", "size": 30}}},
        {"range": [2, 1], "attributes": {"font": {"name": "DejaVuSans", "size": 12}}},
        {"range": [3, 2], "attributes": {"font": {"name": "NoSuchFont-Regular", "size": 8}}}]})");
    // Two runs use the font but the list names it once, while fontsNamesInRange below gives one
    // entry per run, repeats included.
    EXPECT_EQ(missingFontsInJSONDict(json), QStringList({"NoSuchFont-Regular"}));
    const AttributedString read = attributedStringWithJSONDict(json);
    EXPECT_EQ(fontsNamesInRange(read, 0, 5), QVariantList({"NoSuchFont-Regular", "DejaVuSans", "NoSuchFont-Regular"}));
    // The size of a missing font is kept as well, separately for each run: 30 at the start, 8
    // here.
    EXPECT_EQ(Attribute::fontSize(valueAt(read, 4, Attribute::Font)), 8.0f);
    EXPECT_TRUE(missingFontsInJSONDict(parse(R"({"string": "x"})")).isEmpty());
    // Written back under its own name, it is missing again on the next reading.
    EXPECT_EQ(missingFontsInJSONDict(jsonDict(read)), QStringList({"NoSuchFont-Regular"}));
    // The default font name is an installed alias, never itself missing.
    EXPECT_TRUE(missingFontsInJSONDict(parse(R"({"string": "x", "attributes": [
        {"range": [0, 1], "attributes": {"font": {"name": "HelveticaNeue", "size": 9}}}]})")).isEmpty());
}

TEST_F(NSAttributedStringAdditionsTest, EmptyTextAndUnkeptAttributesWriteNoRuns) {
    // Empty text still writes both keys, with an empty array for the runs.
    EXPECT_EQ(jsonDict(AttributedString{}), parse(R"({"string": "", "attributes": []})"));
    // Neither the link nor OriginalFont has a place in the stored form. Ranges holding nothing
    // else leave no run behind, not even one with empty attributes.
    AttributedString linked = with(AttributedString{"link", {}}, QTextFormat::AnchorHref, "https://example.org", 0, 4);
    linked = with(linked, Attribute::OriginalFont, "x", 0, 2);
    EXPECT_TRUE(jsonDict(linked).value("attributes").toArray().isEmpty());
    EXPECT_TRUE(stringWithRemovedNotUsedAttributes(linked).attributes.isEmpty());
    // Values of the wrong type, a number for the text and another for the runs, are read as an
    // empty string instead of failing.
    EXPECT_TRUE(attributedStringWithJSONDict(parse(R"({"string": 7, "attributes": 3})")).string.isEmpty());
}

// Broken positions and broken values are treated differently. A negative start, an enormous one or
// a range with a missing length drops the whole run. Inside a usable run, numbers out of range are
// clamped where a limit applies (kerning 1e12 to 1000, superscript -1e9 to -16, font size 1e30 to
// 2000), while a wrong type or an unknown underline value drops that attribute alone.
TEST_F(NSAttributedStringAdditionsTest, RepairsOrDropsHostileStoredRuns) {
    // `runs` is the JSON of the attributes array alone; the loop below wraps the text around it. A
    // range that cuts the emoji grows to cover both halves, so [2, 1] acts on 1 and 2, and [0, 2]
    // reaches position 2 as well.
    struct Case {
        const char* runs;
        int attribute;
        int position;
        // An invalid QVariant says that nothing may be set at this position. A font with a missing
        // or blank name is expected to fall back to HelveticaNeue and keep its size. In the last
        // case the four units of text allow 4 * 4 = 16 covered units: the fourth run ends exactly
        // there and is kept, the fifth is dropped, and the value read is 4.
        QVariant expected;
    };
    // The text: "a", an emoji (positions 1 and 2), "b".
    const Case cases[] = {
        {R"([{"range": [2, 1], "attributes": {"kerning": 2}}])", Attribute::Kern, 1, 2},  // widened to the pair
        {R"([{"range": [0, 2], "attributes": {"kerning": 2}}])", Attribute::Kern, 2, 2},
        {R"([{"range": [3, 99], "attributes": {"kerning": 2}}])", Attribute::Kern, 3, 2},  // clipped to the text
        {R"([{"range": [-1, 4], "attributes": {"kerning": 2}}])", Attribute::Kern, 0, QVariant()},
        {R"([{"range": [1e300, 4], "attributes": {"kerning": 2}}])", Attribute::Kern, 3, QVariant()},
        {R"([{"range": [0], "attributes": {"kerning": 2}}])", Attribute::Kern, 0, QVariant()},
        {R"([{"range": [0, 4], "attributes": {"kerning": 1e12}}])", Attribute::Kern, 0, 1000},
        {R"([{"range": [0, 4], "attributes": {"superscript": -1e9}}])", Attribute::Superscript, 0, -16},
        {R"([{"range": [0, 4], "attributes": {"underline": 12345}}])", Attribute::UnderlineStyle, 0, QVariant()},
        {R"([{"range": [0, 4], "attributes": {"strikethrough": "1"}}])", Attribute::StrikethroughStyle, 0, QVariant()},
        {R"([{"range": [0, 4], "attributes": {"color": [1, 0]}}])", Attribute::ForegroundColor, 0, QVariant()},
        {R"([{"range": [0, 4], "attributes": {"color": [7, -1, 0.5]}}])", Attribute::ForegroundColor, 0,
         QColor::fromRgbF(1.0f, 0.0f, 0.5f)},
        {R"([{"range": [0, 4], "attributes": {"font": {"name": "DejaVuSans", "size": 1e30}}}])", Attribute::Font, 0,
         Attribute::font("DejaVuSans", 2000.0f)},
        {R"([{"range": [0, 4], "attributes": {"font": {"size": 9}}}])", Attribute::Font, 0,
         Attribute::font("HelveticaNeue", 9.0f)},
        {R"([{"range": [0, 4], "attributes": {"font": {"name": " ", "size": 9}}}])", Attribute::Font, 0,
         Attribute::font("HelveticaNeue", 9.0f)},
        {R"([{"range": [0, 4], "attributes": {"paragraph": {}}}])", Attribute::ParagraphStyle, 0,
         Attribute::paragraphStyle(0, 0.0f)},
        {R"([{"range": [0, 4], "attributes": {"paragraph": {"alignment": 3, "lineHeight": 1e9}}}])",
         Attribute::ParagraphStyle, 0, Attribute::paragraphStyle(2, 100.0f)},
        {R"([7, {"range": [0, 4], "attributes": {"mystery": 1, "kerning": 4}}])", Attribute::Kern, 0, 4},
        // Runs covering the text over and over: those past four times its length are dropped.
        {R"([{"range": [0, 4], "attributes": {"kerning": 1}}, {"range": [0, 4], "attributes": {"kerning": 2}},
            {"range": [0, 4], "attributes": {"kerning": 3}}, {"range": [0, 4], "attributes": {"kerning": 4}},
            {"range": [0, 4], "attributes": {"kerning": 5}}])", Attribute::Kern, 0, 4},
    };
    for (const Case& c : cases) {
        // The emoji is written as two JSON escapes, joined in from outside the raw strings, so the
        // parser turns them into positions 1 and 2.
        const QByteArray json = QByteArray(R"({"string": "a)") + "\\ud83d\\ude00" + R"(b", "attributes": )" + c.runs + "}";
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        // Without this guard a typing error in a case would parse to an empty object, and the
        // cases that expect no value would pass for the wrong reason.
        ASSERT_FALSE(object.isEmpty()) << c.runs;
        const AttributedString read = attributedStringWithJSONDict(object);
        EXPECT_EQ(valueAt(read, c.position, c.attribute), c.expected) << c.runs;
    }
}

TEST_F(NSAttributedStringAdditionsTest, QueriesClipTheirRangeToTheText) {
    AttributedString string{"abcdef", {}};
    string = with(string, Attribute::Kern, 1, 0, 2);
    string = with(string, Attribute::Kern, 2, 4, 2);
    // Starting at 1 the query meets the value 1, then a gap at 2 and 3, then the value 2. The gap
    // is reported as an invalid QVariant, and the length of 100 is cut at the end of the text.
    EXPECT_EQ(attributesInRange(string, 1, 100, Attribute::Kern), QVariantList({1, QVariant(), 2}));
    // A start equal to the text's length is already outside, so the result is empty rather than
    // one invalid value.
    EXPECT_TRUE(attributesInRange(string, 6, 3, Attribute::Kern).isEmpty());
    EXPECT_TRUE(attributesInRange(string, 40, 3, Attribute::Kern).isEmpty());
}

TEST_F(NSAttributedStringAdditionsTest, ChangesOneAttributeOverARange) {
    AttributedString string{"abcdef", {}};
    string = with(string, Attribute::Font, Attribute::font("DejaVuSans", 10.0f), 0, 3);
    string = with(string, Attribute::Font, Attribute::font("DejaVuSerif", 20.0f), 3, 3);
    string = with(string, Attribute::Kern, 5, 0, 2);
    string = with(string, Attribute::OriginalFont, "fallback", 0, 6);

    // Replaces positions 1 to 4, which leaves the old 5 at position 0 and nothing at 5.
    const AttributedString kerned = stringWithKerning(string, 7, 1, 4);
    EXPECT_EQ(attributesInRange(kerned, 0, 6, Attribute::Kern), QVariantList({5, 7, QVariant()}));
    EXPECT_TRUE(attributesInRange(kerned, 0, 6, Attribute::OriginalFont).contains(QVariant()));
    // The edit also removes OriginalFont, and from the whole string, not just the edited range:
    // one invalid value now covers all six positions.
    EXPECT_EQ(attributesInRange(kerned, 0, 6, Attribute::OriginalFont), QVariantList({QVariant()}));

    // The range covers 2 and 3, on both sides of the font boundary. Only the family of the given
    // font is used: position 2 stays at 10 points and position 3 at 20, and the 99 is ignored.
    const AttributedString renamed = stringWithFontKeepingFontSize(string, Attribute::font("DejaVuSansMono", 99.0f), 2, 2);
    EXPECT_EQ(fontsInRange(renamed, 0, 6),
              QVariantList({Attribute::font("DejaVuSans", 10.0f), Attribute::font("DejaVuSansMono", 10.0f),
                            Attribute::font("DejaVuSansMono", 20.0f), Attribute::font("DejaVuSerif", 20.0f)}));
    EXPECT_EQ(fontsInRange(stringWithFontSize(string, 14.0f, 0, 6), 0, 6),
              QVariantList({Attribute::font("DejaVuSans", 14.0f), Attribute::font("DejaVuSerif", 14.0f)}));
    // Scaling multiplies the existing sizes, 10 * 1.5 = 15 and 20 * 1.5 = 30, whereas
    // stringWithFontSize above replaces them.
    EXPECT_EQ(fontsInRange(stringWithScale(string, 1.5f), 0, 6),
              QVariantList({Attribute::font("DejaVuSans", 15.0f), Attribute::font("DejaVuSerif", 30.0f)}));

    // The ranges overlap at position 2, which must end up with both the alignment and the line
    // height. From 3 on there was no paragraph style before, so the line height is added to
    // alignment 4.
    const AttributedString aligned = stringWithLineHeight(stringWithTextAlignment(string, 2, 0, 3), 1.25f, 2, 4);
    EXPECT_EQ(attributesInRange(aligned, 0, 6, Attribute::ParagraphStyle),
              QVariantList({Attribute::paragraphStyle(2, 0.0f), Attribute::paragraphStyle(2, 1.25f),
                            Attribute::paragraphStyle(4, 1.25f)}));
    // All the edits above started from `string`, so it must still hold its first text and kerning.
    EXPECT_EQ(string.string, "abcdef");
    EXPECT_EQ(attributesInRange(string, 0, 6, Attribute::Kern), QVariantList({5, QVariant()}));
}

}  // namespace
