#pragma once

#include "formats/psd/OVGenericParser.h"
#include "formats/psd/OVPhotoshopDocument.h"
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// Reads a layered PSD file (version 1, 8 bits per channel, greyscale, RGB or
// CMYK) into an OVPhotoshopDocument. Every decoded layer, mask and merged
// image goes at once to the callback (or to a temporary file without one).
// A file it cannot read gives no document and error() says why: not a PSD
// file, a form it does not read (other depths and colour modes, sides beyond
// 30000 or the storage limits, groups nested too deep), or damage to its
// structure (a length or count that runs past the bytes there are, a channel
// that cannot be decoded at all). Damaged pixel rows do not stop it (rows cut
// short, packets running past their row, row tables longer than the channel's
// bytes): what is there is read, the rest filled with zeros, and the layer
// (`OVLayer::damaged`) or the merged image (`mergedImageDamaged`) says so. It
// never reads outside the file nor allocates for a length before checking it.
class OVPhotoshopDocumentReader : public OVGenericParser {
public:
    static const QString ErrorDomain;  // "OVPhotoshopDocumentReaderErrorDomain"
    // LayersMayLookDifferent is no refusal: the notice of a document that opened (OVPhotoshopImportNotice).
    enum ErrorCode : qint64 { NotAPSDFile = 1, UnsupportedFile = 2, DamagedFile = 3, LayersMayLookDifferent = 4 };
    static constexpr int MaximumGroupDepth = 64;

    explicit OVPhotoshopDocumentReader(const QString& path);
    explicit OVPhotoshopDocumentReader(std::shared_ptr<QIODevice> inputStream);

    void setTempDataBlock(OVPhotoshopDocument::TempDataBlock block) { tempDataBlock_ = std::move(block); }
    // Parses on the first call; the same document (or none) afterwards.
    std::shared_ptr<OVPhotoshopDocument> document();
    // The document's dictionary form; empty without a document.
    QVariantMap serializedDocument();
    // Why there is no document.
    const Error& error() const { return error_; }
    const QList<uint32_t>& identifiersOfSelectedLayers() const { return identifiersOfSelectedLayers_; }
    int32_t resolutionOfImage() const { return resolutionOfImage_; }
    // Removes the temporary folders "completeImageData", "layerData" and "maskData".
    static void deleteTempFiles();

private:
    std::shared_ptr<OVPhotoshopDocument> parseDocument();
    bool isFileValid();
    bool readHeader(OVPhotoshopDocument& document);
    void parseIndentifiersOfSelectedLayersAndResolution();
    void setLayerInformationForDocument(OVPhotoshopDocument& document);
    void readDataForImage(OVPhotoshopDocument& document);
    void markSelectedLayersInDocument(OVPhotoshopDocument& document) const;
    bool groupsAreNestedTooDeep(const OVPhotoshopDocument& document) const;
    void refuse(ErrorCode code, const QString& reason);

    OVPhotoshopDocument::TempDataBlock tempDataBlock_;
    bool parsed_ = false;
    std::shared_ptr<OVPhotoshopDocument> document_;
    Error error_;
    QList<uint32_t> identifiersOfSelectedLayers_;
    int32_t resolutionOfImage_ = 0;
    int spotChannels_ = 0;
    // Reused by every layer and then the merged image while nothing else holds
    // them: the bytes read, the interleaved pixels handed on.
    QByteArray bytesRead_;
    QByteArray pixels_;
};
