#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>

// Text with runs of character attributes, standing in for the platform's
// attributed string: the characters (UTF-16, as QString indexes them) and the
// formats of ranges of them, in the form Qt's text layout takes. Characters
// without a font or colour of their own use the reader's defaults.
struct AttributedString {
    QString string;
    QList<QTextLayout::FormatRange> attributes;
};
