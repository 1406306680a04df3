/*
 * Matches texts against a pattern that is folded and cut at its stars once, on construction. A
 * match folds the subject the same way, pins the first run to its start and the last to its end,
 * then looks for the middle runs in order between them. Taking the leftmost place for each run
 * leaves the most text for those after it, so no earlier choice needs revisiting.
 */
#include "engine/presets/KivLikeMatcher.h"

#include <QChar>
#include <QList>

#include <unordered_map>

namespace {

constexpr char32_t kAnyText = U'*';
constexpr char32_t kAnyCharacter = U'?';

}  // namespace

KivLikeMatcher::KivLikeMatcher(const QString& pattern) {
    // There is at least one run, even for an empty pattern, so front() and back() are valid in
    // matches.
    runs_.emplace_back();
    for (const char32_t c : folded(pattern)) {
        if (c == kAnyText) {
            hasStar_ = true;
            runs_.emplace_back();
        } else {
            runs_.back().push_back(c);
        }
    }
}

std::u32string KivLikeMatcher::folded(const QString& text) {
    const QList<uint> points = text.normalized(QString::NormalizationForm_D).toCaseFolded().toUcs4();
    std::u32string result;
    result.reserve(size_t(points.size()));
    for (const uint c : points)
        if (QChar::category(char32_t(c)) != QChar::Mark_NonSpacing) result.push_back(char32_t(c));
    return result;
}

bool KivLikeMatcher::matches(const QString& subject) const {
    const std::u32string text = folded(subject);
    const std::u32string& first = runs_.front();
    if (!hasStar_) return first.size() == text.size() && runMatchesAt(first, text, 0);
    const std::u32string& last = runs_.back();
    // The two ends may not share characters: "ab*bc" needs four, so "abc" fails here. The test
    // also keeps the subtraction below from wrapping.
    if (first.size() + last.size() > text.size()) return false;
    const size_t end = text.size() - last.size();
    if (!runMatchesAt(first, text, 0) || !runMatchesAt(last, text, end)) return false;
    size_t from = first.size();
    for (size_t i = 1; i + 1 < runs_.size(); ++i) {
        // Neighbouring stars, as in "a**b", leave an empty run; findRun must not get one, as it
        // computes size − 1.
        if (runs_[i].empty()) continue;
        from = findRun(runs_[i], text, from, end);
        if (from == std::u32string::npos) return false;
    }
    return true;
}

bool KivLikeMatcher::runMatchesAt(const std::u32string& run, const std::u32string& text, size_t at) {
    if (at > text.size() || run.size() > text.size() - at) return false;
    for (size_t i = 0; i < run.size(); ++i)
        if (run[i] != kAnyCharacter && run[i] != text[at + i]) return false;
    return true;
}

size_t KivLikeMatcher::findRun(const std::u32string& run, const std::u32string& text, size_t from, size_t to) {
    // Shift-And: bit i of the state is set when run[0..i] ends at the character just read.
    const size_t words = (run.size() + 63) / 64;
    std::vector<uint64_t> anyMask(words, 0);
    std::unordered_map<char32_t, std::vector<uint64_t>> masks;
    for (size_t i = 0; i < run.size(); ++i)
        if (run[i] == kAnyCharacter) anyMask[i / 64] |= uint64_t(1) << (i % 64);
    for (size_t i = 0; i < run.size(); ++i) {
        if (run[i] == kAnyCharacter) continue;
        // A new mask starts from the "?" positions, which accept this character as well; a
        // repeated character adds its bit to the existing mask.
        auto [entry, added] = masks.try_emplace(run[i], anyMask);
        entry->second[i / 64] |= uint64_t(1) << (i % 64);
    }
    const size_t lastBit = run.size() - 1;
    std::vector<uint64_t> state(words, 0);
    for (size_t at = from; at < to; ++at) {
        const auto found = masks.find(text[at]);
        const std::vector<uint64_t>& mask = found == masks.end() ? anyMask : found->second;
        // The initial carry sets bit 0, starting a new attempt at each character. For "ab" in
        // "xab" the state goes 0, 1, 2, and the set bit 1 returns 3.
        uint64_t carry = 1;
        for (size_t w = 0; w < words; ++w) {
            const uint64_t shifted = (state[w] << 1) | carry;
            carry = state[w] >> 63;
            state[w] = shifted & mask[w];
        }
        if (state[lastBit / 64] & (uint64_t(1) << (lastBit % 64))) return at + 1;
    }
    return std::u32string::npos;
}
