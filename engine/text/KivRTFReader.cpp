#include "engine/text/KivRTFReader.h"

#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace {

constexpr int MaximumParameter = 1'000'000;
constexpr int MaximumFontSizeHalfPoints = 4000;
constexpr int MaximumUnicodeSkip = 16;

enum class Destination { Text, FontTable, ColorTable, Skipped };

struct State {
    Destination destination = Destination::Text;
    int font = -1;
    int fontSizeHalfPoints = 24;
    int color = 0;
    int underline = 0;
    int strikethrough = 0;
    int superscript = 0;
    int kerningTwips = 0;
    int alignment = 4;
    int unicodeSkip = 1;
    bool ignorableGroup = false;
};

// The Windows code page of a font's \fcharset; 0 (ANSI) and charsets not
// listed use the document's code page.
int codePageOfCharset(int charset) {
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return 0;
    }
}

// A converter for a Windows code page (ICU's, through Qt); one no converter
// knows reads as Windows-1252, the RTF default. Each decode stands alone.
QStringDecoder decoderForCodePage(int codePage) {
    for (const QString& name : {QStringLiteral("windows-%1"), QStringLiteral("cp%1"), QStringLiteral("IBM%1")}) {
        QStringDecoder decoder(name.arg(codePage).toLatin1().constData(), QStringConverter::Flag::Stateless);
        if (decoder.isValid()) return decoder;
    }
    return QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
}

bool isSkippedDestination(const QString& word) {
    static const QStringList skipped = {
        "info",       "stylesheet", "pict",        "object",       "header",     "headerl",     "headerr",
        "headerf",    "footer",     "footerl",     "footerr",      "footerf",    "listtable",   "listoverridetable",
        "expandedcolortbl", "fldinst", "themedata", "colorschememapping", "generator", "xmlnstbl", "latentstyles",
        "datastore",  "rsidtbl",    "mmathPr",     "filetbl",      "revtbl",     "pgdsctbl",    "nonshppict",
        "footnote",   "annotation", "bkmkstart",   "bkmkend",      "shppict",    "userprops",   "template"};
    return skipped.contains(word);
}

class Parser {
public:
    explicit Parser(const QString& rtf) : rtf_(rtf) {}

    std::optional<AttributedString> parse() {
        qsizetype i = 0;
        while (i < rtf_.size() && rtf_.at(i).isSpace()) ++i;
        if (!rtf_.mid(i, 5).startsWith(QLatin1String("{\\rtf"))) return std::nullopt;
        pos_ = i;
        while (pos_ < rtf_.size()) {
            const QChar c = rtf_.at(pos_++);
            // A character of a multi-byte code page spans consecutive escapes.
            const bool escapedByte = c == '\\' && pos_ < rtf_.size() && rtf_.at(pos_) == '\'';
            if (!escapedByte && c != '\r' && c != '\n') flushEscapedBytes();
            if (c == '{') {
                if (int(stack_.size()) >= KivRTFReader::MaximumDepth) return std::nullopt;
                stack_.push_back(state_);
                groupStart_ = true;
                continue;
            }
            if (c == '}') {
                if (stack_.empty()) break;
                if (state_.destination == Destination::FontTable) finishFontEntry();
                state_ = stack_.back();
                stack_.pop_back();
                if (stack_.empty()) break;
                groupStart_ = false;
                continue;
            }
            if (c == '\\') {
                controlWord();
                continue;
            }
            groupStart_ = false;
            if (c == '\r' || c == '\n') continue;
            character(c);
        }
        flushEscapedBytes();
        return result();
    }

private:
    void controlWord() {
        if (pos_ >= rtf_.size()) return;
        const QChar first = rtf_.at(pos_);
        const bool atGroupStart = groupStart_;
        groupStart_ = false;
        if (!isAsciiLetter(first)) {
            ++pos_;
            controlSymbol(first, atGroupStart);
            return;
        }
        const qsizetype start = pos_;
        while (pos_ < rtf_.size() && isAsciiLetter(rtf_.at(pos_)) && pos_ - start < 32) ++pos_;
        const QString word = rtf_.mid(start, pos_ - start);
        while (pos_ < rtf_.size() && isAsciiLetter(rtf_.at(pos_))) ++pos_;  // over-long words are cut
        bool hasParameter = false;
        long long parameter = 0;
        bool negative = false;
        if (pos_ < rtf_.size() && rtf_.at(pos_) == '-') {
            negative = true;
            ++pos_;
        }
        while (pos_ < rtf_.size() && rtf_.at(pos_).isDigit() && rtf_.at(pos_).unicode() < 128) {
            hasParameter = true;
            parameter = std::min<long long>(parameter * 10 + (rtf_.at(pos_).unicode() - '0'), MaximumParameter);
            ++pos_;
        }
        if (pos_ < rtf_.size() && rtf_.at(pos_) == ' ') ++pos_;
        const int value = int(negative ? -parameter : parameter);
        word_(word, hasParameter, value, atGroupStart);
    }

