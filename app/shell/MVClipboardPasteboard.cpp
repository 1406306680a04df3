#include "app/shell/MVClipboardPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

const QMimeData* clipboardData() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

}  // namespace

QStringList MVClipboardPasteboard::types() const {
    const QMimeData* data = clipboardData();
    return data ? data->formats() : QStringList();
}

QByteArray MVClipboardPasteboard::dataForType(const QString& type) const {
    const QMimeData* data = clipboardData();
    return data && data->hasFormat(type) ? data->data(type) : QByteArray();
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
