/*
 * Builds one application-wide Qt style sheet out of separately stored parts and supplies a palette
 * in the same colours. A change of appearance rewrites or removes one entry in the map behind
 * parts(), after which install() joins the entries and replaces the application's whole sheet.
 * Scoped rules reach widgets through a dynamic property: setContainerClass marks a container, and
 * selectorFor writes the selector that matches the mark.
 */
#include "app/shell/MVAppearance.h"

#include "foundation/UIColorInterface.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QMap>
#include <QStyle>
#include <QWidget>

namespace {

QColor toQColor(const Color& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red()), static_cast<float>(colour.green()),
                            static_cast<float>(colour.blue()), static_cast<float>(colour.alpha()));
}

// The channels are integers from 0 to 255, alpha included, so opaque black becomes "rgba(0, 0, 0,
// 255)".
QString css(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

// The application's style sheet is assembled from named parts, so that every
// scope can be set again and the unscoped part taken back on its own.
QMap<QString, QString>& parts() {
    static QMap<QString, QString> sheetParts;
    return sheetParts;
}

void install() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication the parts stay in the map, and the next install() that finds one
    // applies them.
    if (!application) return;
    QString sheet;
    // QMap iterates in key order, so the prefixes "0", "1" and "2" put the global part first, then
    // the scopes, then the button overrides. Between rules of equal specificity the later one
    // wins, which lets an override beat its scope.
    for (auto it = parts().cbegin(); it != parts().cend(); ++it) sheet += it.value();
    application->setStyleSheet(sheet);
}

// The chain runs from the outermost container inwards. {"A", "B"} gives two attribute selectors
// joined by a space, the descendant combinator, and so matches a B somewhere inside an A. An empty
// chain gives an empty string, which scoped() takes as no scope.
QString selectorFor(const QStringList& chain) {
    QStringList scopes;
    for (const QString& className : chain)
        scopes << QStringLiteral("*[%1=\"%2\"]").arg(QLatin1String(MVAppearance::ContainerProperty), className);
    return scopes.join(QLatin1Char(' '));
}

// The selector list of `widgets` inside the scope.
QString scoped(const QString& scope, const QStringList& widgets) {
    QStringList selectors;
    // The scope is repeated before each widget, because a comma in a selector list starts a new
    // selector and a single prefix would cover only the first.
    for (const QString& widget : widgets) selectors << (scope.isEmpty() ? widget : scope + QLatin1Char(' ') + widget);
    return selectors.join(QStringLiteral(", "));
}

// The family has to match an installed name exactly, otherwise the fallback is used. QFontDatabase
// needs a QGuiApplication, so style sheets can be built only once one exists.
QString fontFamily(const QString& wanted) {
    return QFontDatabase::families().contains(wanted) ? wanted : QStringLiteral("DejaVu Sans");
}

}  // namespace

const char* const MVAppearance::ContainerProperty = "morvessanContainer";

const QStringList& MVAppearance::containerClasses() {
    static const QStringList classes{QStringLiteral("MVBasicNavigationController"),
                                     QStringLiteral("MVTableViewController"),
                                     QStringLiteral("MVBasicPresetController"), QStringLiteral("MVAppController")};
    return classes;
}

