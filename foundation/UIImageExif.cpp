#include "foundation/UIImageExif.h"

#include "foundation/ImageFileResolution.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QVariantList>

// exiv2 0.27 declares its owning pointers as std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

namespace {

const QString kTIFF = QStringLiteral("{TIFF}");
const QString kExif = QStringLiteral("{Exif}");
const QString kGPS = QStringLiteral("{GPS}");

// The dictionaries and the exiv2 groups they mirror.
struct Directory {
    const QString& dictionary;
    const char* group;
    const char* namePrefix;  // dropped from exiv2's tag names in the dictionary
};
const Directory kDirectories[] = {{kTIFF, "Image", ""}, {kExif, "Photo", ""}, {kGPS, "GPSInfo", "GPS"}};

// Tags that describe where and how the pixels are stored, or point to other
// directories: never copied between images.
const QSet<QString>& layoutTags() {
    static const QSet<QString> tags{
        "NewSubfileType", "SubfileType", "ImageWidth", "ImageLength", "BitsPerSample", "Compression",
        "PhotometricInterpretation", "FillOrder", "StripOffsets", "SamplesPerPixel", "RowsPerStrip",
        "StripByteCounts", "PlanarConfiguration", "Predictor", "ColorMap", "TileWidth", "TileLength",
        "TileOffsets", "TileByteCounts", "SubIFDs", "ExtraSamples", "SampleFormat", "JPEGInterchangeFormat",
        "JPEGInterchangeFormatLength", "YCbCrSubSampling", "InterColorProfile", "ExifTag", "GPSTag",
        "InteroperabilityTag", "MakerNote", "XMLPacket", "IPTCNAA", "ImageResources"};
    return tags;
}

// Pixel dimensions of the original picture: wrong for any other image.
bool isDimensionTag(const QString& name) {
    return name == QLatin1String("PixelXDimension") || name == QLatin1String("PixelYDimension");
}

void muteExiv2Messages() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

bool isTextType(Exiv2::TypeId type) {
    return type == Exiv2::asciiString || type == Exiv2::string || type == Exiv2::comment || type == Exiv2::date ||
           type == Exiv2::time || type == Exiv2::xmpText;
}

bool isRationalType(Exiv2::TypeId type) { return type == Exiv2::unsignedRational || type == Exiv2::signedRational; }

bool isBytesType(Exiv2::TypeId type) { return type == Exiv2::undefined; }

QVariant variantFromValue(const Exiv2::Value& value) {
    const Exiv2::TypeId type = value.typeId();
    if (type == Exiv2::comment) {
        return QString::fromStdString(static_cast<const Exiv2::CommentValue&>(value).comment());
    }
    if (isTextType(type)) {
        QString text = QString::fromStdString(value.toString());
        while (text.endsWith(QChar(0))) text.chop(1);
        return text;
    }
    if (isBytesType(type)) {
        QByteArray bytes(value.size(), Qt::Uninitialized);
        value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
        return bytes;
    }
    const long count = value.count();
    if (count <= 0) return QVariant();
    auto component = [&](long n) -> QVariant {
        if (type == Exiv2::unsignedRational) {
            // Read as unsigned: toRational would turn 2^31 and more negative.
            const auto* rationals = dynamic_cast<const Exiv2::URationalValue*>(&value);
            if (!rationals || n >= static_cast<long>(rationals->value_.size())) return QVariant();
            const Exiv2::URational r = rationals->value_[static_cast<size_t>(n)];
            if (r.second == 0) return QVariant();
            return static_cast<double>(r.first) / static_cast<double>(r.second);
        }
        if (type == Exiv2::signedRational) {
            const Exiv2::Rational r = value.toRational(n);
            if (r.second == 0) return QVariant();
            return static_cast<double>(r.first) / static_cast<double>(r.second);
        }
        if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) return static_cast<double>(value.toFloat(n));
        return static_cast<qlonglong>(value.toLong(n));
    };
    if (count == 1) return component(0);
    QVariantList list;
    for (long n = 0; n < count; ++n) list.append(component(n));
    return list;
}

// A rational close to the number: the largest power-of-ten denominator (up to
// a million) that keeps the numerator in 32 bits.
QString rationalText(double number, bool isSigned) {
    if (!std::isfinite(number)) return QStringLiteral("0/1");
    if (!isSigned && number < 0.0) number = 0.0;
    const double limit = isSigned ? 2147483647.0 : 4294967295.0;
    if (std::fabs(number) > limit) number = number < 0 ? -limit : limit;
    qint64 denominator = 1;
    while (denominator < 1000000 && std::fabs(number) * denominator * 10 <= limit) denominator *= 10;
    return QStringLiteral("%1/%2").arg(std::llround(number * denominator)).arg(denominator);
}

