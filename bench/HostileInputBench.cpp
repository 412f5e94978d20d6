// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and time that hostile input costs the download parser and the data
// file reader. Prints one line per case: what was fed, what came of it, the
// time, and the growth of the peak resident memory while it ran. Then the
// programs themselves (the main window's view, the report, the workbook and
// convert) on absurd values and on a capture of ten million records, each
// run as its own process: its time and its peak memory.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Downloadparser.h"
#include "Memorycommstream.h"
#include "Procstatus.h"
#include "Zud.h"

namespace {

// Starts a measurement: the peak resident size is reset to the current one.
struct TMeasure {
    TMeasure()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        // The base is read after the reset, so the growth printed later leaves out whatever was
        // already resident before the case began.
        baseKb = StatusKb("VmRSS:");
        start = std::chrono::steady_clock::now();
    }
    void Print(const char* what, const std::string& outcome, double inputMb) const
    {
        // The time runs from construction, so in Endless it also covers building the chunk and
        // draining the stream, and in LoadFile only the load.
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // VmHWM now holds the peak since the reset in the constructor, so peak minus base is the
        // growth during the case alone.
        const long peakKb = StatusKb("VmHWM:");
        std::printf("%-58s %-26s input %9.1f MB  %7.2f s  peak memory +%8.1f MB\n", what, outcome.c_str(), inputMb, s,
                    (peakKb - baseKb) / 1024.0);
    }
    long baseKb;
    std::chrono::steady_clock::time_point start;
};

// Every enumerator returns a text; prCancelled falls out of the switch to the final return, so a
// value outside the enumeration also gets a text.
const char* Name(TParseResult r)
{
    switch (r) {
    case TParseResult::prOk:
        return "ok";
    case TParseResult::prInvalidData:
        return "invalid data";
    case TParseResult::prTooLarge:
        return "too large";
    case TParseResult::prCancelled:
        break;
    }
    return "cancelled by the user";
}

// Feeds pattern for as long as the parser waits, until limit bytes; then the
// user cancels.
void Endless(const char* what, const std::string& head, const std::string& pattern, std::size_t limit)
{
    TMeasure m;
    TMemoryCommStream stream;
    stream.Connect();
    stream.Feed(head);
    std::size_t fed = head.size();
    // The pattern is repeated to at least 64 KiB, so a feed can overshoot: "A" gives 65,536 bytes,
    // "Ready>\r" (7 bytes) 65,541, "0.25\r" 65,540 and the 12-byte empty record 65,544.
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += pattern;
    TTestData data;
    // The callback is asked with idle true when the parser waits for more bytes; it feeds a chunk
    // then, and once fed has reached limit it returns true instead, which ends the parse.
    const auto result = ParseDownload(data, stream, [&](bool idle) {
        if (!idle)
            return false;
        // The limit is checked before feeding, so fed can end up to one chunk less one byte past
        // the limit, head included.
        if (fed >= limit)
            return true;
        stream.Feed(chunk);
        fed += chunk.size();
        return false;
    });
    // Whatever the parser left unread is drained and counted, so fed - left is what the parser
    // actually consumed before it stopped.
    std::size_t left = 0;
    char buf[65536];
    for (int n; (n = stream.ReadData(buf, sizeof buf)) > 0;)
        left += static_cast<std::size_t>(n);
    m.Print(what, std::string(Name(result)) + " after " + std::to_string(fed - left) + " B", fed / 1048576.0);
}

const char* Name(TLoadResult r)
{
    // The texts stand in the enumerators' order, since the result indexes the array directly; an
    // enumerator added to TLoadResult needs its text here at the same place.
    static const char* names[] = {"ok", "cannot open", "bad signature", "wrong version", "invalid data", "too large"};
    return names[r];
}

void LoadFile(const char* what, const std::string& head, off_t size)
{
    const std::string path = "/tmp/hostile_input_bench.ZUD";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // ftruncate past the written head extends the file with zero bytes without writing them,
        // so a 1 GiB case costs no disk; with size 0 the file is the head alone, as max keeps the
        // larger length.
        if (fd < 0 || write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
            ftruncate(fd, std::max<off_t>(size, static_cast<off_t>(head.size()))) != 0) {
            std::perror(path.c_str());
            return;
        }
        close(fd);
    }
    TMeasure m;
    TTestData data;
    const auto result = data.LoadFromFile(path);
    // The input size printed is the file's length, the head counted even when size is smaller.
    m.Print(what, Name(result), std::max<off_t>(size, static_cast<off_t>(head.size())) / 1048576.0);
    unlink(path.c_str());
}

