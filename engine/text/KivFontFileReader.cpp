/*
 * Turns font files into KivFontFace descriptions through FreeType, and cuts one face out of a
 * collection's bytes without it. facesInFile checks the file and describes its faces, while
 * faceInFile goes straight to one index and leaves the checks to its caller. Both pass through
 * describeFace, which takes the format, traits and weight from the helpers around it. Nothing is
 * kept between calls: each opens its own FreeType library and releases it at the end.
 */
#include "engine/text/KivFontFileReader.h"

#include <QFile>
#include <QFileInfo>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <array>
#include <memory>

namespace {

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
// A face must go before its library, because FT_Done_FreeType also destroys the faces still open.
// Callers therefore declare the Library first, so that it is destroyed last.
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using Library = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;
using Face = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

Library openLibrary() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    return Library(library);
}

Face openFace(FT_Library library, const QString& path, int index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, QFile::encodeName(path).constData(), index, &face) != 0) return nullptr;
    return Face(face);
}

// With a null buffer and a zero length FreeType only reports the table's size, so nothing is
// loaded. An empty table counts as absent.
bool hasTable(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0 && length > 0;
}

// 1 OpenType PostScript, 2 OpenType TrueType, 3 TrueType, 4 PostScript, 5 Bitmap.
int formatOfFace(FT_Face face) {
    const char* name = FT_Get_Font_Format(face);
    const QByteArray format = name ? QByteArray(name) : QByteArray();
    // Tested before the sfnt branch, so a bitmap-only font in an sfnt wrapper is still 5.
    if (!FT_IS_SCALABLE(face)) return 5;
    if (FT_IS_SFNT(face)) {
        // Outlines decide before layout tables: a CFF font that also has GSUB is 1, not 2.
        if (hasTable(face, TTAG_CFF) || hasTable(face, FT_MAKE_TAG('C', 'F', 'F', '2'))) return 1;
        if (hasTable(face, TTAG_GSUB) || hasTable(face, TTAG_GPOS)) return 2;
        return 3;
    }
    if (format == "Type 1" || format == "CID Type 1" || format == "CFF") return 4;
    return 0;
}

std::uint32_t traitsOfFace(FT_Face face, const TT_OS2* os2) {
    std::uint32_t traits = 0;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC) traits |= KivFontFileReader::ItalicTrait;
    if (face->style_flags & FT_STYLE_FLAG_BOLD) traits |= KivFontFileReader::BoldTrait;
    if (FT_IS_FIXED_WIDTH(face)) traits |= KivFontFileReader::MonoSpaceTrait;
    // FreeType marks a missing OS/2 table with version 0xFFFF. Width class 5 is normal: 3 sets the
    // condensed bit, 7 the expanded bit, 5 neither.
    if (os2 && os2->version != 0xFFFFu) {
        if (os2->usWidthClass < 5) traits |= KivFontFileReader::CondensedTrait;
        if (os2->usWidthClass > 5 && os2->usWidthClass <= 9) traits |= KivFontFileReader::ExpandedTrait;
    }
    return traits;
}

std::optional<KivFontFace> describeFace(FT_Face face, const QString& path, int index) {
    const char* postscript = FT_Get_Postscript_Name(face);
    // The font manager keys its maps by these two names, so a face without either is dropped.
    if (!postscript || !*postscript || !face->family_name || !*face->family_name) return std::nullopt;
    KivFontFace result;
    result.postscriptName = QString::fromLatin1(postscript);
    result.familyName = QString::fromUtf8(face->family_name);
    result.styleName = face->style_name ? QString::fromUtf8(face->style_name) : QString();
    result.fullName = result.styleName.isEmpty() ? result.familyName : result.familyName + ' ' + result.styleName;
    result.file = path;
    result.index = index;
    result.format = formatOfFace(face);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    result.traits = traitsOfFace(face, os2);
    // The OS/2 class wins over the style flag. Without a usable class a bold face counts as 700,
    // which gives 0.4, and any other face stays at 0.
    if (os2 && os2->version != 0xFFFFu && os2->usWeightClass > 0) {
        result.weight = KivFontFileReader::weightForWeightClass(os2->usWeightClass);
    } else if (result.traits & KivFontFileReader::BoldTrait) {
        result.weight = KivFontFileReader::weightForWeightClass(700);
    }
    return result;
}

}  // namespace

bool KivFontFileReader::isAcceptableFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile() && !info.isSymLink() && info.size() > 0 && info.size() <= MaximumFileSize;
}