// The class name has to equal the one in a chain, letter for letter, for the scoped rules to
// match.
void MVAppearance::setContainerClass(QWidget* widget, const QString& className) {
    if (!widget) return;
    widget->setProperty(ContainerProperty, className);
    // The property takes part in selectors only once the style sees it again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QColor MVAppearance::darkerGrayColor() { return toQColor(morvessanDarkerGrayColor()); }
QColor MVAppearance::darkGrayColor() { return toQColor(morvessanDarkGrayColor()); }
QColor MVAppearance::lightGrayColor() { return toQColor(morvessanLightGrayColor()); }
QColor MVAppearance::orangeColor() { return toQColor(morvessanOrangeColor()); }
QColor MVAppearance::shadowGrayColor() { return toQColor(Color::colorWithWhite(0.7, 1.0)); }

// Returns the text only; the callers store it under a key and install it. The same rules serve the
// global part, with an empty chain, and each scope.
QString MVAppearance::styleSheetForChain(const QStringList& chain) {
    const QString scope = selectorFor(chain);
    const QString darker = css(darkerGrayColor());
    const QString dark = css(darkGrayColor());
    const QString light = css(lightGrayColor());
    const QString shadow = css(shadowGrayColor());
    const QString semibold = fontFamily(QStringLiteral("KohinoorDevanagari-Semibold"));
    const QString lightFont = fontFamily(QStringLiteral("KohinoorDevanagari-Light"));
    QString sheet;
    // Bars across the top: opaque, with a shadow line under them.
    sheet += QStringLiteral("%1 { background-color: %2; color: %3; border-bottom: 1px solid %4; "
                            "font-family: \"%5\"; font-weight: 600; font-size: 17px; }\n")
                 .arg(scoped(scope, {QStringLiteral("QMenuBar")}), darker, light, shadow, semibold);
    // Bar buttons: the same light grey in every state.
    sheet += QStringLiteral("%1 { color: %2; background: transparent; font-family: \"%3\"; font-weight: 300; "
                            "font-size: 17px; }\n")
                 .arg(scoped(scope, {QStringLiteral("QMenuBar::item"), QStringLiteral("QToolButton"),
                                     QStringLiteral("QToolButton:disabled"), QStringLiteral("QMenuBar::item:disabled")}),
                      light, lightFont);
    // Tool bars: the darker grey at the bottom position with a shadow line; their tint is the dark grey.
    sheet += QStringLiteral("%1 { background-color: %2; border-top: 1px solid %3; color: %4; }\n")
                 .arg(scoped(scope, {QStringLiteral("QToolBar")}), darker, shadow, light);
    // The pseudo-states make these selectors more specific than the plain QToolButton rule above,
    // so the dark grey replaces its transparent background while a button is checked or pressed.
    sheet += QStringLiteral("%1 { background-color: %2; }\n")
                 .arg(scoped(scope, {QStringLiteral("QToolButton:checked"), QStringLiteral("QToolButton:pressed")}),
                      dark);
    sheet += QStringLiteral("%1 { background-color: %2; }\n")
                 .arg(scoped(scope, {QStringLiteral("QProgressBar::chunk")}), light);
    sheet += QStringLiteral("%1 { color: %2; }\n")
                 .arg(scoped(scope, {QStringLiteral("QSpinBox"), QStringLiteral("QCheckBox"), QStringLiteral("QTabBar::tab"),
                                     QStringLiteral("QHeaderView::section")}),
                      light);
    // Switches are orange when on.
    sheet += QStringLiteral("%1 { background-color: %2; border: 1px solid %3; }\n")
                 .arg(scoped(scope, {QStringLiteral("QCheckBox::indicator:checked")}), css(orangeColor()), light);
    sheet += QStringLiteral("%1 { selection-background-color: white; selection-color: black; }\n")
                 .arg(scoped(scope, {QStringLiteral("QLineEdit")}));
    sheet += QStringLiteral("%1 { selection-background-color: %2; }\n")
                 .arg(scoped(scope, {QStringLiteral("QAbstractItemView")}), light);
    return sheet;
}

// Returned, not installed. Setting a role without a group covers the active, inactive and disabled
// groups alike, so disabled text keeps the light grey too.
QPalette MVAppearance::palette() {
    QPalette palette;
    const QColor window = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, darkerGrayColor());
    palette.setColor(QPalette::Button, darkerGrayColor());
    palette.setColor(QPalette::WindowText, lightGrayColor());
    palette.setColor(QPalette::Text, lightGrayColor());
    palette.setColor(QPalette::ButtonText, lightGrayColor());
    palette.setColor(QPalette::Highlight, orangeColor());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    return palette;
}

void MVAppearance::applyAppearanceToMorvessanViewControllers() {
    // Each class becomes a chain of its own with one element, so the containers are styled
    // independently and need not be nested in each other.
    for (const QString& className : containerClasses()) applyAppearanceToMorvessanViewController({className});
}

void MVAppearance::applyAppearanceToMorvessanViewController(const QStringList& chain) {
    // The key is made from the chain, so applying the same chain again replaces its part and does
    // not add a second copy.
    parts()[QStringLiteral("1 scope ") + chain.join(QLatin1Char('/'))] = styleSheetForChain(chain);
    install();
}

void MVAppearance::apply() {
    parts()[QStringLiteral("0 global")] = styleSheetForChain({});
    install();
}

void MVAppearance::reset() {
    // Only the unscoped part goes; scopes and button overrides stay in force. Removing an absent
    // key does nothing, so this may be called without an earlier apply().
    parts().remove(QStringLiteral("0 global"));
    install();
}

// Reads the keys "color" and "font" and ignores others. Each call replaces the chain's whole
// override: a colour set first is lost when a second call passes only a font.
void MVAppearance::barButtonItemAppearanceWhenContainerIn(const QStringList& chain, const QVariantMap& attributes) {
    const QString key = QStringLiteral("2 buttons ") + chain.join(QLatin1Char('/'));
    // An empty map withdraws the override, and the rules of the scope and the global part show
    // through again.
    if (attributes.isEmpty()) {
        parts().remove(key);
        install();
        return;
    }
    QStringList declarations;
    if (attributes.contains(QStringLiteral("color")))
        declarations << QStringLiteral("color: %1;").arg(css(attributes.value(QStringLiteral("color")).value<QColor>()));
    if (attributes.contains(QStringLiteral("font"))) {
        const QFont font = attributes.value(QStringLiteral("font")).value<QFont>();
        declarations << QStringLiteral("font-family: \"%1\";").arg(font.family());
        // A QFont holds its size in either pixels or points and reports -1 for the other. A font
        // set to 17 pixels gives "font-size: 17px;", while one set to 12 points fails the first
        // test and gives "font-size: 12pt;".
        if (font.pixelSize() > 0) declarations << QStringLiteral("font-size: %1px;").arg(font.pixelSize());
        else if (font.pointSizeF() > 0) declarations << QStringLiteral("font-size: %1pt;").arg(font.pointSizeF());
    }
    const QString scope = selectorFor(chain);
    // QToolButton and its disabled state are listed with the same selectors as in
    // styleSheetForChain, so for the same chain the specificity is equal and the later position of
    // this part decides.
    parts()[key] = QStringLiteral("%1 { %2 }\n")
                       .arg(scoped(scope, {QStringLiteral("QToolButton"), QStringLiteral("QToolButton:pressed"),
                                           QStringLiteral("QToolButton:disabled"), QStringLiteral("QMenuBar::item")}),
                            declarations.join(QLatin1Char(' ')));
    install();
}
