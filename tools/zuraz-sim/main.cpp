// SPDX-License-Identifier: GPL-3.0-or-later
// zuraz-sim: stands in for a Zerozavu Zuraz+ on a pseudo-terminal, so that the
// download can be run and every way it fails can be shown without a device.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pty.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "Downloadgen.h"
#include "ZudVersion.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int)
{
    stopRequested = 1;
}

void Usage(FILE* out)
{
    std::fputs("Usage: zuraz-sim [options]\n"
               "Opens a pseudo-terminal and behaves like a Zerozavu Zuraz+ on it: when a program opens\n"
               "the terminal, prints \"Ready>\\r\", waits for \"DATALOG\\r\" and sends its download text.\n"
               "It is silent while no program has the terminal open. The terminal's path is printed on\n"
               "the first line of standard output.\n"
               "\n"
               "  --link PATH         also make PATH a symbolic link to the terminal (removed on exit)\n"
               "  --file FILE         send FILE's bytes as the download text\n"
               "  --tests N           generate N tests (default 5)\n"
               "  --samples M         samples per generated test (default 500)\n"
               "  --seed S            seed of the generated values (default 1)\n"
               "  --zero-tests        a download without tests (same as --tests 0)\n"
               "  --unit TEXT         acceleration unit line of the header (default m/s^2)\n"
               "  --malformed KIND    spoil the text: count, samplecount, duration, sample, long, crlf\n"
               "  --baud B            send at the pace of a B bit/s line (default: as fast as possible)\n"
               "  --noise N           send N random bytes before each prompt\n"
               "  --rready            send the first prompt as \"RReady>\\r\"\n"
               "  --repeat MS         send the prompt again every MS milliseconds until the command comes\n"
               "  --cut-after N       pull the cable after N bytes of the download text\n"
               "  --once              exit after one download (default: serve downloads until stopped)\n"
               "  --help              this text\n"
               "  --version           print the version\n",
               out);
}

struct TOptions {
    std::string Link;
    std::string File;
    TDownloadOptions Gen;
    TMalformation Malformation = TMalformation::None;
    long Baud = 0;
    int Noise = 0;
    bool RReady = false;
    int RepeatMs = 0;
    long CutAfter = -1;
    bool Once = false;
};

bool ParseLong(const char* text, long& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

class TLine {
public:
    TLine(int master, std::string slavePath, long baud) : master_(master), slavePath_(std::move(slavePath)), baud_(baud)
    {}

    // Writes all bytes, paced when a baud rate is set. False when stopped.
    bool Send(const char* data, std::size_t size)
    {
        const std::size_t chunk = baud_ > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(baud_) / 1000) : size;
        std::size_t done = 0;
        auto next = std::chrono::steady_clock::now();
        while (done < size) {
            if (stopRequested)
                return false;
            const std::size_t n = std::min(chunk, size - done);
            const ssize_t w = write(master_, data + done, n);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN) {
                    pollfd p{master_, POLLOUT, 0};
                    poll(&p, 1, 100);
                    continue;
                }
                std::perror("zuraz-sim: write");
                return false;
            }
            done += static_cast<std::size_t>(w);
            if (baud_ > 0) {
                // Ten bit times per byte: start, eight data bits, stop.
                next += std::chrono::microseconds(static_cast<long long>(w) * 10'000'000LL / baud_);
                std::this_thread::sleep_until(next);
            }
        }
        return true;
    }
    bool Send(const std::string& s) { return Send(s.data(), s.size()); }

    // Waits until the program on the other side has taken every byte sent.
    // The terminal hands written bytes on a moment later, so an empty queue
    // counts only when it stays empty for a while. The queue is read on a
    // terminal side of the simulator's own, opened only for that, so that a
    // program closing the port still shows as a hang-up; where the program's
    // exclusive open keeps that out, a pause stands in.
    void WaitTaken()
    {
        const int probe = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return;
        }
        int quiet = 0;
        for (int i = 0; i < 4000 && !stopRequested && quiet < 10; ++i) {
            int pending = 0;
            if (ioctl(probe, FIONREAD, &pending) != 0)
                break;
            quiet = pending == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(probe);
    }

private:
    int master_;
    std::string slavePath_;
    long baud_;
};

std::string Noise(int count, std::mt19937& rnd)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        char c = static_cast<char>(rnd() & 0xFF);
        // Never a byte that could begin a prompt or end a line early.
        if (c == 'R' || c == '\r')
            c = '#';
        s += c;
    }
    return s;
}

