/*
 * Turns XML text into nested QVariants by recursive descent over one forward-only
 * QXmlStreamReader. The file entry point hands its bytes to the data entry point, which checks the
 * plist wrapper and has the recursive step build the value inside. That step starts on a value's
 * start element and, on success, leaves the reader on the matching end element, which the loops
 * and the wrapper check rely on. Failures show either as a message about the structure or as the
 * stream's own error state, and both end up in one Error.
 */
#include "app/menus/MVPropertyListReader.h"

#include "platform/Error.h"

#include <QFile>
#include <QXmlStreamReader>

const QString MVPropertyListReader::ErrorDomain = QStringLiteral("MVPropertyListReader");

namespace {

// Moves to the next start or end element, skipping text between elements.
bool nextElement(QXmlStreamReader& xml) {
    // atEnd() is also true once the reader has hit an error, so a false result means end of input
    // or malformed XML; hasError() tells them apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() || xml.isEndElement()) return true;
    }
    return false;
}

}  // namespace

std::optional<QVariant> MVPropertyListReader::readValue(QXmlStreamReader& xml, QString* problem) {
    const QString name = xml.name().toString();
    if (name == QStringLiteral("dict")) {
        QVariantMap dictionary;
        while (nextElement(xml) && xml.isStartElement()) {
            if (xml.name() != QStringLiteral("key")) {
                *problem = QStringLiteral("a <%1> where a <key> belongs").arg(xml.name().toString());
                return std::nullopt;
            }
            const QString key = xml.readElementText();
            if (!nextElement(xml) || !xml.isStartElement()) {
                *problem = QStringLiteral("the key \"%1\" has no value").arg(key);
                return std::nullopt;
            }
            std::optional<QVariant> value = readValue(xml, problem);
            if (!value) return std::nullopt;
            // A repeated key keeps its last value. The map sorts by key, so the file's order
            // survives only in arrays.
            dictionary.insert(key, *value);
        }
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(dictionary);
    }
    if (name == QStringLiteral("array")) {
        QVariantList array;
        while (nextElement(xml) && xml.isStartElement()) {
            std::optional<QVariant> value = readValue(xml, problem);
            if (!value) return std::nullopt;
            array.append(*value);
        }
        return xml.hasError() ? std::nullopt : std::optional<QVariant>(array);
    }
    if (name == QStringLiteral("true") || name == QStringLiteral("false")) {
        // Moves on to the end element, which the reader reports even for the self-closing form;
        // without this the enclosing loop would take it for its own end.
        xml.skipCurrentElement();
        return QVariant(name == QStringLiteral("true"));
    }
    if (name == QStringLiteral("string") || name == QStringLiteral("date")) return QVariant(xml.readElementText());
    if (name == QStringLiteral("integer") || name == QStringLiteral("real")) {
        const QString text = xml.readElementText().trimmed();
        bool ok = false;
        const QVariant number = name == QStringLiteral("integer") ? QVariant(text.toLongLong(&ok)) : QVariant(text.toDouble(&ok));
        if (!ok) *problem = QStringLiteral("\"%1\" is not a number").arg(text);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    if (name == QStringLiteral("data")) return QVariant(QByteArray::fromBase64(xml.readElementText().toLatin1()));
    *problem = QStringLiteral("an unknown element <%1>").arg(name);
    return std::nullopt;
}

std::optional<QVariant> MVPropertyListReader::propertyListWithData(const QByteArray& data, Error* error) {
    QXmlStreamReader xml(data);
    QString problem;
    std::optional<QVariant> root;
    if (nextElement(xml) && xml.isStartElement() && xml.name() == QStringLiteral("plist")) {
        if (nextElement(xml) && xml.isStartElement()) root = readValue(xml, &problem);
        // After the value the next element must be the closing plist tag; a second value shows up
        // as a start element and voids the first.
        if (root && (!nextElement(xml) || !xml.isEndElement() || xml.name() != QStringLiteral("plist"))) {
            root.reset();
            if (problem.isEmpty() && !xml.hasError()) problem = QStringLiteral("more than one value in <plist>");
        }
    } else if (!xml.hasError()) {
        problem = QStringLiteral("no <plist> element");
    }
    // A text value can come back although readElementText() failed midway, for instance on a child
    // element, so the stream's error state has the last word.
    if (root && !xml.hasError()) return root;
    if (problem.isEmpty()) problem = xml.errorString();
    Error::fill(error, Error::errorWithDomain(ErrorDomain, 1,
                                              QStringLiteral("Not a property list (line %1): %2.")
                                                  .arg(xml.lineNumber())
                                                  .arg(problem.isEmpty() ? QStringLiteral("no value") : problem)));
    return std::nullopt;
}

std::optional<QVariantMap> MVPropertyListReader::dictionaryWithContentsOfFile(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::fill(error, Error::errorWithDomain(ErrorDomain, 2, QStringLiteral("Cannot read \"%1\": %2.").arg(path, file.errorString())));
        return std::nullopt;
    }
    // A parse failure has already filled the error with code 1, so it is passed on untouched.
    const std::optional<QVariant> root = propertyListWithData(file.readAll(), error);
    if (!root) return std::nullopt;
    if (root->typeId() != QMetaType::QVariantMap) {
        Error::fill(error, Error::errorWithDomain(ErrorDomain, 3, QStringLiteral("\"%1\" does not hold a dictionary.").arg(path)));
        return std::nullopt;
    }
    return root->toMap();
}
