#include "foundation/NSStringFullPathExtension.h"

namespace {

// Where the extensions of the last component begin (at their first dot), or -1.
// A leading dot belongs to the name, and a trailing dot starts no extension.
qsizetype extensionsStart(const QString& name) {
    const qsizetype component = name.lastIndexOf(QLatin1Char('/')) + 1;
    qsizetype end = name.size();
    qsizetype start = -1;
    for (;;) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'), end - 1);
        if (dot <= component || dot >= end - 1) return start;
        start = dot;
        end = dot;
    }
}

}  // namespace

QString fullPathExtension(const QString& name) {
    const qsizetype start = extensionsStart(name);
    return start < 0 ? QString() : name.mid(start + 1);
}

QString stringByDeletingFullPathExtension(const QString& name) {
    const qsizetype start = extensionsStart(name);
    return start < 0 ? name : name.left(start);
}
