/*
 * Parses a pen recording from text in a single pass and splits the parsed events into strokes on
 * request. The file entry point only loads the bytes and hands them to the text parser, which
 * checks the first line and then takes each later line as blank, header or event. The first bad
 * line ends the parse with an error naming it, and the events read so far are dropped. Splitting
 * goes by the pressures alone and changes nothing stored.
 */
#include "engine/brush/KivStrokeRecording.h"

#include <QFile>
#include <QStringList>

#include <cmath>

namespace {

const QString kDomain = QStringLiteral("KivStrokeRecordingErrorDomain");

bool fail(Error* error, int line, const QString& why) {
    return Error::fill(error, Error::errorWithDomain(kDomain, 1, QStringLiteral("Line %1 of the recording: %2").arg(line).arg(why)));
}

}  // namespace

std::optional<KivStrokeRecording> KivStrokeRecording::recordingWithContentsOfFile(const QString& path, Error* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Error::fill(error, Error::errorWithDomain(kDomain, 2, QStringLiteral("The recording %1 cannot be read.").arg(path)));
        return std::nullopt;
    }
    return recordingWithText(QString::fromLatin1(file.readAll()), error);
}

std::optional<KivStrokeRecording> KivStrokeRecording::recordingWithText(const QString& text, Error* error) {
    KivStrokeRecording recording;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting empty text still yields one empty line, so empty input is refused here too;
    // trimming lets CRLF line ends through.
    if (lines.isEmpty() || lines.first().trimmed() != QStringLiteral("# anchors-stroke v1")) {
        fail(error, 1, QStringLiteral("not an anchors-stroke v1 recording"));
        return std::nullopt;
    }
    // −1 means no count was announced, which switches off the check after each event; fewer events
    // than announced are accepted.
    qint64 announced = -1;
    for (int i = 1; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (line.startsWith(QLatin1Char('#'))) {
            if (fields.size() >= 4 && fields[1] == QStringLiteral("canvas")) {
                recording.canvasWidth_ = fields[2].toDouble();
                recording.canvasHeight_ = fields[3].toDouble();
            } else if (fields.size() >= 3 && fields[1] == QStringLiteral("events")) {
                announced = fields[2].toLongLong();
            }
            continue;
        }
        if (fields.size() != 6) {
            fail(error, i + 1, QStringLiteral("an event has six numbers"));
            return std::nullopt;
        }
        double values[6];
        for (int k = 0; k < 6; ++k) {
            bool ok = false;
            values[k] = fields[k].toDouble(&ok);
            if (!ok || !std::isfinite(values[k])) {
                fail(error, i + 1, QStringLiteral("\"%1\" is not a finite number").arg(fields[k]));
                return std::nullopt;
            }
        }
        const Event event{values[0], values[1], values[2], values[3], values[4], values[5]};
        // Holds across hovering events and from stroke to stroke, and equal times are refused:
        // 0.010 after 0.010 fails.
        if (!recording.events_.empty() && !(event.time > recording.events_.back().time)) {
            fail(error, i + 1, QStringLiteral("times must increase"));
            return std::nullopt;
        }
        recording.events_.push_back(event);
        if (announced >= 0 && qint64(recording.events_.size()) > announced) {
            fail(error, i + 1, QStringLiteral("more events than the header announces"));
            return std::nullopt;
        }
    }
    return recording;
}

// Pressures 0, 0.4, 0.6, 0, 0.3 give two strokes, of two events and one; hovering events end a
// stroke and belong to none, so a recording without pressure gives an empty list.
std::vector<std::vector<KivStrokeRecording::Event>> KivStrokeRecording::strokes() const {
    std::vector<std::vector<Event>> strokes;
    bool inStroke = false;
    for (const Event& event : events_) {
        if (event.pressure > 0.0) {
            if (!inStroke) strokes.emplace_back();
            strokes.back().push_back(event);
            inStroke = true;
        } else {
            inStroke = false;
        }
    }
    return strokes;
}
