#pragma once

#include <QString>
#include <Qt>

#include <optional>

// The system cursors the tools ask for by name: the move tool's four-way
// arrow, and the two-way arrows over a guideline that can be dragged.
// Other names (the painting tools' outlines) have no system cursor.
class MVNamedCursor {
public:
    static std::optional<Qt::CursorShape> shapeNamed(const QString& name);
};
