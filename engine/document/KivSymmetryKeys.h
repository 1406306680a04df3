#pragma once

#include <QString>

// The document properties of the symmetry axis, shared by the document, the
// strokes it mirrors and the tool that shows and drags the axis, and the action
// by which the document asks that tool to follow an axis it moved itself
// (resizing or transforming the image).
namespace KivSymmetryKeys {
inline const QString kSymmEnabled = QStringLiteral("symmEnabled");
inline const QString kSymmVisible = QStringLiteral("symmVisible");
inline const QString kSymmEditable = QStringLiteral("symmEditable");
inline const QString kSymmMultiline = QStringLiteral("symmMultilineSymmetry");
inline const QString kSymmCount = QStringLiteral("symmCount");
inline const QString kSymmP1X = QStringLiteral("symmP1X");
inline const QString kSymmP1Y = QStringLiteral("symmP1Y");
inline const QString kSymmP2X = QStringLiteral("symmP2X");
inline const QString kSymmP2Y = QStringLiteral("symmP2Y");
inline const QString kUpdateSymmHelpersAction = QStringLiteral("updateSymmHelpersFromProperties");
}  // namespace KivSymmetryKeys