std::string Repeat(const std::string& s, std::size_t bytes)
{
    std::string out;
    // Appending whole copies of s can pass bytes by up to s.size() - 1, which this reservation
    // covers, so the string is not reallocated while it grows.
    out.reserve(bytes + s.size());
    while (out.size() < bytes)
        out += s;
    return out;
}

// Runs a program with offscreen windows; prints its wall time, its peak
// resident memory and its outcome (the first line of its message). A run
// past the deadline is killed and says so.
void RunProgram(const char* what, const std::vector<std::string>& args)
{
    int err[2];
    if (pipe(err) != 0)
        return;
    // Closed by the child's exec: its memory is its own from then on.
    int execed[2];
    // Its write end is also held open by the child until exec closes it, so the read below returns
    // only once the child runs the new program or has exited.
    if (pipe2(execed, O_CLOEXEC) != 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(execed[0]);
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so args[0] must be a path to the program; if it cannot run,
        // the child exits with 127.
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    close(execed[1]);
    char none;
    // The read is retried only when a signal interrupts it; end of file or a byte both end the
    // wait.
    while (read(execed[0], &none, 1) < 0 && errno == EINTR) {
    }
    close(execed[0]);
    std::string message;
    bool killed = false;
    const auto deadline = start + std::chrono::seconds(60);
    // The child's own peak, read while it runs: the kernel's rusage of a
    // child counts this process's memory too, which the fork copied.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    long peakKb = 0;
    for (;;) {
        // Once the child has exited its status file is gone and StatusKb gives -1, which max keeps
        // from lowering the peak already seen.
        peakKb = std::max(peakKb, StatusKb("VmHWM:", status.c_str()));
        pollfd p{err[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // Waiting at most 5 ms keeps the VmHWM samples close together; a timeout or error goes
        // back to sample again and to check the deadline.
        if (poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 5))) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(err[0], buf, sizeof buf);
        // Zero means the child's stderr is closed at end of file, normally because it exited; the
        // loop ends and waitpid collects it.
        if (n <= 0)
            break;
        message.append(buf, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int exitStatus = 0;
    waitpid(pid, &exitStatus, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string outcome = killed                  ? "killed after 60 s"
                          : WIFEXITED(exitStatus) ? "exit " + std::to_string(WEXITSTATUS(exitStatus))
                                                  : "signal " + std::to_string(WTERMSIG(exitStatus));
    // With no line end, nl is npos and the minimum caps the outcome at 70 characters of the
    // message.
    if (const auto nl = message.find('\n'); !message.empty())
        outcome += ": " + message.substr(0, std::min<std::size_t>(nl, 70));
    std::printf("%-40s %7.2f s  peak memory %7.1f MB  %s\n", what, s, peakKb / 1024.0, outcome.c_str());
    std::fflush(stdout);
}

TTestData AbsurdTest(const std::vector<double>& samples, const std::string& duration)
{
    TTestData d;
    d.Device = {"ZURAZ+", "V2.14", "ZR-1", "1/02/2026", "1/02/2027", "g", "Metric", "3", "2/02/2026 10:00:00"};
    TTestRecord r;
    r.TestDate = "2/02/2026";
    r.TestTime = "9:30:00";
    r.AverageDecel = "0.52";
    r.MaximumDecel = "0.70";
    r.Mfdd = "5.10";
    r.Speed = "100";
    r.StoppingDistance = "10";
    r.TestDuration = duration;
    r.SampleCount = static_cast<int>(samples.size());
    // The rate is whatever ComputeSampleRate gives for the count and the duration text, and 0 when
    // it gives none.
    r.SampleRate = ComputeSampleRate(r.SampleCount, duration).value_or(0);
    r.Samples = samples;
    d.Records.push_back(r);
    // RecordCount and HasData are set to match the single record, as a loaded file would have
    // them.
    d.RecordCount = 1;
    d.HasData = true;
    return d;
}

void Programs()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "hostile_input_bench";
    std::filesystem::create_directories(dir);
    const std::string tool = ZUDTOOL, view = SCREENSHOT;
    std::printf("Programs on absurd values (each its own process; within 1 s and 200 MB, or refused)\n");
    const struct {
        const char* name;
        std::vector<double> samples;
        const char* duration;
    } files[] = {
        {"sample 1e18 g", {0.1, 1e18, 0.2}, "0.03"},
        {"sample 1e300 g", {1e300}, "0.01"},
        {"sample -1e300 g", {-1e300, 0.5}, "0.02"},
        {"duration 1e20 s", {0.1, 0.2, 0.3}, "100000000000000000000"},
    };
    for (const auto& f : files) {
        const std::string in = (dir / "absurd.ZUD").string();
        // Each case overwrites the same absurd.ZUD before its three runs, so the runs of a case
        // read only its own file.
        if (!AbsurdTest(f.samples, f.duration).SaveToFile(in))
            return;
        RunProgram((std::string("view, ") + f.name).c_str(), {view, in, (dir / "view.png").string()});
        RunProgram((std::string("report, ") + f.name).c_str(), {tool, "report", in, (dir / "r.pdf").string()});
        RunProgram((std::string("workbook, ") + f.name).c_str(), {tool, "export", in, (dir / "w.xlsx").string()});
    }
    // Ten million empty records, 100 MB of capture.
    const std::string capture = (dir / "records.cap").string();
    {
        std::ofstream out(capture, std::ios::binary);
        out << "ZURAZ+\rV2.14\rZR-1\r1/01/2026\r1/01/2027\rg\rMetric\r1\r10000000\r\r";
        std::string chunk;
        for (int i = 0; i < 100000; ++i)
            chunk += "\r\r\r\r\r\r\r0\r0\r\r";
        for (int i = 0; i < 100; ++i)
            out << chunk;
    }
    RunProgram("convert, 10,000,000 records (100 MB)", {tool, "convert", capture, (dir / "c.ZUD").string()});
    // All the inputs and outputs of the runs above are removed with the directory.
    std::filesystem::remove_all(dir);
}

} // namespace

int main()
{
    const std::string header = "ZURAZ+\rV2.14\rZR-1\r1/01/2026\r1/01/2027\rg\rMetric\r1\r";
    // 64 * kMb is 67,108,864 bytes, the amount each endless case feeds before cancelling.
    constexpr std::size_t kMb = 1 << 20;
    std::printf("Download parser (device text through a memory stream)\n");
    Endless("bytes for ever, never a carriage return", "", "A", 64 * kMb);
    Endless("\"Ready>\" + CR for ever", "", "Ready>\r", 64 * kMb);
    // 2147483647 is the largest 32-bit int, so a parser sizing its storage from the stated count
    // would ask for that many records up front.
    Endless("2147483647 records, endless empty records (10 B each)", header + "2147483647\r\r",
            "\r\r\r\r\r\r\r0\r0\r\r", 64 * kMb);
    Endless("2147483647 samples, endless \"0.25\" samples", header + "1\r\r\r\r\r\r\r\r\r1\r2147483647\r", "0.25\r",
            64 * kMb);

    std::printf("Data file reader\n");
    TTestData one;
    one.Device.SerialNumber = "ZR-1";
    const std::string fileHead = one.SaveToString();
    // sig is the saved text before "Firmware ID", reused so the hand-written heads pass the
    // reader's signature check.
    const std::string sig = fileHead.substr(0, fileHead.find("Firmware ID"));
    LoadFile("1 GB without a line end (sparse file)", "", off_t{1} << 30);
    LoadFile("a 1 GB serial number (sparse file)", sig + "Firmware ID\tZ\r\nFirmware version\tV\r\nSerial number\t",
             off_t{1} << 30);
    LoadFile("1 GB of zero bytes after a complete file", fileHead, off_t{1} << 30);
    std::string records = fileHead;
    // The six characters "file\t0" become the largest 32-bit int; replace throws std::out_of_range
    // if the saved text lacks them.
    records.replace(records.find("file\t0"), 6, "file\t2147483647");
    const std::string emptyRecord =
        "#####\r\nTest #\r\nTest date\t\r\nTest time\t\r\nAverage forward deceleration\t\r\n"
        "Maximum forward deceleration\t\r\nMFDD\t\r\nSpeed\t\r\nStopping distance\t\r\n"
        "Test duration\t0\r\nNumber of forward deceleration samples\t0\r\n";
    LoadFile("2147483647 records, 64 MB of empty records", records + Repeat(emptyRecord, 64 * kMb), 0);
    // The head claims one record, and that record claims 2147483647 samples, with the record's
    // fields up to the duration taken from the empty record.
    const std::string samples = records.substr(0, records.find("file\t")) + "file\t1\r\n" +
                                emptyRecord.substr(0, emptyRecord.find("Test duration")) +
                                "Test duration\t0.01\r\nNumber of forward deceleration samples\t2147483647\r\n";
    std::string sampleLines;
    // Sample lines are appended until they reach 64 MiB, each numbered by j through
    // FixedSampleTimeText.
    for (int j = 0; sampleLines.size() < 64 * kMb; ++j)
        sampleLines += FixedSampleTimeText(j, 214748364700.0) + "\t0.25\r\n";
    LoadFile("2147483647 samples, 64 MB of sample lines", samples + sampleLines, 0);
    Programs();
    return 0;
}
