#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>

// Writes `data` atomically to the file `name` in the application's temporary
// directory, inside its sub-directory `directory` when one is given (created
// when missing). Both names are made safe as single path components first.
// Returns the file's path; empty when the write failed, with the error when
// asked for.
QString saveInTemporaryDirectoryWithName(const QByteArray& data, const QString& name, const QString& directory,
                                         Error* error = nullptr);
// Removes the sub-directory `directory` of the temporary directory with all
// its contents; does nothing for an empty name. Errors are ignored.
void deleteTemporaryDirectory(const QString& directory);
