/*
 * Looks up blend keys in a hash that is filled from a resource on first use and then shared by all
 * callers.
 */
#include "formats/psd/OVBlendingModeEnumMap.h"

#include <QFile>
#include <QXmlStreamReader>

const QHash<QString, int>& OVBlendingModeEnumMap::map() {
    // A local static is initialised once, even with several threads calling. If the resource could
    // not be read, the table stays empty for the rest of the run.
    static const QHash<QString, int> table = readPropertyList(QStringLiteral(":/formats/OVBlendingModeEnumMap.plist"));
    return table;
}

std::optional<int> OVBlendingModeEnumMap::blendingModeForKey(const QString& key) {
    // Searched with constFind() so that a missing key is told apart from a mode whose number is 0.
    const auto found = map().constFind(key);
    if (found == map().constEnd()) return std::nullopt;
    return *found;
}

QHash<QString, int> OVBlendingModeEnumMap::readPropertyList(const QString& path) {
    QHash<QString, int> table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return table;
    QXmlStreamReader xml(&file);
    QString key;
    // atEnd() also turns true on an XML error, so the pairs read before it are kept.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("key")) {
            key = xml.readElementText();
        } else if (xml.name() == QLatin1String("integer") && !key.isNull()) {
            bool ok = false;
            const int value = xml.readElementText().toInt(&ok);
            if (ok) table.insert(key, value);
            // Back to null, so an integer without a key of its own is ignored, and a number that
            // did not parse uses up its key.
            key = QString();
        }
    }
    return table;
}
