// SPDX-License-Identifier: GPL-3.0-or-later
#include "Datepattern.h"

// Counts the run of equal characters at pos_ as n and turns it into one token. Runs of 't' are
// skipped without a token, so the loop goes on to the next run. Returns false only when the whole
// pattern has been used.
bool TDatePatternWalker::Next(TPatternToken& token)
{
    while (pos_ < pattern_.size()) {
        const std::size_t i = pos_;
        const char c = pattern_[i];
        std::size_t n = 1;
        while (i + n < pattern_.size() && pattern_[i + n] == c)
            ++n;
        switch (c) {
        case '\'': {
            if (n >= 2) {
                token = {TPatternPart::Quotes, c, n / 2, {}};
                // Only whole pairs are used, and each pair gives one quote. For "'''ab'", n is 3,
                // giving Quotes with Count 1, and pos_ moves by 2. The third quote then opens the
                // quoted text "ab" on the next call.
                pos_ = i + n / 2 * 2;
                return true;
            }
            const auto end = pattern_.find('\'', i + 1);
            token = {TPatternPart::QuotedText, c, 1,
                     pattern_.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1)};
            pos_ = end == std::string_view::npos ? pattern_.size() : end + 1;
            return true;
        }
        case 'd':
        case 'M':
        case 'y':
        case 'h':
        case 'H':
        case 'm':
        case 's':
        case 'z':
            token = {TPatternPart::Field, c, n, pattern_.substr(i, n)};
            pos_ = i + n;
            return true;
        case 'A':
        case 'a': {
            // The second letter may be 'P' or 'p' whatever the case of the first, so "Ap" is one
            // token. In "AA", n is 2, but only one 'A' is used here, and the next 'A' becomes its
            // own token.
            const bool two = i + 1 < pattern_.size() && (pattern_[i + 1] == 'P' || pattern_[i + 1] == 'p');
            token = {TPatternPart::AmPm, c, 1, pattern_.substr(i, two ? 2 : 1)};
            pos_ = i + (two ? 2 : 1);
            return true;
        }
        case 't':
            pos_ = i + n;
            break;
        default:
            token = {TPatternPart::Literal, c, 1, pattern_.substr(i, 1)};
            pos_ = i + 1;
            return true;
        }
    }
    return false;
}

bool HasAmPm(std::string_view pattern)
{
    // Quoted text comes back as one QuotedText token, so an "AP" inside quotes never matches here.
    TDatePatternWalker walker(pattern);
    TPatternToken token;
    while (walker.Next(token))
        if (token.Part == TPatternPart::AmPm)
            return true;
    return false;
}
