#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

class Error;
class QXmlStreamReader;

// Reads an XML property list: dict (QVariantMap), array (QVariantList),
// string, true, false, integer, real, date (as its text) and data (bytes).
// Anything else, or XML that is not well formed, is refused with an error
// naming the line; nothing is returned half read.
class MVPropertyListReader {
public:
    // The root value of the text, or none with `error` filled.
    [[nodiscard]] static std::optional<QVariant> propertyListWithData(const QByteArray& data, Error* error);
    // The file's root dictionary, or none (no file, not a property list, or a root that is no dictionary).
    [[nodiscard]] static std::optional<QVariantMap> dictionaryWithContentsOfFile(const QString& path, Error* error);

    static const QString ErrorDomain;  // "MVPropertyListReader"

private:
    static std::optional<QVariant> readValue(QXmlStreamReader& xml, QString* problem);
};