    static bool isAsciiLetter(QChar c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    void controlSymbol(QChar symbol, bool atGroupStart) {
        if (symbol == '*') {
            if (atGroupStart) state_.destination = Destination::Skipped;
        } else if (symbol == '\'') {
            // Two hex digits; a broken escape takes only the digits it has, never structure.
            const auto isHexDigit = [](QChar c) { return c.unicode() < 128 && std::isxdigit(c.unicode()); };
            qsizetype digits = 0;
            while (digits < 2 && pos_ + digits < rtf_.size() && isHexDigit(rtf_.at(pos_ + digits))) ++digits;
            const QString hex = rtf_.mid(pos_, digits);
            pos_ += digits;
            if (digits != 2) return;
            const int byte = hex.toInt(nullptr, 16);
            if (skipping_ > 0) {
                --skipping_;
                return;
            }
            if (escapedBytes_.isEmpty()) escapedBytesCodePage_ = currentCodePage();
            escapedBytes_.append(char(byte));
        } else if (symbol == '\\' || symbol == '{' || symbol == '}') {
            character(symbol);
        } else if (symbol == '~') {
            character(QChar(0x00a0));
        } else if (symbol == '_') {
            character(QChar(0x2011));
        } else if (symbol == '\n' || symbol == '\r') {
            character('\n');
        }
    }

    // The code page `\'xx` escapes are read in here: the font's (or, in the
    // font table, the entry's) charset where it names one, else the document's.
    int currentCodePage() const {
        const int font = state_.destination == Destination::FontTable ? fontNumber_ : state_.font;
        const int codePage = fontCodePages_.value(font, 0);
        return codePage != 0 ? codePage : documentCodePage_;
    }

    void flushEscapedBytes() {
        if (escapedBytes_.isEmpty()) return;
        if (decoderCodePage_ != escapedBytesCodePage_) {
            decoder_ = decoderForCodePage(escapedBytesCodePage_);
            decoderCodePage_ = escapedBytesCodePage_;
        }
        const QString decoded = decoder_.isValid() ? decoder_.decode(escapedBytes_) : QString::fromLatin1(escapedBytes_);
        escapedBytes_.clear();
        for (QChar c : decoded) character(c, false);
    }

    void word_(const QString& word, bool hasParameter, int value, bool atGroupStart) {
        // The document's character set, in its header.
        if (word == QLatin1String("ansicpg") && hasParameter && value > 0) documentCodePage_ = value;
        else if (word == QLatin1String("mac")) documentCodePage_ = 10000;
        else if (word == QLatin1String("pc")) documentCodePage_ = 437;
        else if (word == QLatin1String("pca")) documentCodePage_ = 850;
        if (word == QLatin1String("fonttbl")) {
            state_.destination = Destination::FontTable;
        } else if (word == QLatin1String("colortbl")) {
            state_.destination = Destination::ColorTable;
            colors_.clear();
            pendingColor_ = {};
            cachedFormat_.reset();
        } else if (isSkippedDestination(word) && (atGroupStart || word == QLatin1String("fldinst"))) {
            state_.destination = Destination::Skipped;
        }
        if (word == QLatin1String("bin")) {
            // Raw bytes follow, never text.
            pos_ += std::clamp<qsizetype>(value, 0, rtf_.size() - pos_);
            return;
        }
        if (state_.destination == Destination::Skipped) return;
        if (state_.destination == Destination::FontTable) {
            if (word == QLatin1String("f")) {
                finishFontEntry();
                fontNumber_ = value;
            } else if (word == QLatin1String("fcharset") && fontNumber_ >= 0 && fontCodePages_.size() < 4096) {
                fontCodePages_.insert(fontNumber_, codePageOfCharset(value));
            }
            return;
        }
        if (state_.destination == Destination::ColorTable) {
            const int component = std::clamp(value, 0, 255);
            if (word == QLatin1String("red")) pendingColor_.setRed(component);
            if (word == QLatin1String("green")) pendingColor_.setGreen(component);
            if (word == QLatin1String("blue")) pendingColor_.setBlue(component);
            return;
        }
        const bool on = !hasParameter || value != 0;
        if (word == QLatin1String("par") || word == QLatin1String("line")) character('\n');
        else if (word == QLatin1String("tab")) character('\t');
        else if (word == QLatin1String("emdash")) character(QChar(0x2014));
        else if (word == QLatin1String("endash")) character(QChar(0x2013));
        else if (word == QLatin1String("bullet")) character(QChar(0x2022));
        else if (word == QLatin1String("lquote")) character(QChar(0x2018));
        else if (word == QLatin1String("rquote")) character(QChar(0x2019));
        else if (word == QLatin1String("ldblquote")) character(QChar(0x201c));
        else if (word == QLatin1String("rdblquote")) character(QChar(0x201d));
        else if (word == QLatin1String("u") && hasParameter) unicode(value);
        else if (word == QLatin1String("uc")) state_.unicodeSkip = std::clamp(value, 0, MaximumUnicodeSkip);
        else if (word == QLatin1String("f")) state_.font = value;
        else if (word == QLatin1String("fs") && hasParameter) state_.fontSizeHalfPoints = std::clamp(value, 1, MaximumFontSizeHalfPoints);
        else if (word == QLatin1String("cf")) state_.color = value;
        else if (word == QLatin1String("ul") || word == QLatin1String("uld") || word == QLatin1String("uldash") ||
                 word == QLatin1String("ulw")) state_.underline = on ? 1 : 0;
        else if (word == QLatin1String("uldb")) state_.underline = on ? 9 : 0;
        else if (word == QLatin1String("ulth")) state_.underline = on ? 2 : 0;
        else if (word == QLatin1String("ulnone")) state_.underline = 0;
        else if (word == QLatin1String("strike") || word == QLatin1String("striked")) state_.strikethrough = on ? 1 : 0;
        else if (word == QLatin1String("super")) state_.superscript = 1;
        else if (word == QLatin1String("sub")) state_.superscript = -1;
        else if (word == QLatin1String("nosupersub")) state_.superscript = 0;
        else if (word == QLatin1String("expnd")) state_.kerningTwips = value * 5;
        else if (word == QLatin1String("expndtw")) state_.kerningTwips = value;
        else if (word == QLatin1String("ql")) state_.alignment = 0;
        else if (word == QLatin1String("qc")) state_.alignment = 1;
        else if (word == QLatin1String("qr")) state_.alignment = 2;
        else if (word == QLatin1String("qj")) state_.alignment = 3;
        else if (word == QLatin1String("pard")) state_.alignment = 4;
        else if (word == QLatin1String("plain")) {
            const State plain;
            state_.font = plain.font;
            state_.fontSizeHalfPoints = plain.fontSizeHalfPoints;
            state_.color = plain.color;
            state_.underline = plain.underline;
            state_.strikethrough = plain.strikethrough;
            state_.superscript = plain.superscript;
            state_.kerningTwips = plain.kerningTwips;
        }
    }

    void unicode(int value) {
        if (value < 0) value += 65536;
        if (value >= 0 && value <= 0xffff) character(QChar(char16_t(value)), false);
        skipping_ = state_.unicodeSkip;
    }

    void finishFontEntry() {
        if (fontNumber_ >= 0 && !fontName_.trimmed().isEmpty() && fonts_.size() < 4096) {
            fonts_.insert(fontNumber_, fontName_.trimmed());
            cachedFormat_.reset();
        }
        fontName_.clear();
    }

    // Text characters; `skippable` ones are the fallbacks a \u word asks to skip.
    void character(QChar c, bool skippable = true) {
        if (skippable && skipping_ > 0) {
            --skipping_;
            return;
        }
        switch (state_.destination) {
        case Destination::Skipped: return;
        case Destination::FontTable:
            if (c == ';') {
                finishFontEntry();
                fontNumber_ = -1;
            } else if (fontName_.size() < 256) {
                fontName_.append(c);
            }
            return;
        case Destination::ColorTable:
            if (c == ';' && colors_.size() < 4096) {
                colors_.append(pendingColor_);
                cachedFormat_.reset();
                pendingColor_ = {};
            }
            return;
        case Destination::Text: break;
        }
        appendText(c);
    }

    QTextCharFormat currentFormat() const {
        QTextCharFormat format;
        if (const auto font = fonts_.constFind(state_.font); font != fonts_.cend()) {
            format.setProperty(KivTextAttribute::Font,
                               KivTextAttribute::font(*font, float(state_.fontSizeHalfPoints) / 2.0f));
        }
        if (state_.color > 0 && state_.color < colors_.size() && colors_.at(state_.color).isValid()) {
            format.setProperty(KivTextAttribute::ForegroundColor, colors_.at(state_.color));
        }
        if (state_.underline) format.setProperty(KivTextAttribute::UnderlineStyle, state_.underline);
        if (state_.strikethrough) format.setProperty(KivTextAttribute::StrikethroughStyle, state_.strikethrough);
        if (state_.superscript) format.setProperty(KivTextAttribute::Superscript, state_.superscript);
        if (state_.kerningTwips / 20) format.setProperty(KivTextAttribute::Kern, state_.kerningTwips / 20);
        format.setProperty(KivTextAttribute::ParagraphStyle, KivTextAttribute::paragraphStyle(state_.alignment, 0.0f));
        return format;
    }

    // The character attributes of the state, as a key for the cached format.
    std::array<int, 8> formatKey() const {
        return {state_.font, state_.fontSizeHalfPoints, state_.color, state_.underline, state_.strikethrough,
                state_.superscript, state_.kerningTwips, state_.alignment};
    }

    void appendText(QChar c) {
        if (!cachedFormat_ || cachedKey_ != formatKey()) {
            cachedKey_ = formatKey();
            cachedFormat_ = currentFormat();
        }
        const QTextCharFormat& format = *cachedFormat_;
        const int position = int(text_.size());
        text_.append(c);
        if (!runs_.isEmpty() && runs_.last().format == format && runs_.last().start + runs_.last().length == position) {
            ++runs_.last().length;
        } else {
            runs_.append({position, 1, format});
        }
    }

    AttributedString result() {
        for (qsizetype i = 0; i < text_.size(); ++i) {
            const QChar c = text_.at(i);
            if (c.isHighSurrogate() && i + 1 < text_.size() && text_.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                text_[i] = QChar::ReplacementCharacter;
            }
        }
        return {text_, runs_};
    }

    const QString& rtf_;
    int documentCodePage_ = 1252;
    QHash<int, int> fontCodePages_;  // font number → code page of its charset (0: the document's)
    QByteArray escapedBytes_;        // consecutive \'xx bytes not yet decoded
    int escapedBytesCodePage_ = 1252;
    QStringDecoder decoder_;  // for decoderCodePage_, made when another is needed
    int decoderCodePage_ = 0;
    qsizetype pos_ = 0;
    bool groupStart_ = false;
    State state_;
    std::vector<State> stack_;
    QHash<int, QString> fonts_;
    int fontNumber_ = -1;
    QString fontName_;
    QList<QColor> colors_;
    QColor pendingColor_;
    int skipping_ = 0;
    QString text_;
    QList<QTextLayout::FormatRange> runs_;
    std::optional<QTextCharFormat> cachedFormat_;  // dropped whenever a table changes
    std::array<int, 8> cachedKey_{};
};

}  // namespace

