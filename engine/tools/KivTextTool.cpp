// KivTextTool: its settings, the attributes of new text and the settings read
// back from selected text.

#include "engine/tools/KivTextTool.h"

#include "engine/properties/KivColorPresetItem.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivProperty.h"
#include "engine/properties/KivStringObject.h"
#include "engine/properties/KivUnitProcessor.h"
#include "engine/text/KivFontManager.h"
#include "engine/text/KivTextAttribute.h"
#include "engine/text/NSAttributedStringAdditions.h"
#include "engine/tools/KivToolOptions.h"
#include "platform/Color.h"
#include "platform/NotificationCenter.h"

#include <QColor>

#include <algorithm>
#include <cmath>

// Keys of the numeric settings, which live in the property set. The family and typeface names
// further down are for objects instead, whose values are kept in this tool's own fields.
const QString KivTextTool::FontSizeKey = QStringLiteral("fontSize");
const QString KivTextTool::FontUnderlineKey = QStringLiteral("fontUnderline");
const QString KivTextTool::FontStrikethroughKey = QStringLiteral("fontStrikethrough");
const QString KivTextTool::TextAlignmentKey = QStringLiteral("textAlignment");
const QString KivTextTool::TextSuperscriptKey = QStringLiteral("textSuperscript");
const QString KivTextTool::TextLineHeightKey = QStringLiteral("textLineHeight");
const QString KivTextTool::TextKerningKey = QStringLiteral("textKerning");
const QString KivTextTool::FontFamilyObjectName = QStringLiteral("fontFamily");
const QString KivTextTool::FontTypefaceObjectName = QStringLiteral("fontTypeface");

namespace {

// The preset dictionary spells the typeface key with a capital F.
const QString kTypefaceDictionaryKey = QStringLiteral("fontTypeFace");

std::shared_ptr<KivFontManager> fontManager() { return KivFontManager::sharedInstance(); }

// Looks a font up by its PostScript name. Gives nothing for a null font, without a font manager,
// or when the manager has no record of the name.
std::optional<KivFontRecord> recordOf(const QVariant& font) {
    const auto manager = fontManager();
    if (!manager || font.isNull()) return std::nullopt;
    return manager->getDictForPostscriptName(KivTextAttribute::fontName(font));
}

// A property in points or percent with a unit processor, as the size, line height and kerning are.
std::shared_ptr<KivProperty> measureProperty(const QString& title, float minimum, float maximum, float value,
                                             float factor, float step, KivUnit unit) {
    auto p = KivProperty::property();
    p->setTitle(title);
    p->setUnitProcessor(KivUnitProcessor::initWithType(KivUnitTypeLength));
    p->setMinimumValue(minimum);
    p->setMaximumValue(maximum);
    p->setDefaultValue(value);
    // The factor relates the stored number to the shown one: line height is stored as a multiple,
    // so with a factor of 100 its range of 0.5 to 5 reads as 50 to 500 percent.
    p->setConversionFactor(factor);
    // A step of 0 or less leaves the property's own increment in place.
    if (step > 0) p->setIncrementStep(step);
    p->setDefaultUnit(unit);
    p->setDisplayUnit(unit);
    return p;
}

// Whether any entry after the first differs from it, each name asked of its record;
// a font without a record never equals anything.
template <class Name>
bool namesDiffer(const QVariantList& fonts, Name name) {
    // Fewer than two fonts cannot differ, so a single font without a record still gives false.
    if (fonts.size() < 2) return false;
    const auto first = recordOf(fonts.front());
    for (qsizetype i = 1; i < fonts.size(); ++i) {
        const auto other = recordOf(fonts.at(i));
        // If the first font has no record the loop ends at the second entry with true, whatever
        // that entry is.
        if (!first || !other || name(*first) != name(*other)) return true;
    }
    return false;
}

}  // namespace

