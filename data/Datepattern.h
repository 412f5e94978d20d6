// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The walk over a date/time pattern of the format settings ("d/MM/yyyy",
// "h:mm:ss AP", text in single quotes), shared by everything that turns a
// pattern into something else: dates as text, spreadsheet number formats.

#include <cstddef>
#include <string_view>

enum class TPatternPart {
    // A run of one field letter: d M y h H m s z, Count times.
    Field,
    // "AP", "ap", "A" or "a"; Letter is the first.
    AmPm,
    // Count quote characters, from pairs of quotes ("''" stands for one).
    Quotes,
    // The text between single quotes (may be empty; an unclosed quote runs
    // to the end).
    QuotedText,
    // Any other character, Letter, shown as it is.
    Literal,
};

struct TPatternToken {
    TPatternPart Part = TPatternPart::Literal;
    char Letter = 0;
    std::size_t Count = 0;
    std::string_view Text;
};

// Gives a pattern's parts one by one. A time zone ("t") has no part: the
// program shows local times without one.
class TDatePatternWalker {
public:
    explicit TDatePatternWalker(std::string_view pattern) : pattern_(pattern) {}
    bool Next(TPatternToken& token);

private:
    std::string_view pattern_;
    std::size_t pos_ = 0;
};

// Whether a pattern shows AM/PM outside its quoted texts, which makes "h" a
// 12-hour hour.
bool HasAmPm(std::string_view pattern);
