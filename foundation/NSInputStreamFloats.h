#pragma once

#include "platform/Error.h"

#include <QIODevice>

#include <optional>

// A big-endian IEEE 754 64-bit float; an empty optional (and `error`) at the end of the data.
std::optional<double> readDouble(QIODevice& stream, Error* error = nullptr);
