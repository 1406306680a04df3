/*
 * Reads a canvas shader's source from its Qt resource on each call, without caching, and decodes
 * it as UTF-8.
 */
#include "app/canvas/MVCanvasShaders.h"

#include <QFile>

#include <stdexcept>

QString MVCanvasShaders::text(const QString& name) {
    QFile file(QStringLiteral(":/shaders/canvas/%1.glsl").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("missing canvas shader resource " + name.toStdString());
    return QString::fromUtf8(file.readAll());
}
