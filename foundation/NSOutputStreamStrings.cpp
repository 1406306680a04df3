/*
 * Checks that a string fits its format before any byte goes out, then writes it through the byte
 * and integer writers. A refused string and a failing stream use the same error code but differ in
 * the failure reason. When the stream fails in writePascalString, the length byte may already be
 * written.
 */
#include "foundation/NSOutputStreamStrings.h"

#include "foundation/CocoaErrors.h"
#include "foundation/NSOutputStreamBytes.h"
#include "foundation/NSOutputStreamIntegers.h"

#include <algorithm>

namespace {

Error unwritableStringError(const QString& reason) {
    return Error(NSCocoaErrorDomain, NSFileWriteUnknownError,
                 {{Error::LocalizedDescriptionKey, QStringLiteral("The text could not be written.")},
                  {Error::LocalizedFailureReasonKey, reason}});
}

}  // namespace

bool writeASCIIEncodedString(QIODevice& stream, const QString& string, Error* error) {
    if (std::any_of(string.begin(), string.end(), [](QChar c) { return c.unicode() > 0x7F; })) {
        return Error::fill(error, unwritableStringError(QStringLiteral("\"%1\" is not ASCII text.").arg(string)));
    }
    // The check above makes this conversion lossless, with one byte per character.
    const QByteArray bytes = string.toLatin1();
    return writeBytes(stream, bytes.constData(), quint64(bytes.size()), error);
}

bool writePascalString(QIODevice& stream, const QString& string, Error* error) {
    const QByteArray bytes = string.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 128 letters "é" take 256 bytes and are
    // refused.
    if (bytes.size() > 255) {
        return Error::fill(error, unwritableStringError(QStringLiteral("The text is longer than 255 bytes.")));
    }
    return writeUInt8Value(stream, quint8(bytes.size()), error) &&
           writeBytes(stream, bytes.constData(), quint64(bytes.size()), error);
}
