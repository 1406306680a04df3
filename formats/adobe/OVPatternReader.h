#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"

#include <QVariantList>

#include <memory>

// Reads a PAT file: a signature and version (not checked), a pattern count
// and the pattern records, each one dictionary (see OVPatternParser). A PAT
// file gives no record lengths, so reading ends after a record that cannot be
// passed (an unread colour mode, the end of the data) with what came before.
class OVPatternReader : public OVAdobeStreamParser {
public:
    explicit OVPatternReader(const QString& path);
    explicit OVPatternReader(std::shared_ptr<QIODevice> inputStream) : OVAdobeStreamParser(std::move(inputStream)) {}

    void setTempDataBlock(TempDataBlock block) { tempDataBlock_ = std::move(block); }
    // Parses on the first call; the same list afterwards.
    const QVariantList& patterns();
    // Removes the temporary folder "PatternData".
    static void deleteTempFiles();

private:
    TempDataBlock tempDataBlock_;
    bool parsed_ = false;
    QVariantList patterns_;
};