std::optional<AttributedString> KivRTFReader::attributedStringWithRTFString(const QString& rtf) {
    if (rtf.size() > MaximumLength) return std::nullopt;
    return Parser(rtf).parse();
}

std::optional<KivRTFReader::FontTableFix> KivRTFReader::fixRTFAngGetMissingFontsFromRTF(
    const QString& rtf, const std::function<bool(const QString&)>& fontExists) {
    static const QRegularExpression entry(QStringLiteral("(\\\\fcharset\\d+ )([^;]+)(;)"));
    if (rtf.size() > MaximumLength) return std::nullopt;
    // Searching only up to the last semicolon, every attempt that starts ends
    // in a match, so hostile text cannot make the search quadratic.
    const QString searched = rtf.left(rtf.lastIndexOf(QLatin1Char(';')) + 1);
    std::vector<QRegularExpressionMatch> matches;
    for (QRegularExpressionMatchIterator it = entry.globalMatch(searched); it.hasNext();) matches.push_back(it.next());
    FontTableFix fix{rtf, {}};
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        const QString name = match->captured(2);
        if (fontExists && fontExists(name)) continue;
        fix.missingFonts.append(name);
        fix.rtf.replace(match->capturedStart(2), match->capturedLength(2), KivFontManager::defaultKivFontName());
    }
    if (fix.missingFonts.isEmpty()) return std::nullopt;
    return fix;
}
