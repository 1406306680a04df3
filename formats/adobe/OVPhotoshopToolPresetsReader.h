#pragma once

#include "formats/adobe/OVAdobeStreamParser.h"

#include <QVariantList>
#include <QVariantMap>

#include <memory>

// Reads a tool-preset file ("8BTP"): sections of patterns ("tppa"), sampled
// tips ("tpbd") and tools ("tptp", a name and a settings descriptor each; the
// last such section wins); other sections are skipped by their length. The
// result has "resources" (the patterns and tips in file order) for a file with
// anything after its signature, and "description" (the tools) when it has
// tools. Reading ends at damage it cannot pass, keeping what came before.
class OVPhotoshopToolPresetsReader : public OVAdobeStreamParser {
public:
    explicit OVPhotoshopToolPresetsReader(const QString& path);
    explicit OVPhotoshopToolPresetsReader(std::shared_ptr<QIODevice> inputStream)
        : OVAdobeStreamParser(std::move(inputStream)) {}

    void setTempDataBlock(TempDataBlock block) { tempDataBlock_ = std::move(block); }
    // Parses on the first call; the same dictionary afterwards.
    const QVariantMap& tools();
    // Removes the temporary folders "brushData" and "PatternData".
    static void deleteTempFiles();

private:
    QVariantMap parseTools();
    bool isFileValid();
    QVariantList parsePatterns();
    QVariantList parseSampledBrushes();
    // The tools; `complete` is false when reading could not get past them.
    QVariantList parseToolsDescriptors(bool& complete);

    TempDataBlock tempDataBlock_;
    bool parsed_ = false;
    QVariantMap tools_;
};
