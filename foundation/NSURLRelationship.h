#pragma once

#include "platform/Error.h"

#include <QUrl>

// Whether the directory `directory` contains `other` at any depth (the same
// item is not contained). When the question cannot be answered (not file URLs,
// or the directory does not exist) returns false and fills `error`.
bool contains(const QUrl& directory, const QUrl& other, Error* error);
bool contains(const QUrl& directory, const QUrl& other);
