#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// One colour of a swatch file: its name (null when the file gives none) and
// its four component values as read. Each file format's swatch says which
// components its colour model uses and how it is handed on.
class OVColorSwatch {
public:
    virtual ~OVColorSwatch() = default;

    QString name;
    QVariant wCoordinate;
    QVariant xCoordinate;
    QVariant yCoordinate;
    QVariant zCoordinate;

    virtual QVariantMap toDictionary() const { return {}; }

protected:
    // "w", "x", "y", "z" for the components named by `keys` (any of "wxyz"; a
    // lone "z" holds the first value, as for greys).
    QVariantMap coordinates(const char* keys) const;
};
