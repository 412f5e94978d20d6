// SPDX-License-Identifier: GPL-3.0-or-later
// The time from starting the program to its main window on screen, against a
// Qt Widgets program that shows one window with one label (minimal_window),
// on an X server of its own (Xvfb) with a window manager (openbox).
//
// Each round starts, for every case, the minimal program and then ours, one
// after the other; a start ends when a window of the started process is
// viewable and its title holds the case's text (for a file, its name without
// the extension: the title changes once the window shows the file). The window list is polled every 5 ms.
// The figures are the medians over the rounds of the wall time, of the
// processor time of the process up to then, and of the ratio within a round.
// For the long test, each round also starts the minimal program with a table
// of as many rows as the main window's table gets (minimal_window ROWS): what
// Qt itself costs for such a table, apart from this program.
//
//   startup_bench [ROUNDS [PROGRAM]]   (default 7 rounds, the zerariraru built
//                                      with it; another build's program gives
//                                      its figures to compare)
//   STARTUP_BENCH_DISPLAY=:N           the X display to start (default: the
//                                      first free one)
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Benchdata.h"
#include "Childprocess.h"
#include "Zud.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "startup_bench: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& command, const std::vector<std::string>& env)
{
    std::vector<char*> argv, envp;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        Fail("cannot start " + command[0]);
    return pid;
}

// This process's environment with the given variables set (NAME=value).
std::vector<std::string> Environment(const std::vector<std::string>& set)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('=') + 1);
        if (std::none_of(set.begin(), set.end(), [&](const std::string& s) { return s.rfind(name, 0) == 0; }))
            env.push_back(v);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

class TDisplay {
public:
    explicit TDisplay(const std::string& name)
    {
        int screenNo = 0;
        m_c = xcb_connect(name.c_str(), &screenNo);
        if (xcb_connection_has_error(m_c))
            Fail("cannot connect to the X server " + name);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNo; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        m_clientList = Atom("_NET_CLIENT_LIST");
        m_wmPid = Atom("_NET_WM_PID");
        m_wmName = Atom("_NET_WM_NAME");
        m_utf8 = Atom("UTF8_STRING");
        m_wmCheck = Atom("_NET_SUPPORTING_WM_CHECK");
    }
    ~TDisplay() { xcb_disconnect(m_c); }
    TDisplay(const TDisplay&) = delete;
    TDisplay& operator=(const TDisplay&) = delete;

    bool WindowManagerReady() { return !Property(m_root, m_wmCheck, XCB_ATOM_WINDOW).empty(); }

    // A viewable window that the window manager manages for the process,
    // whose title holds the text.
    bool Shown(pid_t pid, const std::string& title)
    {
        const std::string list = Property(m_root, m_clientList, XCB_ATOM_WINDOW);
        for (std::size_t i = 0; i + 4 <= list.size(); i += 4) {
            xcb_window_t w;
            std::memcpy(&w, list.data() + i, 4);
            const std::string owner = Property(w, m_wmPid, XCB_ATOM_CARDINAL);
            uint32_t p = 0;
            if (owner.size() < 4 || (std::memcpy(&p, owner.data(), 4), p != static_cast<uint32_t>(pid)))
                continue;
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (viewable && Property(w, m_wmName, m_utf8).find(title) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (!r)
            Fail(std::string("no atom ") + name);
        const xcb_atom_t atom = r->atom;
        std::free(r);
        return atom;
    }

    std::string Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 1 << 16), nullptr);
        std::string value;
        if (r) {
            value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                         static_cast<std::size_t>(xcb_get_property_value_length(r)));
            std::free(r);
        }
        return value;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = 0, m_wmPid = 0, m_wmName = 0, m_utf8 = 0, m_wmCheck = 0;
};

struct TStart {
    double Wall = 0; // seconds to the window
    double Cpu = 0;  // the process's processor time until it was stopped there
};

