#include "app/shell/MVClipboardPasteboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QMimeData* clipboardData() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

// An image put on the clipboard as Qt's own image (by this process, where no
// encoding happens) is offered as PNG like the images of other programs.
bool offersOnlyQtImage(const QMimeData& data) {
    return data.hasImage() && !data.hasFormat(KivPasteboard::PNGType);
}

}  // namespace

QStringList MVClipboardPasteboard::types() const {
    const QMimeData* data = clipboardData();
    if (!data) return {};
    QStringList formats = data->formats();
    if (offersOnlyQtImage(*data)) formats.append(KivPasteboard::PNGType);
    return formats;
}

QByteArray MVClipboardPasteboard::dataForType(const QString& type) const {
    const QMimeData* data = clipboardData();
    if (!data) return {};
    if (type == KivPasteboard::PNGType && offersOnlyQtImage(*data)) {
        QByteArray png;
        QBuffer buffer(&png);
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
        return png;
    }
    return data->hasFormat(type) ? data->data(type) : QByteArray();
}

bool MVClipboardPasteboard::hasStrings() const {
    const QMimeData* data = clipboardData();
    return data && data->hasText();
}

void MVClipboardPasteboard::setItem(const std::vector<Representation>& representations) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    auto* item = new QMimeData;
    for (const auto& [type, bytes] : representations) item->setData(type, bytes);
    // The clipboard takes the item over.
    clipboard->setMimeData(item);
}
