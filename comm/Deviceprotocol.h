// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// The Zerozavu Zuraz+ announces itself with this prompt when it is switched
// on, and starts sending its stored data when it receives the command.
inline constexpr std::string_view kDevicePrompt = "Ready>\r";
inline constexpr std::string_view kDownloadCommand = "DATALOG\r";

// Recognises the prompt in the bytes received one at a time. A byte that
// breaks a partial match starts over at the prompt's first byte without
// being tried as that first byte itself, so "RReady>\r" is not recognised
// while "xReady>\r" is; the device sends its prompt after a quiet line, so
// the program has always matched it this way.
class TPromptMatcher {
public:
    // True when this byte completes the prompt.
    bool Feed(unsigned char byte)
    {
        if (byte == static_cast<unsigned char>(kDevicePrompt[pos_])) {
            if (++pos_ == kDevicePrompt.size()) {
                pos_ = 0;
                return true;
            }
        } else {
            pos_ = 0;
        }
        return false;
    }
    void Reset() { pos_ = 0; }

private:
    std::size_t pos_ = 0;
};

// A fresh recogniser of the prompt, byte by byte: true for the byte that
// completes it (for a stream that drops what comes before the prompt).
inline std::function<bool(unsigned char)> PromptRecogniser()
{
    return [matcher = TPromptMatcher()](unsigned char byte) mutable { return matcher.Feed(byte); };
}
