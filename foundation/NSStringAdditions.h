#pragma once

#include <QString>

// True for a null string and for "" (a string of blanks is not empty).
bool isEmptyString(const QString& string);

// Splits a name into its base and its counter: the decimal digits after the last
// non-digit character count only when that character is a blank ("Sketch 12"
// is "Sketch" with 12). Otherwise the counter is 0 and the name is its own base
// ("Sketch12", "Sketch-3", "12"). Counters beyond the 32-bit range read as its
// largest value.
void splitName(const QString& string, QString* name, qint64* andCounter);
