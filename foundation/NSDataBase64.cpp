#include "foundation/NSDataBase64.h"

QString base64EncodedString(const QByteArray& data) { return QString::fromLatin1(data.toBase64()); }

QByteArray dataFromBase64EncodedString(QStringView text) {
    // Qt's lenient decoder (no abort option) skips characters outside the alphabet;
    // characters beyond Latin-1 become '?' first, which it skips as well.
    return QByteArray::fromBase64(text.toLatin1());
}
