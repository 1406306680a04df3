/*
 * Stands in for the system clipboard with an in-memory list of type and data pairs, and encodes
 * pictures as PNG bytes that can be put in it.
 */
#pragma once

#include "engine/document/KivPasteboard.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <vector>

namespace picturetests {

// A clipboard holding one item the test sets.
class TestPasteboard : public KivPasteboard {
public:
    QStringList types() const override {
        QStringList list;
        for (const auto& [type, bytes] : item) list.append(type);
        return list;
    }
    // The first entry of a repeated type wins; an absent type gives an empty array.
    QByteArray dataForType(const QString& wanted) const override {
        for (const auto& [type, bytes] : item)
            if (type == wanted) return bytes;
        return {};
    }
    // Stays false even if the item holds a text type.
    bool hasStrings() const override { return false; }
    void setItem(const std::vector<Representation>& representations) override { item = representations; }
    std::vector<Representation> item;
};

// The picture's PNG encoding.
inline QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // A failed encoding is recorded but does not stop the test.
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
    return bytes;
}

}  // namespace picturetests