const KivToolClass& KivTextTool::itemClass() {
    static const KivToolClass c(
        QStringLiteral("KivTextTool"),
        [] { return std::static_pointer_cast<KivPresetItem>(KivPresetItem::make<KivTextTool>()); },
        &KivTool::itemClass(), static_cast<qint64>(KivToolType::Text), QStringLiteral("text"));
    return c;
}

// Registers the settings in three groups: the two font names as objects backed by fields, the
// measures with units, and the plain choices. The base class goes first, so its properties are
// there before these are added.
void KivTextTool::buildProperties() {
    KivTool::buildProperties();
    const auto& own = properties();
    // The family and typeface are objects of the set; resetting them gives the defaults.
    const auto object = [](const std::optional<QString>& text) -> std::shared_ptr<Copying> {
        // An unset name becomes a null object, which is how a selection of mixed fonts shows
        // through the property set.
        return text ? std::make_shared<KivStringObject>(*text) : nullptr;
    };
    // The way back: null or an object of another kind becomes an unset name, which the setters
    // accept as a mixed state.
    const auto text = [](const std::shared_ptr<Copying>& object) -> std::optional<QString> {
        const auto string = std::dynamic_pointer_cast<KivStringObject>(object);
        return string ? std::optional<QString>(string->string) : std::nullopt;
    };
    own->addObjectNamed(FontFamilyObjectName, QStringLiteral("defaultFontFamily"), true);
    own->addObjectNamed(FontTypefaceObjectName, QStringLiteral("defaultFontTypeface"), true);
    // Reads and writes by name end in the fields through these accessors, and a write takes the
    // same path as a direct call to the setter, with its checks and notices.
    accessors().addObject(
        FontFamilyObjectName, [this, object] { return object(fontFamily_); },
        [this, text](const std::shared_ptr<Copying>& value) { setFontFamily(text(value)); });
    accessors().addObject(
        FontTypefaceObjectName, [this, object] { return object(fontTypeface_); },
        [this, text](const std::shared_ptr<Copying>& value) { setFontTypeface(text(value)); });
    // These getters read the default fields when called, so it does not matter that the fields are
    // filled further down.
    accessors().addGetter(QStringLiteral("defaultFontFamily"), [this, object] { return object(defaultFontFamily_); });
    accessors().addGetter(QStringLiteral("defaultFontTypeface"),
                          [this, object] { return object(defaultFontTypeface_); });
    auto size = measureProperty(QStringLiteral("Font Size"), 1, 1000, 30, 1, 1, KivUnitPoint);
    size->setPxUnitDecimalPlaces(2);
    size->setDisabledString(QString());
    size->setToolTipName(QStringLiteral("Set the font Size"));
    own->addProperty(size, FontSizeKey);
    // The alignment's range goes up to MixedAlignment so that the property can hold the mixed
    // marker beside the real alignments. Superscript runs from -1 to 1, with 0 for normal text.
    KivAddToolOptions(*own, {{"fontUnderline", "Font Underline", KivToolOption::Choice, 0, 1, 0, 0, nullptr, false},
                             {"fontStrikethrough", "Font Strikethrough", KivToolOption::Choice, 0, 1, 0, 0, nullptr,
                              false},
                             {"textAlignment", "Text Alignment", KivToolOption::Choice, 1, MixedAlignment, 1, 0,
                              "textAlignmentsPresetContainer", false},
                             {"textSuperscript", "Text Superscript", KivToolOption::Choice, -1, 1, 0, 0, nullptr,
                              false}});
    own->addProperty(measureProperty(QStringLiteral("Line Height"), 0.5f, 5, 1, 100, 0.25f, KivUnitPercent),
                     TextLineHeightKey);
    own->addProperty(measureProperty(QStringLiteral("Text Kerning"), -200, 1000, 0, 1, 1, KivUnitPoint),
                     TextKerningKey);
    defaultFontFamily_ = QStringLiteral("Helvetica Neue");
    defaultFontTypeface_ = QStringLiteral("Regular");
    // Records the starting alignment as the last good one; the font names are recorded only when
    // both are set.
    saveCorrectPropertyValuesIfPossible();
}

