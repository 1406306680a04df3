#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace exporttests {

// What an outside tool printed; fails the test when it did not run cleanly.
inline QByteArray runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// pdfinfo's "Pages" and "Page size" lines of a PDF file.
struct PDFInfo {
    int pages = 0;
    double width = 0;
    double height = 0;
};

inline PDFInfo pdfInfo(const QString& path) {
    PDFInfo info;
    for (const QByteArray& line : runTool(QStringLiteral("pdfinfo"), {path}).split('\n')) {
        const QString text = QString::fromUtf8(line).simplified();
        if (text.startsWith(QStringLiteral("Pages:"))) info.pages = text.section(' ', 1, 1).toInt();
        if (text.startsWith(QStringLiteral("Page size:"))) {
            info.width = text.section(' ', 2, 2).toDouble();
            info.height = text.section(' ', 4, 4).toDouble();
        }
    }
    return info;
}

}  // namespace exporttests
