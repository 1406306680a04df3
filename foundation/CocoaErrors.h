#pragma once

#include <QString>

// The platform's error domain for file and data errors, with the codes this
// system reports in it.
inline const QString NSCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");

// No item at the given location.
inline constexpr qint64 NSFileNoSuchFileError = 4;
// The file or data could not be interpreted (damaged, cut short or of an unknown kind).
inline constexpr qint64 NSFileReadCorruptFileError = 259;
// The data could not be written.
inline constexpr qint64 NSFileWriteUnknownError = 512;
// The file does not exist.
inline constexpr qint64 NSFileReadNoSuchFileError = 260;
// The file name is not allowed.
inline constexpr qint64 NSFileWriteInvalidFileNameError = 514;
// An item of that name already exists.
inline constexpr qint64 NSFileWriteFileExistsError = 516;
