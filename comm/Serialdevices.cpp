// SPDX-License-Identifier: GPL-3.0-or-later
#include "Serialdevices.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // A string shorter than the prefix compares unequal here, so it never counts as starting with
    // it.
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result, which is freed below; an empty string
    // stands for a path that leads nowhere, such as a by-id link whose device has gone.
    char* r = realpath(path.c_str(), nullptr);
    if (!r)
        return {};
    std::string result(r);
    free(r);
    return result;
}

std::string RootFromEnvironment()
{
    const char* root = std::getenv(TSerialDevices::kRootVariable);
    return root ? std::string(root) : std::string();
}

// The groups of this login: the primary one and the supplementary ones.
std::vector<gid_t> LoginGroups()
{
    // The primary group goes first because getgroups need not report it; a repeat is harmless,
    // since the list is only searched.
    std::vector<gid_t> groups{getgid()};
    const int n = getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(n));
        const int got = getgroups(n, more.data());
        if (got > 0)
            groups.insert(groups.end(), more.begin(), more.begin() + got);
    }
    return groups;
}

// The group's name (its number when it has none) and whether the user is
// listed among its members.
std::pair<std::string, bool> GroupFacts(gid_t gid, uid_t uid)
{
    // An entry too big for this buffer makes getgrgid_r fail, and the group is then named by its
    // number and counted as not listing the user.
    std::vector<char> buf(16384);
    group gr{};
    group* grp = nullptr;
    if (getgrgid_r(gid, &gr, buf.data(), buf.size(), &grp) != 0 || !grp)
        return {std::to_string(gid), false};
    std::string name = grp->gr_name;
    std::vector<char> pbuf(16384);
    passwd pw{};
    passwd* pwp = nullptr;
    bool listed = false;
    if (getpwuid_r(uid, &pw, pbuf.data(), pbuf.size(), &pwp) == 0 && pwp) {
        // Being the user's primary group in the password database also counts as listed, though
        // gr_mem rarely names such users.
        listed = pwp->pw_gid == gid;
        for (char** m = grp->gr_mem; m && *m && !listed; ++m)
            listed = std::string(*m) == pwp->pw_name;
    }
    return {name, listed};
}

} // namespace

TSerialDevices::TSerialDevices() : TSerialDevices(RootFromEnvironment()) {}

TSerialDevices::TSerialDevices(std::string root) : m_root(std::move(root))
{
    // "/tmp/fake/" becomes "/tmp/fake", so that Local can append "/dev/..." directly; "/" becomes
    // empty, which means the system's own folders.
    while (!m_root.empty() && m_root.back() == '/')
        m_root.pop_back();
}

std::string TSerialDevices::Local(const std::string& path) const
{
    // The slash keeps names such as "/devices" from counting as under /dev.
    const bool system = path == "/dev" || path == "/sys" || StartsWith(path, "/dev/") || StartsWith(path, "/sys/");
    if (m_root.empty() || !system)
        return path;
    return m_root + path;
}

std::string TSerialDevices::Resolved(const std::string& path) const
{
    // An empty path stays empty rather than going to realpath.
    return path.empty() ? std::string() : RealPath(Local(path));
}

std::vector<TSerialAdapter> TSerialDevices::Adapters() const
{
    std::vector<TSerialAdapter> adapters;
    DIR* dir = opendir(Local(kByIdFolder).c_str());
    if (!dir)
        return adapters;
    // Device paths come back resolved, so the root is resolved too before it is cut off: under
    // root "/tmp/fake", "/tmp/fake/dev/ttyUSB0" becomes "/dev/ttyUSB0".
    const std::string realRoot = m_root.empty() ? std::string() : RealPath(m_root);
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        TSerialAdapter a;
        a.Name = name;
        a.Path = std::string(kByIdFolder) + "/" + name;
        a.Device = Resolved(a.Path);
        // A link left behind by a device that has gone is no adapter.
        if (a.Device.empty())
            continue;
        if (!realRoot.empty() && StartsWith(a.Device, realRoot + "/"))
            a.Device.erase(0, realRoot.size());
        a.Title = AdapterTitle(name);
        adapters.push_back(std::move(a));
    }
    closedir(dir);
    // readdir returns entries in no set order, so the list is sorted to stay the same between
    // calls.
    std::sort(adapters.begin(), adapters.end(),
              [](const TSerialAdapter& x, const TSerialAdapter& y) { return x.Name < y.Name; });
    return adapters;
}

bool TSerialDevices::Present(const std::string& path) const
{
    const std::string r = Resolved(path);
    struct stat st {};
    if (r.empty() || stat(r.c_str(), &st) != 0)
        return false;
    // A tree of fake devices holds plain files.
    if (!S_ISCHR(st.st_mode) && !(S_ISREG(st.st_mode) && !m_root.empty()))
        return false;
    // The kernel makes ttyS nodes for built-in ports whether or not a UART
    // answers there; sysfs gives those the port type 0 (unknown).
    const std::string base = r.substr(r.find_last_of('/') + 1);
    // For "/dev/ttyS3" this reads /sys/class/tty/ttyS3/type; when that file is missing or
    // unreadable the port counts as present.
    std::ifstream type(Local("/sys/class/tty/" + base + "/type"));
    int portType = -1;
    if (type >> portType && portType == 0)
        return false;
    return true;
}

bool TSerialDevices::SameDevice(const std::string& a, const std::string& b) const
{
    const std::string ra = Resolved(a);
    // Two paths that both fail to resolve would otherwise compare equal.
    return !ra.empty() && ra == Resolved(b);
}

TGroupLack TSerialDevices::LackingGroup(const std::vector<std::string>& devices) const
{
    const uid_t user = getuid();
    const std::vector<gid_t> groups = LoginGroups();
    for (const std::string& device : devices) {
        const std::string r = Resolved(device);
        struct stat st {};
        if (r.empty() || stat(r.c_str(), &st) != 0)
            continue;
        // access checks with the real user and groups, the ones that opening the port will use.
        const bool accessOk = access(r.c_str(), R_OK | W_OK) == 0;
        if (!LacksDeviceGroup(st.st_mode, st.st_uid, st.st_gid, user, groups, accessOk))
            continue;
        auto [name, listed] = GroupFacts(st.st_gid, user);
        return TGroupLack{device, name, listed};
    }
    return {};
}

std::string AdapterTitle(const std::string& byIdName)
{
    std::string t = byIdName;
    if (StartsWith(t, "usb-"))
        t.erase(0, 4);
    // udev ends the name with the interface number, and for adapters with
    // several ports the port: "-if00" or "-if00-port0".
    const std::size_t iface = t.rfind("-if");
    // "FTDI_FT232R_USB_UART_A50285BI-if00-port0" loses everything from "-if" on; the length check
    // asks for at least two characters after "-if".
    if (iface != std::string::npos && iface > 0 && t.size() >= iface + 5)
        t.erase(iface);
    std::replace(t.begin(), t.end(), '_', ' ');
    return t;
}

bool LacksDeviceGroup(mode_t mode, uid_t owner, gid_t group, uid_t user, const std::vector<gid_t>& userGroups,
                      bool accessOk)
{
    // When root or the owner is refused, joining the group would not help.
    if (accessOk || user == 0 || owner == user)
        return false;
    // A group without both read and write could not open the port either, so missing that group is
    // not the cause.
    if ((mode & S_IRGRP) == 0 || (mode & S_IWGRP) == 0)
        return false;
    return std::find(userGroups.begin(), userGroups.end(), group) == userGroups.end();
}
