/*
 * Loads shader texts from the program's resources on first request and keeps them for the rest of
 * the run, so later requests for a name return the same string.
 */
#include "engine/graph/KivShaderSource.h"

#include <QFile>

#include <map>
#include <mutex>
#include <stdexcept>

const QString& KivShaderSource::text(const QString& name) {
    static std::mutex mutex;
    static std::map<QString, QString> texts;  // a node map: the references handed out stay valid
    // Held while loading too, so two threads asking for one name read the file once. A failed open
    // stores nothing, and the next call tries again.
    const std::lock_guard<std::mutex> lock(mutex);
    const auto it = texts.find(name);
    if (it != texts.end()) return it->second;
    QFile file(QStringLiteral(":/shaders/graph/%1.glsl").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("no shader source \"" + name.toStdString() + ".glsl\" among the program's resources");
    return texts.emplace(name, QString::fromUtf8(file.readAll())).first->second;
}
