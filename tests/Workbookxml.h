// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A written workbook read back as a spreadsheet program reads it: the XML of
// its members, taken out with unzip.

#include <charconv>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

inline std::string ShellOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[65536];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline std::string WorkbookMember(const std::string& xlsx, const std::string& name)
{
    return ShellOutput("unzip -p '" + xlsx + "' '" + name + "' 2>/dev/null");
}

inline std::vector<std::string> WorkbookMembers(const std::string& xlsx)
{
    std::vector<std::string> names;
    const std::string list = ShellOutput("unzip -Z1 '" + xlsx + "' 2>/dev/null");
    for (std::size_t start = 0, end; (end = list.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(list.substr(start, end - start));
    return names;
}

// The numbers of the sheets' cells and of the charts' caches, each with the
// member it is in. A spreadsheet reads them in its own fixed notation only.
struct TWorkbookNumbers {
    std::size_t Count = 0;
    std::vector<std::string> Bad; // "member: text" of each that is not such a number
};

inline TWorkbookNumbers WorkbookNumbers(const std::string& xlsx)
{
    TWorkbookNumbers result;
    const std::regex cell("<v>([^<]*)</v>");
    const std::regex cached("<c:pt idx=\"\\d+\"><c:v>([^<]*)</c:v>");
    for (const std::string& name : WorkbookMembers(xlsx)) {
        const bool sheet = name.starts_with("xl/worksheets/sheet");
        if (!sheet && !name.starts_with("xl/charts/chart"))
            continue;
        const std::string xml = WorkbookMember(xlsx, name);
        for (std::sregex_iterator it(xml.begin(), xml.end(), sheet ? cell : cached), e; it != e; ++it) {
            const std::string text = (*it)[1];
            double v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            ++result.Count;
            if (ec != std::errc() || end != text.data() + text.size())
                result.Bad.push_back(name + ": " + text);
        }
    }
    return result;
}

// The members holding a character that XML 1.0 does not allow (a control
// character other than tab, line feed and carriage return).
inline std::vector<std::string> MembersWithForbiddenCharacters(const std::string& xlsx)
{
    std::vector<std::string> bad;
    for (const std::string& name : WorkbookMembers(xlsx)) {
        if (!name.ends_with(".xml") && !name.ends_with(".rels"))
            continue;
        for (const char c : WorkbookMember(xlsx, name)) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                bad.push_back(name);
                break;
            }
        }
    }
    return bad;
}
