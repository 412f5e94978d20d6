// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the serial link's figures:
//  - throughput of a download from the device simulator (unpaced) through a
//    pseudo-terminal into the program, taken with Read (one byte per call, as
//    the download does), with ReadData, and parsed with ParseDownload;
//  - CPU time that a connected but idle stream (reader and writer thread)
//    and packet link use over five seconds.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Davuvirerpacketiser.h"
#include "Deviceprotocol.h"
#include "Downloadgen.h"
#include "Downloadparser.h"
#include "Mainthreadqueue.h"
#include "Serialcommstream.h"
#include "Zud.h"

// Passed to posix_spawn so that the simulator gets this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the simulator with its standard output on a pipe and takes the first line it prints as the
// pseudo-terminal path in Path. The constructor blocks until that newline arrives or the pipe
// closes; if the simulator prints nothing, Path stays empty. The destructor sends SIGTERM and
// reaps the child.
struct TSim {
    pid_t Pid = -1;
    std::string Path;

    explicit TSim(std::vector<std::string> args)
    {
        int out[2];
        if (pipe(out) != 0)
            std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the pipe's write end, the read end is closed and
        // standard error goes to /dev/null.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        args.insert(args.begin(), ZURAZ_SIM);
        // argv points into the strings of args, so args must stay alive until posix_spawn has
        // returned.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, ZURAZ_SIM, &actions, nullptr, argv.data(), environ) != 0) {
            std::perror("zuraz-sim");
            std::exit(1);
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its write end so that the read loop sees end of file if the simulator
        // exits without printing a newline.
        close(out[1]);
        char c;
        // Reads one byte at a time so that nothing past the first line is taken from the pipe.
        while (read(out[0], &c, 1) == 1 && c != '\n')
            Path += c;
        close(out[0]);
    }
    ~TSim()
    {
        kill(Pid, SIGTERM);
        int status;
        waitpid(Pid, &status, 0);
    }
};

// Opens the simulator's port, waits for the prompt and asks for the data.
void StartDownload(TSerialCommStream& stream, const std::string& path)
{
    stream.DeviceName = path;
    stream.Connect();
    TPromptMatcher m;
    // No timeout: if the prompt never comes, this loop never ends.
    for (;;) {
        unsigned char b;
        if (stream.Read(b)) {
            if (m.Feed(b))
                break;
        } else {
            // With no byte ready, waits up to 100 ms for the incoming-data event instead of
            // spinning.
            stream.GetIncDataEvent()->WaitFor(100);
        }
    }
    // The command is sent only after the matcher has seen the whole prompt.
    stream.WriteString(std::string(kDownloadCommand));
}

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // User plus system time of the whole process, so the stream's reader and writer threads are
    // counted too.
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

enum class TMode { Read, ReadData, Parse };

void Throughput(TMode mode, const TDownloadOptions& options, std::size_t size)
{
    // Each call starts its own simulator, so every mode measures a fresh download made with the
    // same options.
    TSim sim({"--tests", std::to_string(options.Tests), "--samples", std::to_string(options.Samples)});
    TSerialCommStream stream;
    StartDownload(stream, sim.Path);
    // The clock and CPU count start after the command is sent, so the wait for the prompt is not
    // measured.
    const auto start = Clock::now();
    const double cpu0 = CpuSeconds();
    std::size_t got = 0;
    const char* name = "";
    if (mode == TMode::Read) {
        name = "Read (1 byte per call)";
        // The loop stops once it has the byte count that main got from GenerateDownload with the
        // same options.
        while (got < size) {
            unsigned char b;
            if (stream.Read(b))
                ++got;
            else
                stream.GetIncDataEvent()->WaitFor(100);
        }
    } else if (mode == TMode::ReadData) {
        name = "ReadData (64 KiB per call)";
        std::vector<char> buf(65536);
        while (got < size) {
            const int n = stream.ReadData(buf.data(), static_cast<int>(buf.size()));
            if (n > 0)
                got += static_cast<std::size_t>(n);
            else
                stream.GetIncDataEvent()->WaitFor(100);
        }
    } else {
        name = "ParseDownload (Read per byte, lines, numbers)";
        TTestData data;
        // When the parser reports it is idle, this waits up to 100 ms for data. It never asks to
        // cancel.
        const TCancelCheck check = [&](bool idle) {
            if (idle)
                stream.GetIncDataEvent()->WaitFor(100);
            return false;
        };
        if (ParseDownload(data, stream, check) != TParseResult::prOk || data.RecordCount != options.Tests) {
            std::fprintf(stderr, "parse failed\n");
            std::exit(1);
        }
        // The byte count is taken as the generated size, so this mode's MB/s line can be compared
        // with the other two.
        got = size;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("  %-46s %8.1f MB/s  (%zu bytes in %.3f s, CPU %.2f s)\n", name,
                static_cast<double>(got) / seconds / 1e6, got, seconds, cpu);
}

void Idle()
{
    TSim sim({});
    TSerialCommStream stream;
    stream.DeviceName = sim.Path;
    stream.Connect();
    // Take the prompt away so that the line is truly quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<char> buf(64);
    while (stream.ReadData(buf.data(), 64) > 0) {
    }

    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    std::printf("  connected stream, idle:   %.4f s CPU in %.1f s = %.4f %% of a core\n", cpu, wall,
                100.0 * cpu / wall);
    stream.Disconnect();

    // A second, unconnected stream is handed to the packetiser, which connects it. The locals are
    // destroyed in reverse order, so the simulator is stopped last, after both streams.
    TSerialCommStream inner;
    inner.DeviceName = sim.Path;
    TDAVUvirerPacketiser packetiser;
    packetiser.SetCommStream(&inner);
    packetiser.Connect();
    const double cpu1 = CpuSeconds();
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall1 = std::chrono::duration<double>(Clock::now() - t1).count();
    const double cpuP = CpuSeconds() - cpu1;
    std::printf("  packet link on a stream, idle: %.4f s CPU in %.1f s = %.4f %% of a core\n", cpuP, wall1,
                100.0 * cpuP / wall1);
}

} // namespace

int main()
{
    // With SIGPIPE ignored, a write whose reader has gone fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    TDownloadOptions options;
    options.Tests = 200;
    options.Samples = 10000;
    const std::size_t size = GenerateDownload(options).size();
    std::printf("Download of %d tests x %d samples = %.1f MB from zuraz-sim (unpaced) through a pseudo-terminal:\n",
                options.Tests, options.Samples, static_cast<double>(size) / 1e6);
    // Each of the three modes runs twice, in this order.
    for (int run = 0; run < 2; ++run) {
        Throughput(TMode::Read, options, size);
        Throughput(TMode::ReadData, options, size);
        Throughput(TMode::Parse, options, size);
    }
    std::printf("Idle for 5 s (reader and writer threads, packet reader), whole process:\n");
    Idle();
    return 0;
}
