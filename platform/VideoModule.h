#pragma once

#include "platform/VideoDecoderBackend.h"
#include "platform/VideoEncoderBackend.h"

#include <QString>

#include <memory>

// The video module (FFmpeg's libraries and the movie reader and writer made
// with them), opened on the first movie read or written. Linked into the
// program, FFmpeg and the hundred-odd libraries it pulls in were loaded and
// relocated at every start, before the first window, for a feature most
// sessions never use. Thread-safe; the module stays loaded once opened.
class VideoModule {
public:
    // The function table the module exports under `EntryPointName`.
    struct Entry {
        int version;
        std::unique_ptr<VideoEncoderBackend> (*createEncoder)(const QString& path, int width, int height,
                                                              int framesPerSecond, QString* error);
        std::unique_ptr<VideoDecoderBackend> (*openDecoder)(const QString& path, QString* error);
    };
    static constexpr int EntryVersion = 1;
    static constexpr const char* EntryPointName = "morvessan_video_module_entry";

    // The module's table, opened on the first call; null when the module
    // cannot be opened, with a sentence for the painter in `error` (given).
    static const Entry* entry(QString* error);

    // Where the module is looked for, in order: beside an installed program
    // (../lib/morvessan), then where the build put it.
    static QStringList candidatePaths();
    // For tests: the module is looked for at these paths only (empty: the usual places).
    static void setCandidatePathsForTesting(const QStringList& paths);
    // For tests: forgets the opened module's table so that the next call opens it again.
    static void resetForTesting();
};
