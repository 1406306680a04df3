/*
 * Feeds short RTF texts to KivRTFReader and compares the resulting string and, in the first test,
 * one attribute at one position. The later tests cover the code pages of escaped bytes, input that
 * must be refused, and the replacement of unknown fonts in the font table. The cases sit in tables
 * whose failure messages print the RTF, so a new case is usually one more row.
 */
#include "engine/text/KivRTFReader.h"

#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"

#include <gtest/gtest.h>

namespace {

using Attribute = KivTextAttribute;

// An attribute that is not set gives an empty QVariant, which is how the rows below state that it
// must be absent.
QVariant valueAt(const AttributedString& string, int position, int attribute) {
    const QVariantList values = attributesInRange(string, position, 1, attribute);
    return values.isEmpty() ? QVariant() : values.first();
}

TEST(KivRTFReaderTest, ReadsTextAndAttributes) {
    struct Case {
        const char* rtf;
        const char16_t* text;
        // Counts in the resulting text, not in the RTF: in "one\ntwo" position 5 is the w of the
        // second paragraph.
        int position;
        int attribute;
        QVariant expected;
    };
    // The header leaves its outer group open, and the last brace of each row closes it. The colour
    // table begins with an empty entry, so \cf1 is red and \cf2 blue, and \cf9 lies beyond the
    // table.
    const char* header = R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset0 DejaVuSans;\f1\fnil\fcharset0 DejaVuSerif-Bold;})"
                         R"({\colortbl;\red255\green0\blue0;\red0\green0\blue255;})";
    const Case cases[] = {
        {R"(\f0\fs24 Hi})", u"Hi", 0, Attribute::Font, Attribute::font("DejaVuSans", 12.0f)},
        {R"(\f1\fs27 x})", u"x", 0, Attribute::Font, Attribute::font("DejaVuSerif-Bold", 13.5f)},
        {R"(\f0 a{\f1 b}c})", u"abc", 2, Attribute::Font, Attribute::font("DejaVuSans", 12.0f)},
        {R"(\cf2 blue})", u"blue", 0, Attribute::ForegroundColor, QColor(0, 0, 255)},
        {R"(\cf9 none})", u"none", 0, Attribute::ForegroundColor, QVariant()},
        {R"(a\ul b\ulnone c})", u"abc", 1, Attribute::UnderlineStyle, 1},
        {R"(\uldb d})", u"d", 0, Attribute::UnderlineStyle, 9},
        {R"(\strike s\strike0 t})", u"st", 1, Attribute::StrikethroughStyle, QVariant()},
        {R"(\super 2\nosupersub})", u"2", 0, Attribute::Superscript, 1},
        {R"(\sub 2})", u"2", 0, Attribute::Superscript, -1},
        {R"(\expndtw40 w})", u"w", 0, Attribute::Kern, 2},
        {R"(\expnd6 w})", u"w", 0, Attribute::Kern, 1},
        {R"(\qc one\par\pard two})", u"one\ntwo", 0, Attribute::ParagraphStyle, Attribute::paragraphStyle(1, 0.0f)},
        {R"(\qc one\par\pard two})", u"one\ntwo", 5, Attribute::ParagraphStyle, Attribute::paragraphStyle(4, 0.0f)},
        {R"(caf\'e9 \u8364?\uc2\u-10179??\u-8704??})", u"café €\U0001F600", 0, Attribute::Kern, QVariant()},
        {R"(\{x\}\\\tab y\line z\~})", u"{x}\\\ty\nz\u00a0", 0, Attribute::Kern, QVariant()},
        {R"({\*\unknown skipped}{\info{\title t}}{\pict 0102}kept})", u"kept", 0, Attribute::Kern, QVariant()},
        {R"(lone \u-10179? end})", u"lone \uFFFD end", 0, Attribute::Kern, QVariant()},
        {R"(a\bin3 {}\b})", u"ab", 0, Attribute::Kern, QVariant()},
        {R"(\'4gx\'+fy\'e})", u"gx+fy", 0, Attribute::Kern, QVariant()},
        {R"(\fs-40 \fs99999999999999 big})", u"big", 0, Attribute::Font, QVariant()},
        {R"(\f0\fs99999999999999 big})", u"big", 0, Attribute::Font, Attribute::font("DejaVuSans", 2000.0f)},
    };
    for (const Case& c : cases) {
        const QString rtf = QString::fromUtf8(header) + QString::fromUtf8(c.rtf);
        const std::optional<AttributedString> read = KivRTFReader::attributedStringWithRTFString(rtf);
        ASSERT_TRUE(read) << c.rtf;
        EXPECT_EQ(read->string, QString::fromUtf16(c.text)) << c.rtf;
        // Rows that expect no Kern are there for their text; they contain no spacing word, so the
        // attribute must be absent.
        EXPECT_EQ(valueAt(*read, c.position, c.attribute), c.expected) << c.rtf;
    }
}

