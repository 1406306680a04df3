/*
 * Keeps the installed pasteboard in a function-local static that starts out null, so callers must
 * check for null, and installing null removes it again.
 */
#include "engine/document/KivPasteboard.h"

namespace {

std::shared_ptr<KivPasteboard>& installed() {
    static std::shared_ptr<KivPasteboard> pasteboard;
    return pasteboard;
}

}  // namespace

const QString KivPasteboard::PNGType = QStringLiteral("image/png");
const QString KivPasteboard::BMPType = QStringLiteral("image/bmp");

// Offered text/plain, image/png and image/tiff, it returns image/tiff.
QString KivPasteboard::otherImageType() const {
    for (const QString& type : types())
        if (type.startsWith(QStringLiteral("image/")) && type != PNGType && type != BMPType) return type;
    return {};
}

std::shared_ptr<KivPasteboard> KivPasteboard::generalPasteboard() { return installed(); }

void KivPasteboard::setGeneralPasteboard(std::shared_ptr<KivPasteboard> pasteboard) {
    installed() = std::move(pasteboard);
}
