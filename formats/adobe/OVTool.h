#pragma once

#include <QString>
#include <QVariantMap>

// One tool preset of a tool-preset file: its name (every code unit read) and
// its settings descriptor.
struct OVTool {
    QString name;
    QVariantMap descriptor;

    QVariantMap toDictionary() const {
        return {{QStringLiteral("name"), name}, {QStringLiteral("settings"), descriptor}};
    }
};
