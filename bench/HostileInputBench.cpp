// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and time that hostile input costs the download parser and the data
// file reader. Prints one line per case: what was fed, what came of it, the
// time, and the growth of the peak resident memory while it ran.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Downloadparser.h"
#include "Memorycommstream.h"
#include "Procstatus.h"
#include "Zud.h"

namespace {

// Starts a measurement: the peak resident size is reset to the current one.
struct TMeasure {
    TMeasure() {
        std::ofstream("/proc/self/clear_refs") << "5";
        baseKb = StatusKb("VmRSS:");
        start = std::chrono::steady_clock::now();
    }
    void Print(const char* what, const std::string& outcome, double inputMb) const {
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long peakKb = StatusKb("VmHWM:");
        std::printf("%-58s %-26s input %9.1f MB  %7.2f s  peak memory +%8.1f MB\n", what, outcome.c_str(), inputMb, s,
                    (peakKb - baseKb) / 1024.0);
    }
    long baseKb;
    std::chrono::steady_clock::time_point start;
};

const char* Name(TParseResult r) {
    return r == TParseResult::prOk ? "ok" : r == TParseResult::prInvalidData ? "invalid data" : "cancelled by the user";
}

// Feeds pattern for as long as the parser waits, until limit bytes; then the
// user cancels.
void Endless(const char* what, const std::string& head, const std::string& pattern, std::size_t limit) {
    TMeasure m;
    TMemoryCommStream stream;
    stream.Connect();
    stream.Feed(head);
    std::size_t fed = head.size();
    std::string chunk;
    while (chunk.size() < 65536)
        chunk += pattern;
    TTestData data;
    const auto result = ParseDownload(data, stream, [&](bool idle) {
        if (!idle)
            return false;
        if (fed >= limit)
            return true;
        stream.Feed(chunk);
        fed += chunk.size();
        return false;
    });
    std::size_t left = 0;
    char buf[65536];
    for (int n; (n = stream.ReadData(buf, sizeof buf)) > 0;)
        left += static_cast<std::size_t>(n);
    m.Print(what, std::string(Name(result)) + " after " + std::to_string(fed - left) + " B", fed / 1048576.0);
}

const char* Name(TLoadResult r) {
    static const char* names[] = {"ok", "cannot open", "bad signature", "wrong version", "invalid data"};
    return names[r];
}

void LoadFile(const char* what, const std::string& head, off_t size) {
    const std::string path = "/tmp/hostile_input_bench.ZUD";
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    m.Print(what, Name(result), std::max<off_t>(size, static_cast<off_t>(head.size())) / 1048576.0);
    unlink(path.c_str());
}

std::string Repeat(const std::string& s, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + s.size());
    while (out.size() < bytes)
        out += s;
    return out;
}

} // namespace

int main() {
    const std::string header = "ZURAZ+\rV2.14\rZR-1\r1/01/2026\r1/01/2027\rg\rMetric\r1\r";
    constexpr std::size_t kMb = 1 << 20;
    std::printf("Download parser (device text through a memory stream)\n");
    Endless("bytes for ever, never a carriage return", "", "A", 64 * kMb);
    Endless("\"Ready>\" + CR for ever", "", "Ready>\r", 64 * kMb);
    Endless("2147483647 records, endless empty records (10 B each)", header + "2147483647\r\r",
            "\r\r\r\r\r\r\r0\r0\r\r", 64 * kMb);
    Endless("2147483647 samples, endless \"0.25\" samples", header + "1\r\r\r\r\r\r\r\r\r1\r2147483647\r",
            "0.25\r", 64 * kMb);

    std::printf("Data file reader\n");
    TTestData one;
    one.Device.SerialNumber = "ZR-1";
    const std::string fileHead = one.SaveToString();
    const std::string sig = fileHead.substr(0, fileHead.find("Firmware ID"));
    LoadFile("1 GB without a line end (sparse file)", "", off_t{1} << 30);
    LoadFile("a 1 GB serial number (sparse file)", sig + "Firmware ID\tZ\r\nFirmware version\tV\r\nSerial number\t",
             off_t{1} << 30);
    LoadFile("1 GB of zero bytes after a complete file", fileHead, off_t{1} << 30);
    std::string records = fileHead;
    records.replace(records.find("file\t0"), 6, "file\t2147483647");
    const std::string emptyRecord = "#####\r\nTest #\r\nTest date\t\r\nTest time\t\r\nAverage forward deceleration\t\r\n"
                                    "Maximum forward deceleration\t\r\nMFDD\t\r\nSpeed\t\r\nStopping distance\t\r\n"
                                    "Test duration\t0\r\nNumber of forward deceleration samples\t0\r\n";
    LoadFile("2147483647 records, 64 MB of empty records", records + Repeat(emptyRecord, 64 * kMb), 0);
    const std::string samples = records.substr(0, records.find("file\t")) + "file\t1\r\n" +
                                emptyRecord.substr(0, emptyRecord.find("Test duration")) +
                                "Test duration\t0.01\r\nNumber of forward deceleration samples\t2147483647\r\n";
    std::string sampleLines;
    for (int j = 0; sampleLines.size() < 64 * kMb; ++j)
        sampleLines += FixedSampleTimeText(j, 214748364700.0) + "\t0.25\r\n";
    LoadFile("2147483647 samples, 64 MB of sample lines", samples + sampleLines, 0);
    return 0;
}
