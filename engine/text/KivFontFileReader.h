#pragma once

#include "engine/text/KivFontFace.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Reads faces out of font files with FreeType. Font files come from outside
// (the system and the user's fonts folder) and are treated as hostile: only
// regular files below the size cap are opened, and a file FreeType rejects
// yields nothing.
class KivFontFileReader {
public:
    // Larger files are not opened.
    static constexpr qint64 MaximumFileSize = 64ll * 1024 * 1024;

    // Symbolic-traits bits.
    static constexpr std::uint32_t ItalicTrait = 1u << 0;
    static constexpr std::uint32_t BoldTrait = 1u << 1;
    static constexpr std::uint32_t ExpandedTrait = 1u << 5;
    static constexpr std::uint32_t CondensedTrait = 1u << 6;
    static constexpr std::uint32_t MonoSpaceTrait = 1u << 10;

    // Every face of the file; empty when it is not a readable regular font file
    // or a face lacks a PostScript or family name.
    [[nodiscard]] static std::vector<KivFontFace> facesInFile(const QString& path);
    // The face at `index`, without the file checks (the caller has made them).
    [[nodiscard]] static std::optional<KivFontFace> faceInFile(const QString& path, int index);
    // Whether `path` is a regular file (not a link) no larger than the cap.
    [[nodiscard]] static bool isAcceptableFile(const QString& path);

    // The face at `index` of a font file's bytes as a font file of its own: the
    // bytes themselves for a single font at index 0, the face's tables pulled
    // out for a collection; empty when there is no such face or the file is
    // malformed.
    [[nodiscard]] static QByteArray singleFaceData(const QByteArray& file, int index);

    // The normalised weight of an OS/2 weight class.
    static float weightForWeightClass(int weightClass);
};
