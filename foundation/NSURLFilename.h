#pragma once

#include <QString>
#include <QUrl>

// The last path component without its last extension: "Folder/Sketch.morvessan" gives "Sketch".
QString filename(const QUrl& url);
