#pragma once

#include <QString>

// Removes every pair of `tag`s together with the text between them: the string is
// split at each tag and the pieces at even positions (first, third, ...) are joined.
// An unpaired last tag removes everything after it. An empty tag changes nothing.
QString stringByRemovingStringBetweenTags(const QString& string, const QString& tag);