// --- Preset dictionary ------------------------------------------------------------------------------

void KivTextTool::readDictionary(const QVariantMap& dictionary) {
    KivTool::readDictionary(dictionary);
    const QVariant family = dictionary.value(FontFamilyObjectName);
    const QVariant typeface = dictionary.value(kTypefaceDictionaryKey);
    // A missing or non-string entry falls back to the default. The fields are written directly, so
    // reading a preset sends no objectChanged notice and does not check that the font is
    // installed.
    fontFamily_ = family.typeId() == QMetaType::QString ? family.toString() : defaultFontFamily_;
    fontTypeface_ = typeface.typeId() == QMetaType::QString ? typeface.toString() : defaultFontTypeface_;
    saveCorrectPropertyValuesIfPossible();
    // Observing needs a shared pointer to this tool, which a constructor could not obtain yet.
    observeFontList();
}

// Besides building the map this fills in an unset family or typeface with its default, so the tool
// itself changes when it is written.
QVariantMap KivTextTool::dictionaryValue() {
    // A tool never given a font writes the defaults as they are, as a preset
    // without them reads: checking them against the font list here would read
    // every font of the desktop, and the tools' default group is written on a
    // first start. The default family stands for an installed one anyway.
    if (!fontFamily_) fontFamily_ = defaultFontFamily_;
    if (!fontTypeface_) fontTypeface_ = defaultFontTypeface_;
    QVariantMap dictionary{{FontFamilyObjectName, fontFamily_.value_or(defaultFontFamily_)},
                           {kTypefaceDictionaryKey, fontTypeface_.value_or(defaultFontTypeface_)}};
    const QVariantMap base = KivTool::dictionaryValue();
    // Inserted last, so where the base class uses the same key its value replaces the one above.
    for (auto it = base.begin(); it != base.end(); ++it) dictionary.insert(it.key(), it.value());
    return dictionary;
}

void KivTextTool::observeFontList() {
    // A tool may read several dictionaries in its life; the flag keeps it from registering more
    // than once.
    if (observingFontList_) return;
    const auto self = std::dynamic_pointer_cast<KivTextTool>(weak_from_this().lock());
    // Without a shared owner nothing is registered and the flag stays false, so a later call can
    // try again.
    if (!self) return;
    observingFontList_ = true;
    NotificationCenter::defaultCenter()->addObserver<KivTextTool>(
        self, KivFontManager::FontListDidChangeNotification, nullptr,
        [](KivTextTool& tool, const Notification&) { tool.fontListChanged(); });
}

// --- Family and typeface ------------------------------------------------------------------------------

void KivTextTool::setFontFamily(const std::optional<QString>& family) {
    // No family never equals the current one.
    if (family && fontFamily_ == family) return;
    // Kept because the search for a similar typeface below starts from the font in the old family.
    const std::optional<QString> previous = fontFamily_;
    fontFamily_ = family;
    // Sent before the typeface is adjusted, so a listener may briefly see the new family with the
    // old typeface.
    objectChanged(FontFamilyObjectName);
    // Clearing the family leaves the typeface alone; a caller that wants both unset clears each.
    if (!family) return;
    const auto manager = fontManager();
    if (manager && manager->fontExistsForFamilyName(*family)) {
        const auto existsIn = [&](const std::optional<QString>& inFamily) {
            // No typeface counts as one every family with typefaces has.
            return inFamily && (!fontTypeface_ || manager->fontExistsForFamilyName(*inFamily, *fontTypeface_));
        };
        // Taken when the old family has the current typeface and the new one lacks it: the old
        // font's PostScript name then leads to the nearest typeface of the new family. Both
        // optionals are set here, since an unset typeface makes existsIn(family) true and an unset
        // previous family makes existsIn(previous) false. A typeface found in neither family stays
        // as it is.
        if (!existsIn(family) && existsIn(previous))
            setFontTypeface(manager->typefaceNameForFamilyNameSimilarToPostscriptName(
                *family, manager->postscriptNameForFamilyName(*previous, *fontTypeface_)));
        // Covers a typeface that was unset, for instance after a mixed selection.
        if (!fontTypeface_) setFontTypeface(manager->defaultTypefaceNameForFamilyName(*family));
        return;
    }
    // Not installed: the default family, without a second notice, with the default typeface.
    fontFamily_ = defaultFontFamily_;
    setFontTypeface(defaultFontTypeface_);
}