// Starts a program and waits for its window; then ends it.
TStart TimeStart(TDisplay& display, const std::vector<std::string>& command, const std::vector<std::string>& env,
                 const std::string& title)
{
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = Spawn(command, env);
    TStart r;
    for (;;) {
        if (display.Shown(pid, title)) {
            r.Wall = std::chrono::duration<double>(Clock::now() - t0).count();
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            Fail(command[0] + " ended before its window showed");
        if (Clock::now() - t0 > std::chrono::seconds(60)) {
            kill(pid, SIGKILL);
            Fail(command[0] + " showed no window in 60 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return r;
}

// An X server on a free display, and its number.
pid_t StartXServer(std::string& display)
{
    int fds[2];
    if (pipe(fds) != 0)
        Fail("no pipe");
    std::vector<std::string> command = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    // A display number of one's own on a shared machine; else the first free one.
    if (const char* wanted = std::getenv("STARTUP_BENCH_DISPLAY"))
        command.insert(command.begin() + 1, wanted);
    const pid_t pid = Spawn(command, Environment({}));
    close(fds[1]);
    std::string number;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    if (number.empty())
        Fail("Xvfb did not start");
    display = ":" + number;
    return pid;
}

struct TCase {
    const char* Name;
    std::string File;  // none when empty
    std::string Title; // the text of the title that shows the window is there
    int TableRows;     // the rows of the first test's table, where Qt's floor is shown
    std::vector<double> Wall, Cpu, MinimalWall, MinimalCpu, Ratio, TableWall, TableRatio;
};

// One test of a million samples: the graph and the table of the first test
// get all of them.
TTestData OneLongTest()
{
    TTestData d = benchdata::MakeData();
    TTestRecord& r = d.Records.front();
    r.TestDuration = "10000.00";
    while (r.Samples.size() < 1000000)
        r.Samples.push_back(d.Records[r.Samples.size() / benchdata::kSamples % d.Records.size()]
                                .Samples[r.Samples.size() % benchdata::kSamples]);
    r.SampleCount = static_cast<int>(r.Samples.size());
    d.Records.resize(1);
    d.RecordCount = 1;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string program = argc > 2 ? argv[2] : ZERARIRARU;
    const auto dir = std::filesystem::temp_directory_path() / ("startup_bench." + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "config");
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    const std::string many = (dir / "100x10000.ZUD").string();
    const std::string one = (dir / "1x1000000.ZUD").string();
    if (!benchdata::MakeData().SaveToFile(many) || !OneLongTest().SaveToFile(one))
        Fail("cannot write the data files in " + dir.string());

    std::string display;
    const pid_t xserver = StartXServer(display);
    const pid_t wm = Spawn({"openbox"}, Environment({"DISPLAY=" + display}));
    std::vector<TCase> cases = {
        {"no file", "", "Zerariraru", 0, {}, {}, {}, {}, {}, {}, {}},
        {"example file", ZUD_EXAMPLES "/Sedan-brake-tests.ZUD", "Sedan-brake-tests -", 0, {}, {}, {}, {}, {}, {}, {}},
        {"100 tests x 10,000", many, "100x10000 -", 0, {}, {}, {}, {}, {}, {}, {}},
        // The table's title row and a row per sample.
        {"1 test x 1,000,000", one, "1x1000000 -", 1000001, {}, {}, {}, {}, {}, {}, {}},
    };
    {
        TDisplay x(display);
        const Clock::time_point t0 = Clock::now();
        while (!x.WindowManagerReady()) {
            if (Clock::now() - t0 > std::chrono::seconds(30))
                Fail("openbox did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The programs keep their settings away from the user's.
        const std::vector<std::string> env =
            Environment({"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + (dir / "config").string(),
                         "XDG_RUNTIME_DIR=" + (dir / "runtime").string()});
        // One round not counted: it brings the programs and files into the page cache.
        for (int round = -1; round < rounds; ++round) {
            for (TCase& c : cases) {
                const TStart minimal = TimeStart(x, {MINIMAL_WINDOW}, env, "Minimal window");
                std::vector<std::string> command = {program};
                if (!c.File.empty())
                    command.push_back(c.File);
                const TStart ours = TimeStart(x, command, env, c.Title);
                TStart table;
                if (c.TableRows > 0)
                    table =
                        TimeStart(x, {MINIMAL_WINDOW, std::to_string(c.TableRows)}, env, "Minimal window with a table");
                if (round < 0)
                    continue;
                if (c.TableRows > 0) {
                    c.TableWall.push_back(table.Wall);
                    c.TableRatio.push_back(table.Wall / minimal.Wall);
                }
                c.Wall.push_back(ours.Wall);
                c.Cpu.push_back(ours.Cpu);
                c.MinimalWall.push_back(minimal.Wall);
                c.MinimalCpu.push_back(minimal.Cpu);
                c.Ratio.push_back(ours.Wall / minimal.Wall);
            }
        }
    }
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
    kill(xserver, SIGTERM);
    waitpid(xserver, nullptr, 0);

    std::printf("%d rounds, medians; Xvfb %s with openbox; the window polled every 5 ms\n", rounds, display.c_str());
    std::printf("%-20s %10s %8s %12s %8s %8s\n", "case", "window ms", "CPU ms", "minimal ms", "CPU ms", "ratio");
    for (const TCase& c : cases)
        std::printf("%-20s %10.0f %8.0f %12.0f %8.0f %7.2fx%s\n", c.Name, Median(c.Wall) * 1e3, Median(c.Cpu) * 1e3,
                    Median(c.MinimalWall) * 1e3, Median(c.MinimalCpu) * 1e3, Median(c.Ratio),
                    Median(c.Ratio) > 1.5 ? "  over 1.5x" : "");
    for (const TCase& c : cases)
        if (c.TableRows > 0)
            std::printf("%s: the minimal program with a table of %d rows %.0f ms, %.2fx the minimal program\n", c.Name,
                        c.TableRows, Median(c.TableWall) * 1e3, Median(c.TableRatio));
    std::filesystem::remove_all(dir);
    return 0;
}
