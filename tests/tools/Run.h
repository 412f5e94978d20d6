// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

// Runs a command line through the shell; gives its exit status and what it
// printed on standard output and standard error.
struct TRunResult {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// Quotes s as one literal shell word: each single quote becomes '\'', so it's becomes 'it'\''s'.
inline std::string ShellQuote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// env goes first unquoted, so it may hold several VAR=value words. Standard output is read through
// the pipe; standard error goes to a mkstemp file that is read back after the command ends.
inline TRunResult RunCommand(const std::vector<std::string>& args, const std::string& env = "")
{
    char errName[] = "/tmp/zudtool-err.XXXXXX";
    const int fd = mkstemp(errName);
    close(fd);
    std::string cmd = env.empty() ? "" : env + " ";
    for (const auto& a : args)
        cmd += ShellQuote(a) + " ";
    cmd += "2>" + std::string(errName);
    TRunResult r;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            r.Out.append(buf.data(), n);
        const int status = pclose(p);
        // Status stays -1 when popen fails or the command did not exit normally, for example when
        // it was killed by a signal.
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (FILE* e = fopen(errName, "r")) {
        std::array<char, 4096> buf;
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), e)) > 0)
            r.Err.append(buf.data(), n);
        fclose(e);
    }
    unlink(errName);
    return r;
}