void KivTextTool::setFontTypeface(const std::optional<QString>& typeface) {
    // An unset typeface never takes this early return, so clearing it sends a notice even when it
    // was already unset.
    if (typeface && fontTypeface_ == typeface) return;
    fontTypeface_ = typeface;
    objectChanged(FontTypefaceObjectName);
}

// Keeps the pair if the manager still has that exact typeface. Otherwise both names go back to the
// defaults together, so no typeface is left beside a family it did not come from. The fields are
// set directly, without objectChanged.
void KivTextTool::fontListChanged() {
    const auto manager = fontManager();
    if (manager && fontFamily_ && fontTypeface_ && manager->fontExistsForFamilyName(*fontFamily_, *fontTypeface_))
        return;
    fontFamily_ = defaultFontFamily_;
    fontTypeface_ = defaultFontTypeface_;
}

// --- Attributes of new text ---------------------------------------------------------------------------

QVariant KivTextTool::fontFromProperties() const {
    const auto manager = fontManager();
    const float size = properties()->floatForKey(FontSizeKey);
    QString name;
    if (manager && fontFamily_) {
        // The exact typeface comes first, then the family's default font when the typeface is
        // unset or not in that family. With no manager or no family the name stays empty and the
        // general default below applies.
        name = fontTypeface_ && manager->fontExistsForFamilyName(*fontFamily_, *fontTypeface_)
                   ? manager->postscriptNameForFamilyName(*fontFamily_, *fontTypeface_)
                   : manager->defaultPostscriptNameForFamilyName(*fontFamily_);
    }
    // A family that is not installed writes in the default font rather than in none.
    if (name.isEmpty()) name = KivFontManager::defaultKivFontName();
    return KivTextAttribute::font(name, size);
}

// Builds the full set of attributes for newly typed text from the current settings. It is the
// counterpart of updatePropertiesWithAttributes(), which reads such a set back into the settings.
KivTextTool::Attributes KivTextTool::stringAttributesDictFromProperties() const {
    const auto& own = properties();
    const auto item = std::dynamic_pointer_cast<KivColorPresetItem>(color());
    // Black when no colour is set or the item is not a plain colour.
    const Color c = item ? item->color() : Color::blackColor();
    Attributes attributes;
    attributes.insert(KivTextAttribute::Font, fontFromProperties());
    attributes.insert(KivTextAttribute::ForegroundColor, QColor::fromRgbF(float(c.red()), float(c.green()),
                                                                          float(c.blue()), float(c.alpha())));
    attributes.insert(KivTextAttribute::UnderlineStyle, own->integerForKey(FontUnderlineKey));
    attributes.insert(KivTextAttribute::StrikethroughStyle, own->integerForKey(FontStrikethroughKey));
    attributes.insert(KivTextAttribute::Kern, own->integerForKey(TextKerningKey));
    // Alignment and line height travel together in one paragraph style, and the alignment is
    // translated from the tool's numbering to the system's.
    attributes.insert(KivTextAttribute::ParagraphStyle,
                      KivTextAttribute::paragraphStyle(
                          KivFontManager::kivTextAlignmentToSystemTextAlignment(own->integerForKey(TextAlignmentKey)),
                          own->floatForKey(TextLineHeightKey)));
    attributes.insert(KivTextAttribute::Superscript, own->integerForKey(TextSuperscriptKey));
    return attributes;
}

