/*
 * Shows four style toggles backed by two kinds of setting. Underline and strikethrough are
 * integers under their own keys. Bold and italic have no setting of their own: they are derived
 * from the typeface name, and toggling one asks the font manager for another typeface of the
 * family and writes that name. The view needs configure before it can read or write anything; from
 * then on the family decides which buttons are enabled, and the stored values decide which are
 * selected.
 */
#include "app/panels/text/MVFontStyleView.h"

#include "app/panels/text/MVFontToggleButton.h"
#include "engine/properties/KivProperties.h"
#include "engine/properties/KivStringObject.h"
#include "engine/text/KivFontManager.h"
#include "platform/NotificationCenter.h"

#include <QResizeEvent>

namespace {

QFont glyphFont(int points, int weight = QFont::Normal, bool italic = false) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

}  // namespace

MVFontStyleView::MVFontStyleView(QWidget* parent) : QWidget(parent) {
    QFont underline = glyphFont(16);
    underline.setUnderline(true);
    QFont strikethrough = glyphFont(22, QFont::Light);
    strikethrough.setStrikeOut(true);
    boldButton_ = new MVFontToggleButton(QStringLiteral("B"), glyphFont(16, QFont::Bold), this);
    italicButton_ = new MVFontToggleButton(QStringLiteral("I"), glyphFont(16, QFont::Normal, true), this);
    underlineButton_ = new MVFontToggleButton(QStringLiteral("U "), underline, this);
    strikethroughButton_ = new MVFontToggleButton(QStringLiteral("s "), strikethrough, this);
    boldButton_->setObjectName(QStringLiteral("boldButton"));
    italicButton_->setObjectName(QStringLiteral("italicButton"));
    underlineButton_->setObjectName(QStringLiteral("underlineButton"));
    strikethroughButton_->setObjectName(QStringLiteral("strikethroughButton"));
    boldButton_->setPressHandler([this] { boldButtonAction(); });
    italicButton_->setPressHandler([this] { italicButtonAction(); });
    underlineButton_->setPressHandler([this] { underlineButtonAction(); });
    strikethroughButton_->setPressHandler([this] { strikethroughButtonAction(); });
    // Until the first layout the buttons stand a little right of each fifth of the width they were made with.
    const float step = static_cast<float>(width()) / 5;
    // Qt gives a new child widget a width of 100, so the step is 20 and the buttons start at x =
    // 30, 50, 70 and 90.
    int k = 1;
    for (MVFontToggleButton* button : {boldButton_, italicButton_, underlineButton_, strikethroughButton_})
        button->move(static_cast<int>(static_cast<float>(k++) * step + 10), 0);
    NotificationCenter::defaultCenter()->addObserver(this, KivFontManager::FontListDidChangeNotification, nullptr,
                                                     [this](const Notification&) {
                                                         // Installing or removing a font can change the
                                                         // manager's answers although the family and typeface
                                                         // names stay the same, so both states are worked out
                                                         // again.
                                                         enableDisableCorrectButtons();
                                                         updateSelectedButtons();
                                                     });
}

// The observer's lambda captures this, so it must not stay registered beyond the view's life.
MVFontStyleView::~MVFontStyleView() { NotificationCenter::defaultCenter()->removeObserver(this); }

QSize MVFontStyleView::sizeHint() const { return {320, MVFontToggleButton::Side}; }

void MVFontStyleView::configure(const QString& underlinePropertyName, const QString& strikethroughPropertyName,
                                const QString& typefaceObjectName, const QString& familyName,
                                const std::shared_ptr<KivProperties>& properties) {
    underlinePropertyName_ = underlinePropertyName;
    strikethroughPropertyName_ = strikethroughPropertyName;
    typefaceObjectName_ = typefaceObjectName;
    familyName_ = familyName;
    properties_ = properties;
    // Both updates read the members set above, so they have to follow the assignments.
    enableDisableCorrectButtons();
    updateSelectedButtons();
}

void MVFontStyleView::updateFromFontFamily(const QString& familyName) {
    // An unchanged family needs no new lookup. An empty name is let through even when it equals
    // the current one, so that case always ends with bold and italic disabled.
    if (!familyName.isEmpty() && familyName == familyName_) return;
    familyName_ = familyName;
    // Only the enabled states are renewed here; the selected ones also depend on the typeface and
    // are renewed by updateSelectedButtons.
    enableDisableCorrectButtons();
}

