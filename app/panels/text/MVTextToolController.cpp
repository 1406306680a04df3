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
        QVariantMap item{{"uniqId", family},
                         {"title", family},
                         {"font", fontWithPostscriptName(manager->defaultPostscriptNameForFamilyName(family), 20)},
                         {"popOnSelect", false},
                         {"deletable", manager->canDeleteFamily(family)}};
        const QStringList typefaces = manager->sortedTypefaceNamesForFamilyName(family);
        if (typefaces.size() >= 2) {
            QVariantList subitems;
            for (const QString& typeface : typefaces) {
                const QString postscriptName = manager->postscriptNameForFamilyName(family, typeface);
                subitems << QVariantMap{{"uniqId", postscriptName},
                                        {"title", typeface},
                                        {"font", fontWithPostscriptName(postscriptName, 20)},
                                        {"popOnSelect", true}};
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

QFont MVTextToolController::fontWithPostscriptName(const QString& postscriptName, double points) {
    QFont font;
    const std::shared_ptr<KivFontManager> manager = KivFontManager::sharedInstance();
    if (const std::optional<KivFontRecord> record =
            manager ? manager->getDictForPostscriptName(postscriptName) : std::nullopt) {
        // The file's own names, which the window system's font list knows it by.
        const QRawFont raw = manager->rawFontForPostscriptName(postscriptName, points);
        font.setFamily(raw.isValid() ? raw.familyName() : record->familyName);
        font.setStyleName(raw.isValid() ? raw.styleName() : record->typefaceName);
    }
    font.setPointSizeF(points);
    return font;
}