// The value a missing attribute stands for, so that text without an underline entry compares equal
// to text with underline 0. An attribute not listed, such as the font, gives an invalid QVariant.
QVariant KivTextTool::nullObjectForAttributeName(int attribute) {
    switch (attribute) {
    case KivTextAttribute::UnderlineStyle:
    case KivTextAttribute::StrikethroughStyle: return 0;
    case KivTextAttribute::Kern:
    case KivTextAttribute::Superscript: return 0.0;
    case KivTextAttribute::ForegroundColor: return QColor(Qt::black);
    case KivTextAttribute::ParagraphStyle: return KivTextAttribute::defaultParagraphStyle();
    default: return {};
    }
}

// --- Settings from text ---------------------------------------------------------------------------------

namespace {
// These four are read back in the same way, as plain numbers; font, colour and paragraph style
// each have their own path.
const int kNumericAttributes[] = {KivTextAttribute::UnderlineStyle, KivTextAttribute::StrikethroughStyle,
                                  KivTextAttribute::Kern, KivTextAttribute::Superscript};

const QString& keyOfNumericAttribute(int attribute) {
    switch (attribute) {
    case KivTextAttribute::UnderlineStyle: return KivTextTool::FontUnderlineKey;
    case KivTextAttribute::StrikethroughStyle: return KivTextTool::FontStrikethroughKey;
    case KivTextAttribute::Kern: return KivTextTool::TextKerningKey;
    // Superscript is the one entry of the list above without a case of its own, so an attribute
    // added there needs a case here.
    default: return KivTextTool::TextSuperscriptKey;
    }
}

int integerOf(const QVariant& value, const QVariant& nullObject) {
    // The conversion cuts the fraction off toward zero, so a kerning of 2.7 becomes 2 and -2.7
    // becomes -2.
    return int((value.isNull() ? nullObject : value).toDouble());
}
}  // namespace

void KivTextTool::updatePropertiesWithString(const AttributedString& string, Range range) {
    // The range is held inside the string, location first, so the subtraction for the length
    // cannot go below zero. In a string of 10, location 12 with length 5 becomes location 10 with
    // length 0, and location 4 with length 100 becomes length 6.
    const qsizetype location = qsizetype(std::min<std::uint64_t>(range.location, std::uint64_t(string.string.size())));
    const qsizetype length =
        qsizetype(std::min<std::uint64_t>(range.length, std::uint64_t(string.string.size() - location)));
    updatePropertiesForFonts(fontsInRange(string, location, length));
    const auto& own = properties();
    for (const int attribute : kNumericAttributes) {
        const QVariantList values = attributesInRange(string, location, length, attribute);
        const QVariant nullObject = nullObjectForAttributeName(attribute);
        // Mixed or absent values show as 0: kernings of 2 and 5 give 0, while 2 and 2 give 2. A
        // missing value beside an explicit 0 is not mixed, because the missing one counts as 0.
        const bool mixed = values.isEmpty() || areNumericAttributesDifferent(values, nullObject);
        own->setInteger(mixed ? 0 : integerOf(values.front(), nullObject), keyOfNumericAttribute(attribute));
    }
    const QVariantList colors = attributesInRange(string, location, length, KivTextAttribute::ForegroundColor);
    // Colours have no mixed state; the first one in the range stands for all, and an empty range
    // gives black.
    setColorFromAttribute(colors.isEmpty() ? QVariant() : colors.front());
    updatePropertiesWithParagraphs(attributesInRange(string, location, length, KivTextAttribute::ParagraphStyle));
    // Comes after all the settings are read; a mixed font or alignment is skipped there, so the
    // values from before the selection remain available for restoring.
    saveCorrectPropertyValuesIfPossible();
}

