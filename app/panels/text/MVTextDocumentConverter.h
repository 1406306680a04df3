#pragma once

#include "platform/AttributedString.h"

#include <QMap>
#include <QString>
#include <QTextCharFormat>
#include <QVariant>

class QTextDocument;

// Moves a text layer's attributed text into a QTextDocument an editor shows
// and back. Each character format keeps the layer's own attributes as user
// properties (KivTextAttribute), which are what is read back; beside them it
// carries what the editor draws: the face at its size times `scale` (display
// pixels per point), the colour, underline, strikethrough, raised or lowered
// text and kerning; a paragraph's alignment goes on its block. Indices are
// UTF-16 units; reading back drops any lone surrogate.
class MVTextDocumentConverter {
public:
    using Attributes = QMap<int, QVariant>;

    // Replaces the document's content by `string` drawn at `scale`.
    static void setDocumentText(QTextDocument& document, const AttributedString& string, double scale, double dpi);
    // The document's text with the layer's attributes of each run.
    static AttributedString attributedText(const QTextDocument& document);
    // Redraws every run at another scale, keeping the text and its attributes.
    static void rescale(QTextDocument& document, double scale, double dpi);

    // The layer's attributes a format carries.
    static Attributes attributesOfFormat(const QTextCharFormat& format);
    // A format with those attributes and their drawing at `scale`.
    static QTextCharFormat formatWithAttributes(const Attributes& attributes, double scale, double dpi);
    // Qt's alignment for the layer's (0 left, 1 centre, 2 right, 3 justified, 4 natural).
    static Qt::Alignment qtAlignment(int alignment);
    // How many pixels of a layer's layout a point of font size takes, as the
    // layer's renderer lays text out, so that the editor draws what it will.
    static double layoutPixelsPerPoint();
    // `text` without unpaired surrogates.
    static QString withoutLoneSurrogates(const QString& text);
};