// The value in the textual form exiv2 reads for the type; empty when it has none.
std::string textForValue(const QVariant& value, Exiv2::TypeId type) {
    if (isTextType(type)) {
        if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QVariantMap) return {};
        return value.toString().toStdString();
    }
    QVariantList components;
    if (value.typeId() == QMetaType::QByteArray) {
        for (const char byte : value.toByteArray()) components.append(static_cast<quint8>(byte));
    } else if (value.typeId() == QMetaType::QVariantList) {
        components = value.toList();
    } else {
        components.append(value);
    }
    QStringList tokens;
    for (const QVariant& component : components) {
        bool ok = false;
        const double number = component.toDouble(&ok);
        if (!ok || !std::isfinite(number)) return {};
        if (isRationalType(type)) {
            tokens.append(rationalText(number, type == Exiv2::signedRational));
        } else if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
            tokens.append(QString::number(number, 'g', 17));
        } else {
            tokens.append(QString::number(std::llround(number)));
        }
    }
    return tokens.join(QLatin1Char(' ')).toStdString();
}

// Sets one tag from a dictionary value; tags exiv2 does not know, and values of
// the wrong kind, are left out.
void setTag(Exiv2::ExifData& exif, const std::string& keyText, const QVariant& value) {
    try {
        const Exiv2::ExifKey key(keyText);
        const std::string text = textForValue(value, key.defaultTypeId());
        if (text.empty()) return;
        auto parsed = Exiv2::Value::create(key.defaultTypeId());
        if (parsed->read(text) != 0) return;
        exif[keyText].setValue(parsed.get());
    } catch (const std::exception&) {
    }
}

// The tags that state the resolution: written from the one resolution an
// exported file states everywhere (see exportedResolution), never copied.
bool isResolutionTag(const QString& name) {
    return name == QLatin1String("XResolution") || name == QLatin1String("YResolution") ||
           name == QLatin1String("ResolutionUnit");
}

const Directory* directoryNamed(const QString& dictionary) {
    for (const Directory& directory : kDirectories)
        if (directory.dictionary == dictionary) return &directory;
    return nullptr;
}

// A number of dots per inch a file can state: finite and at least 1.
std::optional<double> usableDPI(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || !(number >= 1.0)) return std::nullopt;
    return number;
}

// The resolution an exported file states, the same in every header it carries:
// "DPIWidth" and "DPIHeight", a side that is no usable number taking the other's
// value. Whole dots per inch up to 65535, which a JFIF header holds exactly, as
// the Exif rationals and the TIFF tags do and a PNG's dots per metre do to within
// their rounding. None when neither side is usable.
std::optional<ImageFileResolution> exportedResolution(const QVariantMap& properties) {
    const std::optional<double> width = usableDPI(properties.value(QStringLiteral("DPIWidth")));
    const std::optional<double> height = usableDPI(properties.value(QStringLiteral("DPIHeight")));
    if (!width && !height) return std::nullopt;
    const auto whole = [](double dpi) { return std::min(std::round(dpi), 65535.0); };
    return ImageFileResolution{whole(width.value_or(height.value_or(0))), whole(height.value_or(width.value_or(0)))};
}

}  // namespace

std::optional<QVariantMap> exifWithFileURL(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return exifWithImageData(file.readAll());
}

std::optional<QVariantMap> exifWithImageData(const QByteArray& data) {
    if (data.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid()) return std::nullopt;

    QVariantMap properties{{QStringLiteral("PixelWidth"), size.width()}, {QStringLiteral("PixelHeight"), size.height()}};
    muteExiv2Messages();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()), data.size());
        if (image.get() == nullptr) return properties;
        image->readMetadata();
        QVariantMap directories[3];
        for (const Exiv2::Exifdatum& datum : image->exifData()) {
            const std::string group = datum.groupName();
            for (int d = 0; d < 3; ++d) {
                if (group != kDirectories[d].group) continue;
                QString name = QString::fromStdString(datum.tagName());
                if (layoutTags().contains(name)) break;
                const QString prefix = QString::fromLatin1(kDirectories[d].namePrefix);
                if (!prefix.isEmpty() && name.startsWith(prefix) && name.size() > prefix.size())
                    name = name.mid(prefix.size());
                const QVariant value = variantFromValue(datum.value());
                if (value.isValid()) directories[d].insert(name, value);
                break;
            }
        }
        for (int d = 0; d < 3; ++d) {
            if (!directories[d].isEmpty()) properties.insert(kDirectories[d].dictionary, directories[d]);
        }
        const QVariantMap& tiff = directories[0];
        if (tiff.contains(QStringLiteral("Orientation")))
            properties.insert(QStringLiteral("Orientation"), tiff.value(QStringLiteral("Orientation")));
        // The resolution the format itself records (a JPEG's JFIF header, a PNG's
        // pHYs chunk) comes first, as image tools read it; then the Exif tags, in
        // inches (the default unit) or centimetres.
        std::optional<ImageFileResolution> own;
        if (image->imageType() == Exiv2::ImageType::jpeg) own = jpegJFIFResolution(data);
        if (image->imageType() == Exiv2::ImageType::png) own = pngPhysicalResolution(data);
        const int unit = tiff.value(QStringLiteral("ResolutionUnit"), 2).toInt();
        if (own) {
            properties.insert(QStringLiteral("DPIWidth"), own->dpiWidth);
            properties.insert(QStringLiteral("DPIHeight"), own->dpiHeight);
        } else if (unit == 2 || unit == 3) {
            const double factor = unit == 3 ? 2.54 : 1.0;
            bool ok = false;
            const double x = tiff.value(QStringLiteral("XResolution")).toDouble(&ok);
            if (ok && x > 0.0) properties.insert(QStringLiteral("DPIWidth"), x * factor);
            const double y = tiff.value(QStringLiteral("YResolution")).toDouble(&ok);
            if (ok && y > 0.0) properties.insert(QStringLiteral("DPIHeight"), y * factor);
        }
    } catch (const std::exception&) {
        // Unreadable metadata: the image's own properties stand.
    }
    return properties;
}

