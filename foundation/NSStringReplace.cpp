/*
 * Cuts tagged spans out of a string by keeping alternate pieces of a split.
 */
#include "foundation/NSStringReplace.h"

#include <QStringList>

QString stringByRemovingStringBetweenTags(const QString& string, const QString& tag) {
    if (tag.isEmpty()) return string;
    const QStringList pieces = string.split(tag);
    QString result;
    // With tag "#", "a#b#c" gives "ac".
    for (qsizetype i = 0; i < pieces.size(); i += 2) result += pieces[i];
    return result;
}
