#pragma once

#include "platform/Error.h"

// The error that the document opener, importer and loader return for a file they
// cannot interpret: the platform's file-and-data domain with `code`. The corrupt
// file code (259) carries the description "Could not read file" and the reason
// "The file format is not supported."; other codes carry no user information.
Error MVFileReadError(qint64 code);
