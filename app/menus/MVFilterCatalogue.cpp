/*
 * Turns the engine's filter dictionaries into menu rows and finds the remembered filter's title
 * among them by class name.
 */
#include "app/menus/MVFilterCatalogue.h"

#include "engine/adjustments/KivFilterable.h"

#include <QVariantMap>

const std::vector<MVFilterCatalogue::Row>& MVFilterCatalogue::allRows() {
    // Filled at the first call and kept for the life of the program.
    static const std::vector<Row> rows = [] {
        std::vector<Row> all;
        for (const QVariant& row : KivFilterable::getAllDicts()) {
            const QVariantMap dict = row.toMap();
            all.push_back({dict.value(QStringLiteral("title")).toString(), dict.value(QStringLiteral("uniqId")).toString()});
        }
        return all;
    }();
    return rows;
}

QString MVFilterCatalogue::lastFilterName(const QString& lastFilterClass) {
    if (lastFilterClass.isEmpty()) return QStringLiteral("Apply Last Filter");
    for (const Row& row : allRows())
        if (row.uniqId == lastFilterClass) return row.title;
    return QStringLiteral("Uknown Filter");
}

QString MVFilterCatalogue::lastFilterMenuTitle(const QString& lastFilterClass) {
    // Works on a copy, so the catalogue keeps its dots: "Sharpen..." reads "Sharpen" here.
    return lastFilterName(lastFilterClass).remove(QStringLiteral("..."));
}
