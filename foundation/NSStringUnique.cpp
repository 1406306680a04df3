#include "foundation/NSStringUnique.h"

#include "foundation/NSStringAdditions.h"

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
    const bool hasExtension = dot > 0;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const QString base = baseFilename(hasExtension ? name.left(dot) : name);
    QString stem = base;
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
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QString(std::max<qsizetype>(1, safe.size()), QLatin1Char('_'));
    return safe;
}
