#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QIODevice>

#include <optional>

// Exactly `length` bytes of the stream, or an empty optional (and `error`) when it
// ends first. Memory grows with the bytes actually read, so a length taken from a
// damaged file cannot make a short stream allocate more than it holds.
std::optional<QByteArray> readDataWithLength(QIODevice& stream, quint64 length, Error* error = nullptr);
