#pragma once

#include <QString>
#include <QVariantMap>

// One typeface as the font manager knows it, plus the file and face index it
// is drawn from.
struct KivFontRecord {
    QString postscriptName;
    QString fullName;
    QString familyName;
    QString typefaceName;
    unsigned format = 0;
    QString formatName;
    unsigned traitsCount = 0;
    bool bold = false;
    bool italic = false;
    float weight = 0.0f;
    qint64 uniqId = 0;
    QString file;
    int index = 0;

    // The record as a dictionary under its stored keys ("postscriptName" ... "uniqId").
    QVariantMap dictionary() const {
        return {{"postscriptName", postscriptName}, {"fullName", fullName},     {"familyName", familyName},
                {"typefaceName", typefaceName},     {"format", format},         {"formatName", formatName},
                {"traitsCount", traitsCount},       {"bold", bold},             {"italic", italic},
                {"weight", weight},                 {"uniqId", uniqId}};
    }
};
