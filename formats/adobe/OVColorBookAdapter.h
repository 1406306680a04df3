#pragma once

#include "formats/adobe/OVColorBookMappingProtocol.h"

#include <optional>

// Colour books as property lists in a folder: "bookMap.plist" names each
// book's list by its identifier; a book's list maps colour keys to colours.
// The book map is read once, a book on every lookup.
class OVColorBookAdapter : public OVColorBookMappingProtocol {
public:
    explicit OVColorBookAdapter(QString folder = QStringLiteral(":/formats"));

    std::optional<QVariantMap> colorDescriptorForColorBookKey(const QString& key,
                                                              const QString& bookIdentifier) override;
    const QVariantMap& colorBookMap();
    // The book's colours; nothing for an unknown identifier or list.
    std::optional<QVariantMap> colorBookForBookIdentifier(const QString& identifier);

private:
    QString folder_;
    std::optional<QVariantMap> colorBookMap_;
};