// Reads the command line into opt; returns -1 to go on, or the exit code.
int ParseOptions(int argc, char** argv, TOptions& opt)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](long& out) {
            if (i + 1 >= argc || !ParseLong(argv[i + 1], out)) {
                std::fprintf(stderr, "zuraz-sim: %s needs a number\n", a.c_str());
                std::exit(2);
            }
            ++i;
        };
        auto text = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "zuraz-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        long n = 0;
        if (a == "--help") {
            Usage(stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("zuraz-sim %s\n", ZUD_VERSION);
            return 0;
        } else if (a == "--link") {
            opt.Link = text();
        } else if (a == "--file") {
            opt.File = text();
        } else if (a == "--tests") {
            value(n);
            opt.Gen.Tests = static_cast<int>(n);
        } else if (a == "--samples") {
            value(n);
            opt.Gen.Samples = static_cast<int>(n);
        } else if (a == "--seed") {
            value(n);
            opt.Gen.Seed = static_cast<std::uint32_t>(n);
        } else if (a == "--zero-tests") {
            opt.Gen.Tests = 0;
        } else if (a == "--unit") {
            opt.Gen.AccelUnit = text();
        } else if (a == "--malformed") {
            const std::string kind = text();
            if (!MalformationFromName(kind, opt.Malformation)) {
                std::fprintf(stderr, "zuraz-sim: unknown --malformed kind \"%s\"\n", kind.c_str());
                return 2;
            }
        } else if (a == "--baud") {
            value(opt.Baud);
        } else if (a == "--noise") {
            value(n);
            opt.Noise = static_cast<int>(n);
        } else if (a == "--rready") {
            opt.RReady = true;
        } else if (a == "--repeat") {
            value(n);
            opt.RepeatMs = static_cast<int>(n);
        } else if (a == "--cut-after") {
            value(opt.CutAfter);
        } else if (a == "--once") {
            opt.Once = true;
        } else {
            std::fprintf(stderr, "zuraz-sim: unknown option \"%s\"\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    if (opt.Gen.Tests < 0 || opt.Gen.Samples < 0) {
        std::fputs("zuraz-sim: --tests and --samples must not be negative\n", stderr);
        return 2;
    }
    return -1;
}

// The download text: the file's bytes or a generated one. False when the
// file cannot be read.
bool ReadDownload(const TOptions& opt, std::string& download)
{
    if (opt.File.empty()) {
        download = GenerateDownload(opt.Gen, opt.Malformation);
        return true;
    }
    std::ifstream in(opt.File, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zuraz-sim: cannot read \"%s\": %s\n", opt.File.c_str(), std::strerror(errno));
        return false;
    }
    download.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Opens the pseudo-terminal; its terminal side's path goes into name. The
// master side, or -1 after telling why not.
int OpenTerminal(char (&name)[256])
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("zuraz-sim: openpty");
        return -1;
    }
    // The line is set raw so that the terminal neither echoes nor translates.
    // Then the simulator lets go of the terminal side: the master reports a
    // hang-up while no program has the port open, which is how the simulator
    // knows when to talk. In packet mode the master also reports when the
    // program empties its receive queue, which it does once it has opened and
    // configured the port: the moment it listens.
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    int on = 1;
    if (ioctl(master, TIOCPKT, &on) != 0) {
        std::perror("zuraz-sim: packet mode");
        return -1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    close(slave);
    return master;
}

void InstallSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

using TClock = std::chrono::steady_clock;
constexpr auto kNever = TClock::time_point::max();
// A program that opens the port without emptying its queue still gets
// the prompt after this while, as if the device were switched on then.
constexpr auto kSwitchOnDelay = std::chrono::milliseconds(500);
// A queue emptied by a program that is closing the port would otherwise
// get a prompt sent after it has gone.
constexpr auto kSettle = std::chrono::milliseconds(20);
const std::string kCommand = "DATALOG\r";

// The device's side of the conversation on the master side of the terminal.
class TDevice {
public:
    TDevice(int master, const char* name, const TOptions& opt, const std::string& download)
        : master_(master), opt_(opt), download_(download), line_(master, name, opt.Baud), noiseRnd_(opt.Gen.Seed)
    {}

