// SPDX-License-Identifier: GPL-3.0-or-later
// A command run as a process of its own, with the kernel's figures of it,
// for the benches that time whole commands.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

struct TChildRun {
    int Status = -1;   // the exit status, -1 where a signal ended it
    double WallMs = 0; // from the start to its end
    double CpuMs = 0;  // user and system time of the process
    double PeakMb = 0; // its largest resident size
};

// Runs a command (no shell) and waits for it; its standard output and error
// go to the files named, where one is (created or emptied; "/dev/null"
// throws it away), else where this process's go. Exits when it cannot start.
inline TChildRun RunChild(const std::vector<std::string>& command, const std::string& output = {},
                          const std::string& errors = {})
{
    std::vector<char*> argv;
    for (const auto& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TChildRun r;
    r.WallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.CpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024;
    return r;
}

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
