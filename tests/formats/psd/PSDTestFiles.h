#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// The test files of tests/formats/psd/psdwriter.py and what a read hands on.
namespace psdtest {

// The path of the writer's case (all are written once, into a fresh folder); empty when python3 failed.
QString writeCase(const QString& name);
// Every case the writer knows.
QStringList allCases();

// What the reader gave its callback, in order.
struct Handed {
    QVariantMap dictionary;
    QByteArray data;
};

// Limits large enough for every case, as the program sets them on this machine.
void setGenerousLimits();

}  // namespace psdtest
