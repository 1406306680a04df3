#pragma once

#include "engine/document/KivPasteboard.h"

// The desktop clipboard as the document's pasteboard: the representations are
// the clipboard's MIME formats. Needs a running QGuiApplication; main thread only.
class MVClipboardPasteboard : public KivPasteboard {
public:
    QStringList types() const override;
    QByteArray dataForType(const QString& type) const override;
    bool hasStrings() const override;
    void setItem(const std::vector<Representation>& representations) override;
};
