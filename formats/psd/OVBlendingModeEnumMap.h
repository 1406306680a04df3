#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The table "OVBlendingModeEnumMap" from the PSD blend keys ("norm", "mul ",
// "pass"…) to the engine's blend modes of the same name. Read once from the
// program's resources.
class OVBlendingModeEnumMap {
public:
    static const QHash<QString, int>& map();
    static std::optional<int> blendingModeForKey(const QString& key);
    // The key/integer pairs of a property list's top dictionary; empty when unreadable.
    static QHash<QString, int> readPropertyList(const QString& path);
};
