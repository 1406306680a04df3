#pragma once

#include <memory>

class KivProperties;

// The options of an export: "JPEGQuality" (0 to 1, shown as 0 to 100 %) and
// "TiffQuality" (kept for the settings' sake; the TIFF writer does not read it).
class KivExportImage {
public:
    KivExportImage();

    const std::shared_ptr<KivProperties>& properties() const { return properties_; }
    // "JPEGQuality", 0 to 1.
    float jpegQuality() const;

private:
    void buildProperties();

    std::shared_ptr<KivProperties> properties_;
};
