#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

class QIODevice;

// The text form of a preset group: a JSON array of item objects, written as
// "[" LF, the objects joined by "," LF, then LF "]" (an empty group is
// "[" LF LF "]"), each object pretty-printed.
//
// The reader streams: it reads fixed-size chunks, keeps only the bytes of the
// object being collected and hands each complete top-level object on before
// reading further, so files with large embedded data never sit in memory whole.
// It does not depend on the brackets, commas, whitespace or member order: every
// top-level brace-delimited object is one item and everything between objects
// is passed over. Braces inside strings (escaped quotes included) do not count,
// between objects as inside them; a quote between objects whose string has no
// closing quote on its line is a stray one and is passed over alone.
class KivPresetGroupFile {
public:
    static constexpr qint64 ChunkSize = 16384;

    // What one read found.
    struct ReadResult {
        // Objects handed on.
        int objectCount = 0;
        // Objects that were complete but did not parse as a JSON object (or that
        // the reader of the items could not use).
        int unreadableObjectCount = 0;
        // Entries of readable items that could not be read (the reader of the items counts them).
        int unreadableEntryCount = 0;
        // Closing braces outside any object; they are passed over.
        int strayClosingBraceCount = 0;
        // The text ended inside an object.
        bool truncated = false;
        // The device reported an error; the objects read before it were handed on.
        bool readError = false;
        QString errorString;

        // Whether everything in the text was read: nothing was lost.
        bool isComplete() const {
            return unreadableObjectCount == 0 && unreadableEntryCount == 0 && strayClosingBraceCount == 0 &&
                   !truncated && !readError;
        }
        // A sentence for an error report; empty when the read was complete.
        QString description() const;
    };

    // Reads `device` from its current position to its end, calling `object` for
    // each complete object in order.
    static ReadResult readObjects(QIODevice& device, const std::function<void(const QJsonObject&)>& object);

    // Writes the whole group: `count` objects, the i-th made by `objectAt(i)`
    // just before it is written. Returns the bytes written, or -1 when a write failed.
    static qint64 writeGroup(QIODevice& device, qsizetype count, const std::function<QJsonObject(qsizetype)>& objectAt);

    // One object pretty-printed, without a line feed after its closing brace.
    static QByteArray prettyObject(const QJsonObject& object);

    // Writes the bytes in one write; returns what the device reports (-1 on failure).
    static qint64 writeString(QIODevice& device, const QByteArray& bytes);
};
