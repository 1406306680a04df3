#pragma once

#include <QString>

// Shader source texts, kept as .glsl files in engine/graph/shaders and compiled
// into the program as Qt resources (":/shaders/graph/<name>.glsl"). Many are
// pieces or templates that the operations assemble and fill before compiling.
class KivShaderSource {
public:
    // The text of "<name>.glsl"; throws std::logic_error when the program holds
    // no such resource (a missing file is a build fault, never a user's).
    static const QString& text(const QString& name);
};
