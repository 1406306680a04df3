/*
 * Separates a trailing counter from a name by scanning back over its ASCII digits, and tests
 * strings for emptiness.
 */
#include "foundation/NSStringAdditions.h"

#include <climits>

bool isEmptyString(const QString& string) { return string.isEmpty(); }

void splitName(const QString& string, QString* name, qint64* andCounter) {
    qsizetype last = string.size() - 1;
    while (last >= 0 && string.at(last).isDigit() && string.at(last).unicode() < 128) --last;
    QString base = string;
    qint64 counter = 0;
    // For "Sketch 12" the scan stops at index 6, the blank. Digits alone leave last at -1, and no
    // trailing digits leave it at the final character.
    if (last >= 0 && last < string.size() - 1 && string.at(last) == QLatin1Char(' ')) {
        base = string.left(last);
        bool ok = false;
        const qint64 digits = string.mid(last + 1).toLongLong(&ok);
        counter = ok && digits <= INT_MAX ? digits : INT_MAX;
    }
    if (name) *name = base;
    if (andCounter) *andCounter = counter;
}
