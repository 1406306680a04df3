#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// Finds a colour of a named colour book: {"colorModel", "w", "x", "y", "z"}.
class OVColorBookMappingProtocol {
public:
    virtual ~OVColorBookMappingProtocol() = default;
    // Nothing without a book identifier, or for an unknown book or colour.
    virtual std::optional<QVariantMap> colorDescriptorForColorBookKey(const QString& key,
                                                                      const QString& bookIdentifier) = 0;
};
