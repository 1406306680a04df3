#pragma once

#include "platform/Error.h"

#include <QByteArray>

#include <functional>
#include <optional>

// LZ4 compression of byte blocks: layer pixel files and the stored form of pixel buffers.

// One LZ4 frame of `data`: independent blocks of at most 4 MB, no checksums, no
// content size, fast level 1. Input below 4 MB gets the smallest block size that
// holds it; larger input is compressed in 4 MB chunks. Empty on a library error.
std::optional<QByteArray> compressLZ4(const QByteArray& data);

// The same frame as compressLZ4 of `length` bytes that are never in memory at
// once: `fill` writes bytes [offset, offset + size) of them into `chunk`, called
// in order with chunks of at most 4 MB; it returns false to give up, which gives
// an empty result.
using LZ4ChunkFiller = std::function<bool(qsizetype offset, char* chunk, qsizetype size)>;
std::optional<QByteArray> compressLZ4(qsizetype length, const LZ4ChunkFiller& fill);

// The content of the LZ4 frame at the start of `data` (bytes after the frame are
// ignored). Fails, filling `error`, when the data is not an LZ4 frame, is damaged or
// cut short, or would decode to more than `maximumSize` bytes. Sizes the frame
// declares are claims: the output never grows past what the blocks present can
// decode to (255 bytes for each compressed byte, a stored block its own size) nor
// past the limit, so small outside data cannot claim a huge allocation, and a
// frame cut short is refused before anything is allocated.
std::optional<QByteArray> decompressLZ4(const QByteArray& data, qsizetype maximumSize, Error* error = nullptr);

// Decodes the LZ4 frame at the start of `data` one block at a time, handing
// each block's bytes to `consume` in order with their offset in the content;
// `consume` returns false to give up. Only frames of independent blocks without
// checksums or dictionary are decoded so (those compressLZ4 writes); false for
// any other frame, a damaged or cut-short one, or content beyond
// `maximumSize`: decompressLZ4 then decodes the frame, or says what is wrong
// with it. The bytes handed over are valid during the call only.
using LZ4BlockConsumer = std::function<bool(qsizetype offset, const char* bytes, qsizetype size)>;
bool decompressLZ4Blocks(const QByteArray& data, qsizetype maximumSize, const LZ4BlockConsumer& consume);

// A bare LZ4 block (no frame, no sizes) of `data`; empty when the input is too large.
std::optional<QByteArray> compressLZ4NoHeaders(const QByteArray& data);

// Decodes a bare LZ4 block that must give exactly `originalSize` bytes; empty when it
// does not. Never reads or writes outside the given data and size, and allocates
// nothing for a size the block's bytes cannot decode to (over 255 per byte).
std::optional<QByteArray> decompressLZ4NoHeadersWithOriginalSize(const QByteArray& data, quint64 originalSize);