void MVFontStyleView::enableDisableCorrectButtons() {
    // These two do not depend on the font, so they stay available without a family or a font
    // manager.
    underlineButton_->setEnabled(true);
    strikethroughButton_->setEnabled(true);
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    // With no manager or an empty family the checks below stop early, the manager is not asked,
    // and both buttons are disabled.
    const bool known = manager && !familyName_.isEmpty();
    boldButton_->setEnabled(known && manager->boldSupportedForFamilyName(familyName_));
    italicButton_->setEnabled(known && manager->italicSupportedForFamilyName(familyName_));
}

void MVFontStyleView::updateSelectedButtons() {
    // Exactly 1 counts as on, the value toggleInteger writes; any other number shows as off.
    underlineButton_->setSelected(properties_ && properties_->integerForKey(underlinePropertyName_) == 1);
    strikethroughButton_->setSelected(properties_ && properties_->integerForKey(strikethroughPropertyName_) == 1);
    const QString face = typeface();
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    // The manager is asked about weight and slant only for a typeface it confirms for this family.
    // Otherwise both buttons show as off, for instance when the bound font is not installed.
    const bool installed = manager && !familyName_.isEmpty() && !face.isEmpty() &&
                           manager->fontExistsForFamilyName(familyName_, face);
    boldButton_->setSelected(installed && manager->boldForFamilyName(familyName_, face));
    italicButton_->setSelected(installed && manager->italicForFamilyName(familyName_, face));
}

// Read from the properties at each call rather than cached, so a typeface written elsewhere is
// seen. The result is empty without properties, with an empty slot or with an object of another
// type.
QString MVFontStyleView::typeface() const {
    if (!properties_) return {};
    const auto object = std::dynamic_pointer_cast<KivStringObject>(properties_->objectNamed(typefaceObjectName_));
    return object ? object->string : QString();
}

void MVFontStyleView::writeTypeface(const QString& typeface) {
    // A finder that returns an empty name leaves the bound typeface as it was instead of clearing
    // it.
    if (!properties_ || typeface.isEmpty()) return;
    properties_->setObject(std::make_shared<KivStringObject>(typeface), typefaceObjectName_);
}

// Shared by bold and italic; the finders are pointers to font manager methods that take a family
// and a typeface and return a typeface name.
void MVFontStyleView::toggleTypeface(MVFontToggleButton* button, TypefaceFinder on, TypefaceFinder off) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager) return;
    // The flip comes first because the new state picks the finder. If bold was off, it is now on,
    // so the bold finder runs with the current typeface and its result is written.
    button->setSelected(!button->isSelected());
    writeTypeface(((*manager).*(button->isSelected() ? on : off))(familyName_, typeface()));
}

void MVFontStyleView::boldButtonAction() {
    toggleTypeface(boldButton_, &KivFontManager::boldTypefaceNameForFamilyName,
                   &KivFontManager::nonBoldTypefaceNameForFamilyName);
}

void MVFontStyleView::italicButtonAction() {
    toggleTypeface(italicButton_, &KivFontManager::italicTypefaceNameForFamilyName,
                   &KivFontManager::nonItalicTypefaceNameForFamilyName);
}

// The counterpart for plain integer settings: the flipped state is stored as 1 or 0, and without
// properties only the button changes.
void MVFontStyleView::toggleInteger(MVFontToggleButton* button, const QString& key) {
    button->setSelected(!button->isSelected());
    if (properties_) properties_->setInteger(button->isSelected() ? 1 : 0, key);
}

void MVFontStyleView::underlineButtonAction() { toggleInteger(underlineButton_, underlinePropertyName_); }
void MVFontStyleView::strikethroughButtonAction() { toggleInteger(strikethroughButton_, strikethroughPropertyName_); }

void MVFontStyleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Button positions depend on the width, so each resize recomputes them and replaces the
    // constructor's provisional ones.
    updateLayout();
}

void MVFontStyleView::updateLayout() {
    // The buttons' centres at 1/5 to 4/5 of the width.
    const float step = static_cast<float>(width()) / 5;
    // Subtracting 22, half of 44, turns a centre into a left edge. For a width of 320 the step is
    // 64, the centres are 64, 128, 192 and 256, and the left edges 42, 106, 170 and 234.
    int k = 1;
    for (MVFontToggleButton* button : {boldButton_, italicButton_, underlineButton_, strikethroughButton_})
        button->setGeometry(static_cast<int>(static_cast<float>(k++) * step - 22), 0, MVFontToggleButton::Side,
                            height());
}
