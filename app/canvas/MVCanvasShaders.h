#pragma once

#include <QString>

// The canvas's own shader texts, kept as .glsl files in app/canvas/shaders and
// compiled into the program as Qt resources (":/shaders/canvas/<name>.glsl").
class MVCanvasShaders {
public:
    // The text of "<name>.glsl"; throws std::logic_error when the program holds
    // no such resource (a missing file is a build fault, never a user's).
    static QString text(const QString& name);
};
