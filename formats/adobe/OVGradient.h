#pragma once

#include <QString>
#include <QVariantMap>

#include <cstdint>

// A gradient read from a GRD file: its name and the file version it came from.
class OVGradient {
public:
    virtual ~OVGradient() = default;

    QString name;

    virtual uint16_t version() const = 0;
    // "name" and "version"; each kind adds its own keys.
    virtual QVariantMap toDictionary() const;
};