// Reads one set of attributes, as at a caret, so nothing can be mixed and each value is taken
// directly or replaced by its null value.
void KivTextTool::updatePropertiesWithAttributes(const Attributes& attributes) {
    updatePropertiesForFont(attributes.value(KivTextAttribute::Font));
    const auto& own = properties();
    for (const int attribute : kNumericAttributes)
        own->setInteger(integerOf(attributes.value(attribute), nullObjectForAttributeName(attribute)),
                        keyOfNumericAttribute(attribute));
    setColorFromAttribute(attributes.value(KivTextAttribute::ForegroundColor));
    // A caret without a paragraph style reads as a plain paragraph: left,
    // normal line height, so that text typed there keeps its spacing.
    const QVariant style = attributes.value(KivTextAttribute::ParagraphStyle);
    updatePropertiesForParagraphStyle(style.isNull() ? KivTextAttribute::paragraphStyle(0, 1.0f) : style);
    saveCorrectPropertyValuesIfPossible();
}

void KivTextTool::setColorFromAttribute(const QVariant& color) {
    const QColor c = color.isNull() ? QColor(Qt::black) : color.value<QColor>();
    setColor(KivColorPresetItem::colorWithColor(Color::colorWithRed(c.redF(), c.greenF(), c.blueF(), c.alphaF())));
}

void KivTextTool::updatePropertiesForFont(const QVariant& font) {
    // Without a font the family, typeface and size all stay as they were.
    if (font.isNull()) return;
    const auto record = recordOf(font);
    // Family before typeface: setFontFamily() may pick a typeface of its own, and the font's real
    // one must be written after it. A font without a record keeps the current family and takes the
    // default typeface.
    if (record) setFontFamily(record->familyName);
    setFontTypeface(record ? record->typefaceName : defaultFontTypeface_);
    properties()->setFloat(KivTextAttribute::fontSize(font), FontSizeKey);
}

void KivTextTool::updatePropertiesForFonts(const QVariantList& fonts) {
    if (fonts.isEmpty()) return;
    if (fonts.size() == 1) updatePropertiesForFont(fonts.front());
    // Families are compared first, and when they differ both names are unset, since a typeface
    // name has meaning only within its family. With two or more fonts, one without a record also
    // lands here.
    if (areFontsFamilyNamesDifferent(fonts)) {
        setFontFamily(std::nullopt);
        setFontTypeface(std::nullopt);
    } else if (areFontsTypefaceNamesDifferent(fonts)) {
        setFontTypeface(std::nullopt);
        if (const auto record = recordOf(fonts.front())) setFontFamily(record->familyName);
    } else {
        updatePropertiesForFont(fonts.front());
    }
    // Mixed sizes ask for 0, which the property keeps at its minimum.
    properties()->setFloat(areFontsSizesDifferent(fonts) ? 0.0f : KivTextAttribute::fontSize(fonts.front()),
                           FontSizeKey);
}

bool KivTextTool::areFontsFamilyNamesDifferent(const QVariantList& fonts) {
    return namesDiffer(fonts, [](const KivFontRecord& r) { return r.familyName; });
}

bool KivTextTool::areFontsTypefaceNamesDifferent(const QVariantList& fonts) {
    return namesDiffer(fonts, [](const KivFontRecord& r) { return r.typefaceName; });
}

bool KivTextTool::areFontsSizesDifferent(const QVariantList& fonts) {
    // A single size cannot be mixed. Sizes are compared exactly, so 12 and 12.01 count as
    // different.
    if (fonts.size() < 2) return false;
    const float first = KivTextAttribute::fontSize(fonts.front());
    return std::any_of(fonts.begin() + 1, fonts.end(),
                       [first](const QVariant& font) { return KivTextAttribute::fontSize(font) != first; });
}

bool KivTextTool::areNumericAttributesDifferent(const QVariantList& values, const QVariant& nullObject) {
    if (values.size() < 2) return false;
    // Nulls are replaced before comparing, so for underline the list null, 0 is uniform and null,
    // 1 is not.
    const auto number = [&](const QVariant& v) { return (v.isNull() ? nullObject : v).toDouble(); };
    const double first = number(values.front());
    return std::any_of(values.begin() + 1, values.end(), [&](const QVariant& v) { return number(v) != first; });
}

