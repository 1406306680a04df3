#pragma once

#include <QString>

#include <string>
#include <vector>

// A LIKE pattern matched against whole texts without regard to case or
// diacritics: "*" stands for any run of characters and "?" for any one. The
// runs between stars are found leftmost-first with a bit-parallel scan, so a
// match reads the text once (each character costing one machine word per 64
// characters of the longest run) whatever the pattern holds: there is no
// backtracking to be driven into by hostile patterns.
class KivLikeMatcher {
public:
    explicit KivLikeMatcher(const QString& pattern);

    [[nodiscard]] bool matches(const QString& text) const;

    // The text decomposed, without its combining marks and case folded, as code points.
    static std::u32string folded(const QString& text);

private:
    // Whether `run` matches `text` at `at` character for character ("?" matching any).
    static bool runMatchesAt(const std::u32string& run, const std::u32string& text, size_t at);
    // Where the leftmost occurrence of `run` in text[from, to) ends, or npos.
    static size_t findRun(const std::u32string& run, const std::u32string& text, size_t from, size_t to);

    std::vector<std::u32string> runs_;  // the pattern split at its stars
    bool hasStar_ = false;
};
