#pragma once

#include "engine/brush/KivStrokeRecording.h"

// The project's copy of the 30 seconds of recorded pen input (bench/data), read once.
inline const KivStrokeRecording& benchRecording() {
    static const KivStrokeRecording r = [] {
        const auto read = KivStrokeRecording::recordingWithContentsOfFile(
            QStringLiteral(MORVESSAN_SOURCE_DIR "/bench/data/spiral30s.stroke"));
        return read ? *read : KivStrokeRecording();
    }();
    return r;
}
