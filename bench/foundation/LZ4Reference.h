#pragma once

#include <QByteArray>

// liblz4 called directly, as the references of the compression benchmarks.

// The one-shot frame call into an output of its bound, made for each call, with
// the preferences the project's frames use.
QByteArray referenceCompressLZ4(const QByteArray& data);
// The frame decoder in one call into an output of the known decoded size, made
// for each call.
QByteArray referenceDecompressLZ4(const QByteArray& frame, qsizetype decodedSize);
// The frame decoder in one call into `output`, already made and touched at the
// decoded size: what decoding alone costs, without fresh memory. The reference
// for readers whose own cost is measured against plain decoding, as the lz4
// command decodes into a buffer it reuses. Returns the bytes decoded, 0 on error.
size_t referenceDecompressLZ4Into(const QByteArray& frame, QByteArray& output);
