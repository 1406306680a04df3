#pragma once

#include <QString>

// True for a null string and for "" (a string of blanks is not empty).
bool isEmptyString(const QString& string);
