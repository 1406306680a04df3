#include "app/panels/text/MVTextToolController.h"

#include "engine/text/KivFontManager.h"

#include <QFont>
#include <QRawFont>

#include <algorithm>

QVariantList MVTextToolController::arrayTableItems() {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager) return {};
    QVariantList items;
    // Both lists come sorted without regard to case.
    const QStringList families = manager->usersSortedFamilyNames() + manager->sortedFamilyNames();
    for (const QString& family : families) {
        QVariantMap item{
            {"uniqId", family}, {"title", family}, {"popOnSelect", false}, {"deletable", manager->canDeleteFamily(family)}};
        if (const auto font = fontDrawing(family, manager->defaultPostscriptNameForFamilyName(family), 20))
            item.insert("font", *font);
        const QStringList typefaces = manager->sortedTypefaceNamesForFamilyName(family);
        if (typefaces.size() >= 2) {
            QVariantList subitems;
            for (const QString& typeface : typefaces) {
                const QString postscriptName = manager->postscriptNameForFamilyName(family, typeface);
                QVariantMap subitem{{"uniqId", postscriptName}, {"title", typeface}, {"popOnSelect", true}};
                if (const auto font = fontDrawing(typeface, postscriptName, 20)) subitem.insert("font", *font);
                subitems << subitem;
            }
            item.insert("subitems", subitems);
        }
        items << item;
    }
    return items;
}

bool MVTextToolController::isArrayTableEditable(const QVariantList& items) {
    return std::any_of(items.begin(), items.end(),
                       [](const QVariant& item) { return item.toMap().value("deletable").toBool(); });
}

void MVTextToolController::updateSelectedItem(QVariantMap& item, const QString& familyName,
                                              const QString& typefaceName) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (!manager || !item.contains("subitems") || familyName.isEmpty()) return;
    item.insert("selectedSubitemId", manager->fontExistsForFamilyName(familyName, typefaceName)
                                         ? manager->postscriptNameForFamilyName(familyName, typefaceName)
                                         : manager->defaultPostscriptNameForFamilyName(familyName));
}

std::optional<QFont> MVTextToolController::fontDrawing(const QString& text, const QString& postscriptName,
                                                      double points) {
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    const std::optional<KivFontRecord> record = manager ? manager->getDictForPostscriptName(postscriptName) : std::nullopt;
    if (!record) return std::nullopt;
    // The file's own names, which the window system's font list knows it by.
    const QRawFont raw = manager->rawFontForPostscriptName(postscriptName, points);
    if (!raw.isValid()) return std::nullopt;
    const QList<quint32> glyphs = raw.glyphIndexesForString(text);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isSpace()) continue;
        // A character the face lacks, or draws as nothing.
        if (!raw.supportsCharacter(text[i]) || i >= glyphs.size() || raw.boundingRect(glyphs[i]).isEmpty())
            return std::nullopt;
    }
    QFont font(raw.familyName());
    font.setStyleName(raw.styleName());
    font.setPointSizeF(points);
    return font;
}
