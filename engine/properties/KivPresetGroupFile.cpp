#include "engine/properties/KivPresetGroupFile.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cstring>

QString KivPresetGroupFile::ReadResult::description() const {
    QStringList parts;
    if (unreadableObjectCount > 0) parts << QStringLiteral("%1 item(s) could not be read").arg(unreadableObjectCount);
    if (unreadableEntryCount > 0)
        parts << QStringLiteral("%1 setting(s) could not be read and kept their values").arg(unreadableEntryCount);
    if (strayClosingBraceCount > 0)
        parts << QStringLiteral("%1 stray closing brace(s) were passed over").arg(strayClosingBraceCount);
    if (truncated) parts << QStringLiteral("the file ends inside an item");
    if (readError) parts << QStringLiteral("reading failed: %1").arg(errorString);
    return parts.join(QStringLiteral("; "));
}

KivPresetGroupFile::ReadResult KivPresetGroupFile::readObjects(QIODevice& device,
                                                               const std::function<void(const QJsonObject&)>& object) {
    ReadResult result;
    QByteArray buffer;
    qsizetype kept = 0;   // bytes kept at the front of the buffer: the open object or string
    qsizetype start = 0;  // offset of the open object's brace, or of the quote opening a string between objects
    int depth = 0;
    bool inString = false;  // inside a string of an object
    bool escape = false;
    // Between objects a string is recognised like inside them (so braces in it do
    // not count), but only when it ends on its line and is followed by what may
    // follow a string in a list (",", ":", "]" or the end of the text). Otherwise
    // its quote was a stray one: it is passed over alone and the bytes after it
    // are read again as if it were not there.
    enum class Between { Plain, InString, AfterString } between = Between::Plain;

    const auto strayQuote = [&](qsizetype& i) {
        between = Between::Plain;
        escape = false;
        i = start;  // the scan goes on with the byte after the quote
    };
    const auto scan = [&](qsizetype from, qsizetype end) {
        for (qsizetype i = from; i < end; ++i) {
            const char byte = buffer.at(i);
            if (depth == 0) {
                if (between == Between::InString) {
                    if (escape) escape = false;
                    else if (byte == '\\') escape = true;
                    else if (byte == '"') between = Between::AfterString;
                    else if (byte == '\n' || byte == '\r') strayQuote(i);
                    continue;
                }
                if (between == Between::AfterString) {
                    if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r') continue;
                    if (byte != ',' && byte != ':' && byte != ']') {
                        strayQuote(i);
                        continue;
                    }
                    between = Between::Plain;
                }
                if (byte == '"') {
                    start = i;
                    between = Between::InString;
                    escape = false;
                } else if (byte == '{') {
                    start = i;
                    depth = 1;
                    inString = false;
                    escape = false;
                } else if (byte == '}') {
                    ++result.strayClosingBraceCount;
                }
                continue;
            }
            if (escape) {
                escape = false;
            } else if (inString) {
                if (byte == '\\') escape = true;
                else if (byte == '"') inString = false;
            } else if (byte == '"') {
                inString = true;
            } else if (byte == '{') {
                ++depth;
            } else if (byte == '}' && --depth == 0) {
                // Parse in place, without copying the object's bytes.
                const QByteArray text = QByteArray::fromRawData(buffer.constData() + start, i - start + 1);
                QJsonParseError error{};
                const QJsonDocument document = QJsonDocument::fromJson(text, &error);
                if (error.error == QJsonParseError::NoError && document.isObject()) {
                    ++result.objectCount;
                    object(document.object());
                } else {
                    ++result.unreadableObjectCount;
                }
            }
        }
    };

    for (;;) {
        // Keep only the open object or string, moved to the front.
        if (depth == 0 && between == Between::Plain) {
            kept = 0;
        } else if (start > 0) {
            kept -= start;
            std::memmove(buffer.data(), buffer.constData() + start, size_t(kept));
            start = 0;
        }
        if (buffer.size() < kept + ChunkSize) buffer.resize(kept + ChunkSize);
        const qint64 got = device.read(buffer.data() + kept, ChunkSize);
        if (got < 0) {
            result.readError = true;
            result.errorString = device.errorString();
            break;
        }
        if (got == 0) break;
        const qsizetype end = kept + qsizetype(got);
        scan(kept, end);
        kept = end;
    }
    // The text ended inside a string between objects: its quote was a stray one.
    // (A string that ended before the text did was a string.)
    while (depth == 0 && between == Between::InString) {
        qsizetype from = 0;
        strayQuote(from);
        scan(from + 1, kept);
    }
    if (depth > 0) result.truncated = true;
    return result;
}

QByteArray KivPresetGroupFile::prettyObject(const QJsonObject& object) {
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    while (text.endsWith('\n')) text.chop(1);
    return text;
}

qint64 KivPresetGroupFile::writeString(QIODevice& device, const QByteArray& bytes) {
    return device.write(bytes);
}

qint64 KivPresetGroupFile::writeGroup(QIODevice& device, qsizetype count,
                                      const std::function<QJsonObject(qsizetype)>& objectAt) {
    qint64 total = 0;
    const auto put = [&](const QByteArray& bytes) {
        const qint64 written = writeString(device, bytes);
        if (written != bytes.size()) return false;
        total += written;
        return true;
    };
    if (!put(QByteArrayLiteral("[\n"))) return -1;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && !put(QByteArrayLiteral(",\n"))) return -1;
        if (!put(prettyObject(objectAt(i)))) return -1;
    }
    if (!put(QByteArrayLiteral("\n]"))) return -1;
    return total;
}
