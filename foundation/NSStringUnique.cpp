/*
 * Derives names that avoid a given list, carry a suffix word or fit file-system limits. The
 * counter logic rests on splitName, which baseFilename and filenameEndsWithANumber wrap for the
 * other functions. Everything works on text alone, with case-sensitive matches; the disk is not
 * consulted.
 */
#include "foundation/NSStringUnique.h"

#include "foundation/NSStringAdditions.h"

#include <QTextBoundaryFinder>

QString baseFilename(const QString& name) {
    QString base;
    splitName(name, &base, nullptr);
    return base;
}

bool filenameEndsWithANumber(const QString& name) {
    qint64 counter = 0;
    splitName(name, nullptr, &counter);
    return counter != 0;
}

bool filenameEndsWithASuffixAndACounter(const QString& name, const QString& suffix) {
    if (!filenameEndsWithANumber(name)) return false;
    const QStringList parts = name.split(QLatin1Char(' '));
    // "Sketch copy 3" has three parts with "copy" next to last, while "copy 3" has too few. A
    // suffix that itself holds a blank never matches, because the parts are split at blanks.
    return parts.size() > 2 && parts.at(parts.size() - 2) == suffix;
}

QString baseName(const QString& name, const QString& withSuffix) {
    if (isEmptyString(withSuffix)) return name;
    if (filenameEndsWithASuffixAndACounter(name, withSuffix)) return baseFilename(name);
    const QString ending = QLatin1Char(' ') + withSuffix;
    if (name.endsWith(ending)) return name;
    return name + ending;
}

QString uniqueFilename(const QString& name, const QStringList& withinFilenames) {
    if (!withinFilenames.contains(name)) return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A leading dot belongs to the name, so ".profile" has no extension.
    const bool hasExtension = dot > 0;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const QString base = baseFilename(hasExtension ? name.left(dot) : name);
    QString stem = base;
    // The first pass tries the base without a counter: if "a 5.png" is taken, "a.png" is tried
    // before "a 2.png".
    for (qint64 counter = 2;; ++counter) {
        const QString candidate = stem + extension;
        if (!withinFilenames.contains(candidate)) return candidate;
        stem = base + QLatin1Char(' ') + QString::number(counter);
    }
}

QString safeFilename(const QString& name) {
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('-'));
    safe.replace(QChar(0), QLatin1Char('-'));
    // The length is kept where there is one: ".." becomes "__", and an empty name becomes "_".
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QString(std::max<qsizetype>(1, safe.size()), QLatin1Char('_'));
    return safe;
}

QString truncatedToBytes(const QString& name, qsizetype maximumBytes) {
    if (name.toUtf8().size() <= maximumBytes) return name;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    qsizetype bytes = 0;
    // Each step measures one whole grapheme, and end marks the last one that fits. toNextBoundary
    // gives -1 past the end, which stops the loop. If even the first grapheme is too large, the
    // result is empty.
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        const qsizetype size = QStringView(name).mid(end, next - end).toUtf8().size();
        if (bytes + size > maximumBytes) break;
        bytes += size;
        end = next;
    }
    QString cut = name.left(end);
    while (cut.endsWith(QLatin1Char(' '))) cut.chop(1);
    return cut;
}
