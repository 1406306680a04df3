#pragma once

#include <QUrl>

#include <optional>

// The size in bytes of a file, or of a folder as the sum of the sizes of every
// item below it (folders inside count with their own size); none when a file's
// size cannot be read.
std::optional<quint64> calculateFileSize(const QUrl& url);
