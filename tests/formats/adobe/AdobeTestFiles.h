#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// The test files of tests/formats/adobe/adobewriter.py and what a read hands on.
namespace adobetest {

// The bytes of the writer's case (all are written once, into a fresh folder); empty when python3 failed.
QByteArray caseBytes(const QString& name);
// The pictures the readers should hand over for the case, in reading order.
QList<QByteArray> casePixels(const QString& name);
// Every case whose name starts with `prefix`.
QStringList cases(const QString& prefix);

// What a reader gave its temporary-data block, in order.
struct Handed {
    QVariantMap dictionary;
    QByteArray data;
};

// Limits as the program sets them on this machine.
void setLimits();

}  // namespace adobetest