std::optional<QString> normalizedTagName(const QString& dictionary, const QString& name) {
    const Directory* directory = directoryNamed(dictionary);
    if (!directory || name.isEmpty()) return std::nullopt;
    // Tag names are letters and digits: a NUL or anything else would be cut or read
    // differently by the library.
    for (const QChar c : name)
        if (c.unicode() > 127 || !c.isLetterOrNumber()) return std::nullopt;
    const bool numeric = name.startsWith(QLatin1String("0x"));
    const std::string text =
        std::string("Exif.") + directory->group + "." + (numeric ? "" : directory->namePrefix) + name.toStdString();
    muteExiv2Messages();
    try {
        const Exiv2::ExifKey key(text);
        if (key.groupName() != directory->group) return std::nullopt;
        QString canonical = QString::fromStdString(key.tagName());
        const QString prefix = QString::fromLatin1(directory->namePrefix);
        if (!prefix.isEmpty() && canonical.startsWith(prefix) && canonical.size() > prefix.size())
            canonical = canonical.mid(prefix.size());
        return canonical;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void exifWithAssetURL(const QUrl&, const std::function<void(std::optional<QVariantMap>)>& completion) {
    if (completion) completion(std::nullopt);
}

QByteArray appendExifData(const QVariantMap& properties, const QByteArray& toImageData) {
    if (toImageData.isNull()) return QByteArray();
    muteExiv2Messages();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(toImageData.constData()),
                                               toImageData.size());
        if (image.get() == nullptr) return toImageData;
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        for (const Directory& directory : kDirectories) {
            const QVariantMap tags = properties.value(directory.dictionary).toMap();
            for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
                // Tags are told apart by what they are, not by how they are spelt ("0x0100"
                // is "ImageWidth"); a name that is no tag's is left out.
                const std::optional<QString> name = normalizedTagName(directory.dictionary, it.key());
                if (!name || layoutTags().contains(*name) || isDimensionTag(*name)) continue;
                if (directory.dictionary == kTIFF && isResolutionTag(*name)) continue;
                // Where two spellings name one tag, the tag's own name wins.
                if (*name != it.key() && tags.contains(*name)) continue;
                setTag(exif, std::string("Exif.") + directory.group + "." + directory.namePrefix + name->toStdString(),
                       it.value());
            }
        }
        if (properties.contains(QStringLiteral("Orientation")))
            setTag(exif, "Exif.Image.Orientation", properties.value(QStringLiteral("Orientation")));
        const std::optional<ImageFileResolution> resolution = exportedResolution(properties);
        if (resolution) {
            setTag(exif, "Exif.Image.XResolution", resolution->dpiWidth);
            setTag(exif, "Exif.Image.YResolution", resolution->dpiHeight);
            setTag(exif, "Exif.Image.ResolutionUnit", 2);  // inches
        } else if (image->imageType() != Exiv2::ImageType::tiff) {
            // Nothing to state: the format's own header speaks alone. (A TIFF's
            // tags are its own header.)
            for (const char* key : {"Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit"}) {
                const auto found = exif.findKey(Exiv2::ExifKey(key));
                if (found != exif.end()) exif.erase(found);
            }
        }
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return toImageData;
        const long size = io.size();
        QByteArray result(size, Qt::Uninitialized);
        const long read = io.read(reinterpret_cast<Exiv2::byte*>(result.data()), size);
        io.close();
        if (read != size || size <= 0) return toImageData;
        // The metadata library leaves the format's own resolution alone (for a TIFF
        // the tags are its image structure): it is written here, in place.
        if (resolution) {
            if (image->imageType() == Exiv2::ImageType::jpeg) setJPEGJFIFResolution(result, *resolution);
            else if (image->imageType() == Exiv2::ImageType::png) setPNGPhysicalResolution(result, *resolution);
            else if (image->imageType() == Exiv2::ImageType::tiff) setTIFFResolution(result, *resolution);
        }
        return result;
    } catch (const std::exception&) {
        return toImageData;
    }
}

#pragma GCC diagnostic pop