// Escaped bytes are read in the code page the text declares: the document's,
// or a font's charset; bytes of one character may span escapes.
TEST(KivRTFReaderTest, EscapedBytesAreReadInTheDeclaredCodePage) {
    struct Case {
        const char* rtf;
        const char16_t* text;
    };
    // Byte e8 shows which page applies: charset 204 makes it Cyrillic, charset 238 a c with caron.
    // Under charset 0 it follows the document, so it differs between pages 1252 and 1251. In page
    // 932 the bytes 82 and a2 form one character even across a line break.
    const Case cases[] = {
        {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\'e2\'e5\'f2})", u"\u041f\u0440\u0438\u0432\u0435\u0442"},
        {R"({\rtf1\mac caf\'8e \'a5})", u"caf\u00e9 \u2022"},
        {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82
\'a2})", u"\u3042\u3044"},
        {R"({\rtf1\ansi\ansicpg1252{\fonttbl\f0\fnil\fcharset0 A;\f1\fnil\fcharset204 B;}\f0 \'e8{\f1 \'e8}})",
         u"\u00e8\u0438"},
        {R"({\rtf1\ansi\ansicpg1251{\fonttbl\f0\fnil\fcharset0 A;\f1\fnil\fcharset238 B;}\f0 \'e8\f1\'e8})",
         u"\u0438\u010d"},
        // No code page, or one no converter knows: Windows-1252.
        {R"({\rtf1\ansi caf\'e9 \'80})", u"caf\u00e9 \u20ac"},
        {R"({\rtf1\ansi\ansicpg99999 caf\'e9})", u"caf\u00e9"},
    };
    for (const Case& c : cases) {
        const std::optional<AttributedString> read = KivRTFReader::attributedStringWithRTFString(QString::fromUtf8(c.rtf));
        ASSERT_TRUE(read) << c.rtf;
        EXPECT_EQ(read->string, QString::fromUtf16(c.text)) << c.rtf;
    }
}

TEST(KivRTFReaderTest, RefusesWhatIsNotReadableRTF) {
    EXPECT_FALSE(KivRTFReader::attributedStringWithRTFString(""));
    EXPECT_FALSE(KivRTFReader::attributedStringWithRTFString("plain text"));
    // Deep nesting is refused as a whole, unlike the single unclosed group below, which is read to
    // its end.
    EXPECT_FALSE(KivRTFReader::attributedStringWithRTFString("{\\rtf1" + QString(10000, '{')));
    EXPECT_FALSE(KivRTFReader::attributedStringWithRTFString(QString(KivRTFReader::MaximumLength + 1, ' ')));
    // Blanks before the opening brace are accepted.
    const std::optional<AttributedString> unclosed = attributedStringWithRTFString("  {\\rtf1 open");
    ASSERT_TRUE(unclosed);
    EXPECT_EQ(unclosed->string, "open");
}

TEST(KivRTFReaderTest, ReplacesUnknownFontsOfTheFontTable) {
    const QString rtf = R"({\rtf1{\fonttbl\f0\fnil\fcharset0 FontA;\f1\fnil\fcharset0 Known;\f2\fnil\fcharset0 FontB;}x})";
    // The caller decides which fonts exist, so the test needs no font manager.
    const auto known = [](const QString& name) { return name == "Known"; };
    const std::optional<KivRTFReader::FontTableFix> fix = KivRTFReader::fixRTFAngGetMissingFontsFromRTF(rtf, known);
    ASSERT_TRUE(fix);
    // The missing names come last first: FontB, though FontA stands earlier in the table.
    EXPECT_EQ(fix->missingFonts, QStringList({"FontB", "FontA"}));
    // Only the names change. The numbers \f0 and \f2 stay, so references to them in the text
    // remain valid.
    EXPECT_EQ(fix->rtf, R"({\rtf1{\fonttbl\f0\fnil\fcharset0 HelveticaNeue;\f1\fnil\fcharset0 Known;\f2\fnil\fcharset0 HelveticaNeue;}x})");
    // With nothing to replace the result is empty. The replacement name has to count as known
    // here.
    EXPECT_FALSE(KivRTFReader::fixRTFAngGetMissingFontsFromRTF(fix->rtf, [](const QString& name) {
        return name == "Known" || name == "HelveticaNeue";
    }));
}

}  // namespace