    // Serves downloads until stopped; true when the cable was pulled. The
    // exit code goes into exitCode.
    bool Run(int& exitCode)
    {
        exitCode = 0;
        while (!stopRequested) {
            pollfd p{master_, POLLIN, 0};
            const int r = poll(&p, 1, TimeoutMs());
            if (r < 0 && errno != EINTR) {
                std::perror("zuraz-sim: poll");
                exitCode = 1;
                return false;
            }
            if (r < 0)
                continue;
            if (p.revents & POLLHUP) {
                HangUp();
                continue;
            }
            if (!portOpen_) {
                portOpen_ = true;
                promptAt_ = TClock::now() + kSwitchOnDelay;
            }
            if ((p.revents & POLLIN) && !Receive())
                continue;
            if (received_.find(kCommand) == std::string::npos) {
                PromptWhenDue();
                continue;
            }
            received_.clear();
            promptAt_ = kNever;
            std::fprintf(stderr, "zuraz-sim: %s received, sending %zu bytes\n", "DATALOG", download_.size());
            if (opt_.CutAfter >= 0 && static_cast<std::size_t>(opt_.CutAfter) < download_.size()) {
                line_.Send(download_.data(), static_cast<std::size_t>(opt_.CutAfter));
                line_.WaitTaken();
                std::fprintf(stderr, "zuraz-sim: line cut after %ld bytes\n", opt_.CutAfter);
                return true;
            }
            if (!line_.Send(download_))
                return false;
            line_.WaitTaken();
            if (opt_.Once)
                return false;
        }
        return false;
    }

private:
    int TimeoutMs() const
    {
        int timeoutMs = portOpen_ ? 200 : 20;
        if (promptAt_ != kNever) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(promptAt_ - TClock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, timeoutMs));
        }
        return timeoutMs;
    }

    // No program has the port: forget the conversation, drop what the
    // last one left, and wait for the next to open it.
    void HangUp()
    {
        char buf[512];
        portOpen_ = false;
        promptAt_ = kNever;
        received_.clear();
        while (read(master_, buf, sizeof buf) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Takes one packet from the master; false when it held no data.
    bool Receive()
    {
        char buf[512];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0)
            return false;
        if (buf[0] != TIOCPKT_DATA) {
            if ((buf[0] & TIOCPKT_FLUSHREAD) && received_.find(kCommand) == std::string::npos)
                promptAt_ = TClock::now() + kSettle;
            return false;
        }
        received_.append(buf + 1, static_cast<std::size_t>(n - 1));
        return true;
    }

    void PromptWhenDue()
    {
        if (received_.size() > 4096)
            received_.erase(0, received_.size() - kCommand.size());
        if (TClock::now() < promptAt_)
            return;
        if (opt_.Noise > 0)
            line_.Send(Noise(opt_.Noise, noiseRnd_));
        line_.Send(firstPrompt_ && opt_.RReady ? "RReady>\r" : "Ready>\r");
        firstPrompt_ = false;
        promptAt_ = opt_.RepeatMs > 0 ? TClock::now() + std::chrono::milliseconds(opt_.RepeatMs) : kNever;
    }

    const int master_;
    const TOptions& opt_;
    const std::string& download_;
    TLine line_;
    std::mt19937 noiseRnd_;
    bool firstPrompt_ = true;
    bool portOpen_ = false;
    TClock::time_point promptAt_ = kNever;
    std::string received_;
};

} // namespace

int main(int argc, char** argv)
{
    TOptions opt;
    if (const int code = ParseOptions(argc, argv, opt); code >= 0)
        return code;
    std::string download;
    if (!ReadDownload(opt, download))
        return 1;
    char name[256] = {};
    const int master = OpenTerminal(name);
    if (master < 0)
        return 1;
    InstallSignalHandlers();
    if (!opt.Link.empty()) {
        unlink(opt.Link.c_str());
        if (symlink(name, opt.Link.c_str()) != 0) {
            std::fprintf(stderr, "zuraz-sim: cannot create link \"%s\": %s\n", opt.Link.c_str(), std::strerror(errno));
            return 1;
        }
    }
    std::printf("%s\n", name);
    std::fflush(stdout);

    int exitCode = 0;
    const bool cut = TDevice(master, name, opt, download).Run(exitCode);
    close(master);
    if (!opt.Link.empty())
        unlink(opt.Link.c_str());
    return cut ? 0 : exitCode;
}
