#pragma once

#include <QByteArray>

// A byte run-length code. A token byte b of 0-191 is that byte itself; 192-255 is a
// run: the next byte repeated b - 191 times (1 to 64). Runs of two or more bytes,
// and single bytes of 192-255, are written as runs; the coded size is at most twice
// the input. Any input is accepted.

QByteArray compressRLE(const QByteArray& data);
// A run marker that is the last byte of the data is ignored.
QByteArray decompressRLE(const QByteArray& data);

// The same codes, built one token (or one byte) at a time into a growing array.
QByteArray compressRLE_BASICSLOWVERSION(const QByteArray& data);
QByteArray decompressRLE_BASICSLOWVERSION(const QByteArray& data);
