#pragma once

#include <QString>
#include <QVariant>

// Reads an XML property list: dict → QVariantMap, array → QVariantList,
// string and key → QString, integer → qlonglong, real → double, true/false →
// bool. An unreadable file gives an invalid QVariant.
class OVPropertyList {
public:
    static QVariant read(const QString& path);
};
