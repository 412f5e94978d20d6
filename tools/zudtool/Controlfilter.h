// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts of a data file may hold control characters: escape sequences
// that would move the cursor, retitle the window or rewrite the screen of the
// terminal that shows them. While a TControlFilter is installed on a stream,
// every control character written to it (C0 but the line feed, DEL, and the
// C1 characters U+0080-U+009F) comes out as "?", on a terminal or not, so that
// what a script reads is what the user sees.

#include <ostream>
#include <streambuf>

class TControlFilter : public std::streambuf {
public:
    explicit TControlFilter(std::ostream& stream) : stream_(stream), target_(stream.rdbuf(this)) {}
    ~TControlFilter() override
    {
        EndPending();
        stream_.rdbuf(target_);
    }
    TControlFilter(const TControlFilter&) = delete;
    TControlFilter& operator=(const TControlFilter&) = delete;

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        Put(static_cast<unsigned char>(traits_type::to_char_type(c)));
        return c;
    }
    int sync() override
    {
        EndPending();
        return target_->pubsync();
    }

private:
    void Put(unsigned char c)
    {
        // A C1 character is 0xC2 and 0x80-0x9F in UTF-8.
        if (pendingC2_) {
            pendingC2_ = false;
            if (c >= 0x80 && c <= 0x9F) {
                target_->sputc('?');
                return;
            }
            target_->sputc('\xC2');
        }
        if (c == 0xC2) {
            pendingC2_ = true;
            return;
        }
        target_->sputc((c < 0x20 && c != '\n') || c == 0x7F ? '?' : static_cast<char>(c));
    }
    void EndPending()
    {
        if (pendingC2_)
            target_->sputc('\xC2');
        pendingC2_ = false;
    }

    std::ostream& stream_;
    std::streambuf* target_;
    bool pendingC2_ = false;
};
