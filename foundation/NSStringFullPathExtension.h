#pragma once

#include <QString>

// Every extension of the name's last component, in order: "a.bmp.lz4" gives "bmp.lz4".
QString fullPathExtension(const QString& name);
// The name without all its extensions: "a.bmp.lz4" gives "a".
QString stringByDeletingFullPathExtension(const QString& name);
