/*
 * Maps three exact, case-sensitive cursor names to Qt shapes; any other name gives nullopt, which
 * the caller must handle.
 */
#include "app/canvas/MVNamedCursor.h"

std::optional<Qt::CursorShape> MVNamedCursor::shapeNamed(const QString& name) {
    if (name == QLatin1String("ToolMoveCursor")) return Qt::SizeAllCursor;
    if (name == QLatin1String("resizeLeftRightCursor")) return Qt::SizeHorCursor;
    if (name == QLatin1String("resizeUpDownCursor")) return Qt::SizeVerCursor;
    return std::nullopt;
}