// A face that cannot be opened or described is skipped and the rest are kept. Face 0 is opened
// first because only an open face tells how many the file holds; the loop then reuses it.
std::vector<KivFontFace> KivFontFileReader::facesInFile(const QString& path) {
    std::vector<KivFontFace> faces;
    if (!isAcceptableFile(path)) return faces;
    const Library library = openLibrary();
    if (!library) return faces;
    const Face first = openFace(library.get(), path, 0);
    if (!first) return faces;
    // A collection of thousands of faces is not a font anybody installs.
    const long count = std::min<long>(first->num_faces, 256);
    for (int index = 0; index < count; ++index) {
        const Face face = index == 0 ? nullptr : openFace(library.get(), path, index);
        FT_Face current = index == 0 ? first.get() : face.get();
        if (!current) continue;
        if (std::optional<KivFontFace> described = describeFace(current, path, index)) faces.push_back(*described);
    }
    return faces;
}

std::optional<KivFontFace> KivFontFileReader::faceInFile(const QString& path, int index) {
    const Library library = openLibrary();
    if (!library) return std::nullopt;
    const Face face = openFace(library.get(), path, index);
    if (!face) return std::nullopt;
    return describeFace(face.get(), path, index);
}

namespace {

// The caller must have checked that four bytes exist at the offset. Going through unsigned char
// keeps bytes above 0x7F from being sign-extended.
quint32 bigEndian32(const QByteArray& data, quint64 offset) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData()) + offset;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

void appendBigEndian32(QByteArray& data, quint32 value) {
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    data.append(bytes, 4);
}

}  // namespace

QByteArray KivFontFileReader::singleFaceData(const QByteArray& file, int index) {
    const quint64 size = quint64(file.size());
    if (size < 12 || index < 0) return {};
    if (!file.startsWith("ttcf")) return index == 0 ? file : QByteArray();
    // The face count is at byte 8 and the header offsets start at byte 12, so entry `index` ends
    // at 16 + 4 × index.
    if (quint64(index) >= bigEndian32(file, 8) || 16 + 4 * quint64(index) > size) return {};
    const quint64 header = bigEndian32(file, 12 + 4 * quint64(index));
    if (header + 12 > size) return {};
    const quint64 tableCount = (quint64(quint8(file.at(qsizetype(header + 4)))) << 8) | quint8(file.at(qsizetype(header + 5)));
    if (tableCount == 0 || header + 12 + 16 * tableCount > size) return {};
    // The offset table and directory, then every table on a four-byte boundary.
    QByteArray face = file.mid(qsizetype(header), 12);
    QByteArray tables;
    // Table data starts right after the directory. With 10 tables the first lies at 12 + 160 =
    // 172; if it is 54 bytes long it is padded to 56 and the next starts at 228.
    quint64 next = 12 + 16 * tableCount;
    for (quint64 table = 0; table < tableCount; ++table) {
        const quint64 entry = header + 12 + 16 * table;
        const quint64 offset = bigEndian32(file, entry + 8);
        const quint64 length = bigEndian32(file, entry + 12);
        if (offset + length > size) return {};
        // Tag and checksum are copied as they are, since the table's bytes do not change; only the
        // offset is rewritten for the new layout.
        face.append(file.mid(qsizetype(entry), 8));
        appendBigEndian32(face, quint32(next));
        appendBigEndian32(face, quint32(length));
        tables.append(file.mid(qsizetype(offset), qsizetype(length)));
        while (tables.size() % 4 != 0) tables.append('\0');
        next = 12 + 16 * tableCount + quint64(tables.size());
        // Directory entries may point at the same bytes, so the result can outgrow the input; the
        // cap ends that.
        if (next > MaximumFileSize) return {};
    }
    return face + tables;
}

float KivFontFileReader::weightForWeightClass(int weightClass) {
    // Weight classes 100 to 900 on the normalised scale where 0 is regular.
    static constexpr std::array<float, 9> table = {-0.8f, -0.6f, -0.4f, 0.0f, 0.23f, 0.3f, 0.4f, 0.56f, 0.62f};
    // Rounds to the nearest hundred: 350 to 449 give step 4 and weight 0, 700 gives step 7 and
    // 0.4. Classes outside the table take its nearest end, so 1000 gives 0.62.
    const int step = std::clamp((weightClass + 50) / 100, 1, 9);
    return table[static_cast<std::size_t>(step - 1)];
}
