#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

// The system's general pasteboard as the document's edit commands see it: one
// item with representations keyed by MIME type. The application installs the
// desktop clipboard; without one installed the pasteboard is absent, copying
// writes nowhere and nothing can be pasted. Main thread only.
class KivPasteboard {
public:
    static const QString PNGType;  // "image/png"
    static const QString BMPType;  // "image/bmp"

    // One representation of the item: its type and its bytes.
    using Representation = std::pair<QString, QByteArray>;

    virtual ~KivPasteboard() = default;

    // The types the current item offers.
    virtual QStringList types() const = 0;
    // The bytes of one representation; empty when the item has no such type.
    virtual QByteArray dataForType(const QString& type) const = 0;
    // Whether the item holds text.
    virtual bool hasStrings() const = 0;
    // Replaces the pasteboard's contents with one item of these representations.
    virtual void setItem(const std::vector<Representation>& representations) = 0;

    bool containsType(const QString& type) const { return types().contains(type); }
    // The first image type other than PNG and BMP that the item offers (an image
    // in another encoding), or an empty string.
    QString otherImageType() const;

    // The general pasteboard, or none.
    static std::shared_ptr<KivPasteboard> generalPasteboard();
    static void setGeneralPasteboard(std::shared_ptr<KivPasteboard> pasteboard);
};
