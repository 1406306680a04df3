#pragma once

#include "engine/storage/KivStorage2BMP.h"
#include "platform/Document.h"
#include "platform/MainQueue.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace documenttests {

// Runs the file queue until the completion came; its success.
inline bool wait(const std::function<void(Document::Completion)>& start) {
    std::optional<bool> result;
    start([&result](bool success) { result = success; });
    MainQueue::shared().drain();
    EXPECT_TRUE(result.has_value());
    return result.value_or(false);
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Damage done to a layer file: its LZ4 frame cut short, bytes that are no
// frame at all, or a whole frame around a bitmap whose pixel rows stop before
// its header says they end.
enum class Damage { None, CutFrame, NotAFrame, ShortBitmap };

inline QByteArray damagedLayerFile(const QByteArray& file, Damage damage) {
    switch (damage) {
        case Damage::None:
            return file;
        case Damage::CutFrame:
            return file.left(file.size() / 2);
        case Damage::NotAFrame:
            return QByteArray("not a layer file");
        case Damage::ShortBitmap: {
            const QByteArray bmp = bmpDataFromLayerFileData(file).value_or(QByteArray());
            return layerFileDataFromBMPData(bmp.left(bmp.size() - 64)).value_or(QByteArray());
        }
    }
    return file;
}

}  // namespace documenttests