int KivTextTool::commonTextAlignmentInParagraphs(const QVariantList& styles) {
    // No paragraphs at all, like a paragraph without a style, counts as alignment 1.
    if (styles.isEmpty()) return 1;
    const auto alignmentOf = [](const QVariant& style) {
        return style.isNull() ? 1 : KivFontManager::systemTextAlignmentToKivTextAlignment(
                                        KivTextAttribute::alignment(style));
    };
    const int first = alignmentOf(styles.front());
    for (const QVariant& style : styles)
        if (alignmentOf(style) != first) return MixedAlignment;
    return first;
}

// Spacing has no mixed marker, so the largest line height stands for the whole range: 1.0, 1.5 and
// 1.2 give 1.5. A paragraph without a style counts as 0 and so never raises the result.
float KivTextTool::commonTextSpacingInParagraphs(const QVariantList& styles) {
    if (styles.isEmpty()) return 0.0f;
    float largest = styles.front().isNull() ? 0.0f : KivTextAttribute::lineHeight(styles.front());
    for (const QVariant& style : styles)
        largest = std::max(largest, style.isNull() ? 0.0f : KivTextAttribute::lineHeight(style));
    return largest;
}

void KivTextTool::updatePropertiesWithParagraphs(const QVariantList& styles) {
    properties()->setInteger(commonTextAlignmentInParagraphs(styles), TextAlignmentKey);
    properties()->setFloat(commonTextSpacingInParagraphs(styles), TextLineHeightKey);
}

void KivTextTool::updatePropertiesForParagraphStyle(const QVariant& style) {
    // The style holds the system's alignment number, which is translated back to the tool's own
    // before it is stored.
    properties()->setInteger(KivFontManager::systemTextAlignmentToKivTextAlignment(KivTextAttribute::alignment(style)),
                             TextAlignmentKey);
    // A multiple of 0 is the normal spacing.
    const float lineHeight = KivTextAttribute::lineHeight(style);
    properties()->setFloat(lineHeight > 0.0f ? lineHeight : 1.0f, TextLineHeightKey);
}

// --- Last good values -----------------------------------------------------------------------------------

void KivTextTool::saveCorrectPropertyValuesIfPossible() {
    // Saved only as a pair, so a restored typeface belongs with the family it was saved with.
    if (fontFamily_ && fontTypeface_) {
        lastGoodFontFamily_ = *fontFamily_;
        lastGoodFontTypeface_ = *fontTypeface_;
    }
    // Without a property set the alignment is treated as mixed, which leaves the saved one
    // untouched.
    const int alignment = properties() ? properties()->integerForKey(TextAlignmentKey) : MixedAlignment;
    if (alignment != MixedAlignment) lastGoodTextAlignment_ = alignment;
}

void KivTextTool::updatePropertiesToCorrectValuesIfNecessary() {
    // One unset name is enough to restore both. The family goes first because setFontFamily() may
    // choose a typeface, which the saved one then replaces. An empty saved name means no complete
    // pair was recorded, and the default is used.
    if (!fontFamily_ || !fontTypeface_) {
        setFontFamily(lastGoodFontFamily_.isEmpty() ? defaultFontFamily_ : lastGoodFontFamily_);
        setFontTypeface(lastGoodFontTypeface_.isEmpty() ? defaultFontTypeface_ : lastGoodFontTypeface_);
    }
    // Replaces the mixed marker with the last real alignment: after paragraphs of 1 and 2 were
    // selected while 2 was saved, the setting returns to 2.
    if (properties()->integerForKey(TextAlignmentKey) == MixedAlignment)
        properties()->setInteger(lastGoodTextAlignment_, TextAlignmentKey);
}
