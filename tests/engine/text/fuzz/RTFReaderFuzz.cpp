// Feeds mutated RTF texts to the RTF reader and the font-table fix, to be run
// under the address and undefined-behaviour sanitizers. Deterministic for a
// given seed: `rtf_reader_fuzz <iterations> [seed]`.
#include "engine/text/KivRTFReader.h"
#include "engine/text/NSAttributedStringAdditions.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// An xorshift generator, whose state must not be zero: shifting and combining zero gives zero for
// ever.
struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1, and 0 for an empty range, which also avoids a division by zero.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::size_t(next() % n); }
};

// Unicode escapes are signed 16-bit numbers: -10179 + 65536 is 0xD83D and -8704 + 65536 is 0xDE00,
// together one emoji. The third text has a bad hex escape and an oversized font size from the
// start.
const std::vector<QString> seeds = {
    R"({\rtf1\ansi{\fonttbl\f0\fnil\fcharset0 Helvetica;\f1\fswiss\fcharset0 DejaVuSans-Bold;}{\colortbl;\red255\green0\blue0;}\f0\fs24 Hello \f1\cf1\ul world\ulnone\par\qc centred \u8364?\'e9}",
    R"({\rtf1{\*\expandedcolortbl;;}{\info{\title x}}\pard\qr\super up\nosupersub\strike s\strike0\expndtw40 w\uc2\u-10179??\u-8704??}",
    R"({\rtf1{{{{{{\b\i text}}}}}}\'zz\u\fs-5 \fs99999999999 {\pict abc}\tab\line\emdash})",
};
// The two lone surrogates can land anywhere, so the reader also meets halves of a pair.
const std::vector<QString> tokens = {"{", "}", "\\", "\\par ", "\\u-3000?", "\\'e9", "\\fonttbl", "\\f1 ", ";",
                                     "\\fcharset0 ", "\\*", "\\colortbl", "\\red300", "\\uc5 ", "\\fs0", "\\expnd-999999",
                                     QString(QChar(0xd83d)), QString(QChar(0xde00)), "\\qj", "\\plain", "\\cf9 "};

QString mutate(QString text, Random& random) {
    const int edits = 1 + int(random.below(8));
    for (int i = 0; i < edits; ++i) {
        // May equal the text's length, in which case the edit happens at the very end. Removing
        // there does nothing.
        const qsizetype at = qsizetype(random.below(std::size_t(text.size()) + 1));
        switch (random.below(4)) {
        case 0: text.insert(at, tokens[random.below(tokens.size())]); break;
        case 1: text.remove(at, qsizetype(random.below(6))); break;
        case 2: text.insert(at, QChar(char16_t(random.below(0x10000)))); break;
        default: text.insert(at, text.mid(qsizetype(random.below(std::size_t(text.size()) + 1)), 20)); break;
        }
    }
    // Mutated texts can return to the corpus and grow again, so the length is capped at 65536
    // units.
    return text.left(1 << 16);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const long iterations = argc > 1 ? std::atol(argv[1]) : 10000;
    // Setting the lowest bit keeps the state from being zero; as a result seeds 2 and 3 give the
    // same run.
    Random random{argc > 2 ? std::uint64_t(std::atoll(argv[2])) | 1 : 0x9e3779b97f4a7c15ull};
    std::vector<QString> corpus = seeds;
    std::size_t texts = 0;
    for (long i = 0; i < iterations; ++i) {
        const QString text = mutate(corpus[random.below(corpus.size())], random);
        const std::optional<AttributedString> string = KivRTFReader::attributedStringWithRTFString(text);
        // The callback says that no font is installed, so a returned fix must list at least one
        // missing font. An empty list ends the run with code 2 below.
        const auto fix = KivRTFReader::fixRTFAngGetMissingFontsFromRTF(text, [](const QString&) { return false; });
        if (string) {
            ++texts;
            // What the reader builds must survive the stored form.
            const QJsonObject json = jsonDict(*string);
            if (QJsonDocument(json).toJson().isEmpty()) return 1;
            // About one in 16 readable texts joins the corpus, up to 512 entries, so later
            // mutations build on inputs the reader accepted.
            if (corpus.size() < 512 && random.below(16) == 0) corpus.push_back(text);
        }
        if (fix && fix->missingFonts.isEmpty()) return 2;
    }
    std::printf("%ld inputs, %zu read as text\n", iterations, texts);
    return 0;
}
