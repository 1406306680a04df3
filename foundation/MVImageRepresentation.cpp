/*
 * Encodes an image into PNG, JPEG, TIFF or PDF bytes in memory. The first three pass through one
 * helper that lets Qt's image writer fill a buffer. The PDF is assembled by hand: pixels are split
 * into colour and coverage planes, compressed, and added as numbered objects to a writer that
 * records their offsets for the closing cross-reference table. References between objects are
 * written as fixed numbers, so the order in which objects are added must match them.
 */
#include "foundation/MVImageRepresentation.h"

#include <QBuffer>
#include <QImageWriter>
#include <QList>

#include <algorithm>
#include <cmath>

namespace {

// A negative quality leaves the writer's own default in place.
QByteArray encode(const QImage& image, const char* format, int quality = -1) {
    if (image.isNull()) return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    // A failed write may leave partial bytes in `data`, so a null array is returned instead.
    if (!writer.write(image)) return QByteArray();
    return data;
}

// A PDF number: fixed notation (PDF has no exponents), trailing zeros dropped.
QByteArray pdfNumber(double value) {
    // Six decimals, then trimmed: 612 becomes "612.000000" and ends as "612", and 0.5 ends as
    // "0.5".
    QByteArray text = QByteArray::number(value, 'f', 6);
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    // A tiny negative value such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    return text == "-0" ? QByteArray("0") : text;
}

// A PDF text string in UTF-16BE hex, so no character of the text can end it early.
QByteArray pdfTextString(const QString& text) {
    // The leading byte order mark tells a PDF reader that the string is UTF-16BE; "A" becomes
    // <FEFF0041>.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar ch : text) {
        utf16.append(static_cast<char>(ch.unicode() >> 8));
        utf16.append(static_cast<char>(ch.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

// Zlib data for a FlateDecode stream (qCompress puts a 4-byte length before it).
QByteArray flate(const QByteArray& data) { return qCompress(data).mid(4); }

// Appends numbered objects to one growing buffer. An object's number is its position in offsets_
// plus one, so the first is 1. Call finish once, after the last add, because it writes the trailer
// into the same buffer.
class PdfWriter {
public:
    int add(const QByteArray& dictionary, const QByteArray* stream = nullptr) {
        // Taken before the object's text is appended, since the table must point at its "N 0 obj"
        // line.
        offsets_.append(out_.size());
        const int number = static_cast<int>(offsets_.size());
        out_ += QByteArray::number(number) + " 0 obj\n" + dictionary;
        if (stream != nullptr) out_ += "\nstream\n" + *stream + "\nendstream";
        out_ += "\nendobj\n";
        return number;
    }
    // The cross-reference table and trailer after the objects added so far.
    QByteArray finish(int root, int info) {
        const qsizetype xref = out_.size();
        // One more than the objects added, to count the free entry 0: seven objects give a size of
        // 8.
        const QByteArray count = QByteArray::number(offsets_.size() + 1);
        out_ += "xref\n0 " + count + "\n0000000000 65535 f \n";
        // Each entry must be exactly 20 bytes, because readers find entries by multiplying; hence
        // the ten-digit padding and the space before the newline.
        for (const qsizetype offset : offsets_)
            out_ += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        out_ += "trailer\n<< /Size " + count + " /Root " + QByteArray::number(root) + " 0 R";
        if (info > 0) out_ += " /Info " + QByteArray::number(info) + " 0 R";
        out_ += " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return out_;
    }

private:
    QByteArray out_ = QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    QList<qsizetype> offsets_;
};

}  // namespace

QByteArray MVImagePNGRepresentation(const QImage& image) { return encode(image, "png"); }

QByteArray MVImageJPEGRepresentation(const QImage& image, double quality) {
    // NaN is replaced first because clamp would let it through and lround has no defined result
    // for it. A quality of 0.85 becomes 85.
    const double clamped = std::clamp(std::isnan(quality) ? 1.0 : quality, 0.0, 1.0);
    return encode(image, "jpeg", static_cast<int>(std::lround(clamped * 100.0)));
}

QByteArray MVImageTIFFRepresentation(const QImage& image) {
    if (image.isNull()) return QByteArray();
    // Straight alpha always, so the file carries an alpha channel whatever the image's format.
    return encode(image.convertToFormat(QImage::Format_RGBA8888), "tiff");
}

QByteArray MVImagePDFRepresentation(const QImage& image, int dpi, const QVariantMap* info) {
    if (image.isNull() || dpi < 1) return QByteArray();
    const double scale = image.devicePixelRatio();
    // With 600 pixels, a pixel ratio of 2 and 144 dpi, the page is 600 / 2 * 72 / 144 = 150 points
    // wide.
    const double pageWidth = image.width() / scale * 72.0 / dpi;
    const double pageHeight = image.height() / scale * 72.0 / dpi;

    // This format fixes the byte order as R, G, B, A on every platform and holds unpremultiplied
    // colour, which the separate soft mask expects.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const bool hasAlpha = image.hasAlphaChannel();
    QByteArray colour;
    QByteArray coverage;
    colour.reserve(qsizetype(rgba.width()) * rgba.height() * 3);
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (int x = 0; x < rgba.width(); ++x) {
            colour.append(reinterpret_cast<const char*>(row + x * 4), 3);
            if (hasAlpha) coverage.append(static_cast<char>(row[x * 4 + 3]));
        }
    }
    const QByteArray size = " /Width " + QByteArray::number(rgba.width()) + " /Height " +
                            QByteArray::number(rgba.height()) + " /BitsPerComponent 8 /Filter /FlateDecode";

    PdfWriter pdf;
    // Objects: 1 catalog, 2 pages, 3 page, 4 contents, 5 image, [6 mask], then info.
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const QByteArray box = "[0 0 " + pdfNumber(pageWidth) + ' ' + pdfNumber(pageHeight) + ']';
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /CropBox " + box +
            " /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    // PDF draws an image into a unit square, so the matrix scales that square to the whole page.
    const QByteArray contents =
        "q " + pdfNumber(pageWidth) + " 0 0 " + pdfNumber(pageHeight) + " 0 0 cm /Im0 Do Q";
    pdf.add("<< /Length " + QByteArray::number(contents.size()) + " >>", &contents);
    const QByteArray colourStream = flate(colour);
    pdf.add("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceRGB" + size +
                (hasAlpha ? " /SMask 6 0 R" : "") + " /Length " + QByteArray::number(colourStream.size()) + " >>",
            &colourStream);
    // This has to be the next object added, because the image dictionary already names the mask as
    // object 6. Without alpha, number 6 is free for the info object.
    if (hasAlpha) {
        const QByteArray maskStream = flate(coverage);
        pdf.add("<< /Type /XObject /Subtype /Image /ColorSpace /DeviceGray" + size + " /Length " +
                    QByteArray::number(maskStream.size()) + " >>",
                &maskStream);
    }
    // Object numbers start at 1, so 0 tells finish to leave out the /Info entry.
    int infoObject = 0;
    if (info != nullptr) {
        QByteArray entries;
        const QString title = info->value("title").toString();
        const QString creator = info->value("creator").toString();
        // Tests for presence, not content, so an empty title still gets an entry.
        if (info->contains("title")) entries += " /Title " + pdfTextString(title);
        if (info->contains("creator")) entries += " /Creator " + pdfTextString(creator);
        if (!entries.isEmpty()) infoObject = pdf.add("<<" + entries + " >>");
    }
    return pdf.finish(1, infoObject);
}
