#pragma once

#include <QString>
#include <QStringList>

// Names that do not collide: "Name", "Name 2", "Name 3", ... A name may end in a
// counter separated by one blank (see splitName); a suffix word such as a copy
// marker is appended as " <suffix>".

// The name without its counter.
QString baseFilename(const QString& name);
// Whether the name ends in a counter other than 0.
bool filenameEndsWithANumber(const QString& name);
// Whether the name ends in " <suffix> <counter>" with more before it ("Sketch copy 3").
bool filenameEndsWithASuffixAndACounter(const QString& name, const QString& suffix);
// The name ready for a counter after the suffix: unchanged for an empty suffix,
// without its counter when it ends in " <suffix> <n>", unchanged when it ends in
// " <suffix>", otherwise with " <suffix>" appended.
QString baseName(const QString& name, const QString& withSuffix);
// `name` (a file name with extension) when the list does not hold it; otherwise
// the first free name of its base with the counters 2, 3, ... and the same extension.
QString uniqueFilename(const QString& name, const QStringList& withinFilenames);

// The longest name, in bytes of UTF-8 with its extension, of an item the
// program names (documents, folders, imported files): the file system's 255
// less room for the hidden names that saves, locks, moves and versions
// derive from it (".<name>.saving-<id>.previous" is the longest, 54 more).
constexpr qsizetype maximumFilenameBytes = 255 - 64;
// `name` cut to at most `maximumBytes` bytes of UTF-8 at a character
// boundary: never inside a character, nor between a character and its
// combining marks. Trailing blanks the cut leaves are dropped.
QString truncatedToBytes(const QString& name, qsizetype maximumBytes);

// A name that is safe as one path component: "/" and NUL become "-", and a
// name that is empty or only "." or ".." becomes underscores. Names taken from
// files (layers, presets, documents) pass through it before they name a file.
QString safeFilename(const QString& name);
