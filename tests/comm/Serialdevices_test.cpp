// SPDX-License-Identifier: GPL-3.0-or-later
// The adapters and devices seen in trees of fake /dev and /sys folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../Otherusers.h"
#include "Serialdevices.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder standing in for "/", removed afterwards.
class TFakeRoot {
public:
    TFakeRoot()
    {
        // mkdtemp rewrites the trailing six X's in place, so the template has to be a writable
        // char array rather than a string literal.
        char name[] = "/tmp/zud-devtree-XXXXXX";
        Path = mkdtemp(name) ? name : "";
        fs::create_directories(Path + "/dev/serial/by-id");
    }
    // Removes the whole fake tree, including every file and link a test added through File or
    // Adapter.
    ~TFakeRoot() { fs::remove_all(Path); }
    // Parent folders are made first because an ofstream does not create folders; the temporary
    // stream is closed at the end of the statement, so the file holds its text before the next
    // step.
    void File(const std::string& rel, const std::string& text = "")
    {
        fs::create_directories(fs::path(Path + rel).parent_path());
        std::ofstream(Path + rel) << text;
    }
    // A by-id link as udev makes it: relative, to ../../<device>.
    void Adapter(const std::string& name, const std::string& device)
    {
        File("/dev/" + device);
        // The target is relative to the by-id folder: two levels up lands on the fake root's /dev,
        // so the link resolves inside the fake tree and not in the real /dev.
        fs::create_symlink("../../" + device, Path + "/dev/serial/by-id/" + name);
    }
    std::string Path;
};

} // namespace

// The expected order is by name: FTDI comes first though it was added second. Path stays the by-id
// path and Device the link's target, both as the system sees them without the fake root. The title
// drops "usb-" and "-if00-port0" and turns underscores into spaces.
TEST(SerialDevices, AdaptersAreListedByNameWithTheirDevice)
{
    TFakeRoot root;
    root.Adapter("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0", "ttyUSB1");
    root.Adapter("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    // A link whose device has gone is no adapter.
    fs::create_symlink("../../ttyUSB7", root.Path + "/dev/serial/by-id/usb-Gone_Adapter_1-if00-port0");
    const auto adapters = TSerialDevices(root.Path).Adapters();
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].Name, "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(adapters[0].Path, "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    EXPECT_EQ(adapters[0].Device, "/dev/ttyUSB0");
    EXPECT_EQ(adapters[0].Title, "FTDI FT232R USB UART A50285BI");
    EXPECT_EQ(adapters[1].Device, "/dev/ttyUSB1");
    EXPECT_EQ(adapters[1].Title, "Prolific Technology Inc. USB-Serial Controller");
}

TEST(SerialDevices, NoByIdFolderMeansNoAdapters)
{
    TFakeRoot root;
    // Without /dev/serial the listing is expected to be empty rather than to fail.
    fs::remove_all(root.Path + "/dev/serial");
    EXPECT_TRUE(TSerialDevices(root.Path).Adapters().empty());
}

TEST(SerialDevices, PresentDevices)
{
    TFakeRoot root;
    root.Adapter("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    root.File("/dev/ttyACM0");
    root.File("/dev/ttyS0");
    root.File("/sys/class/tty/ttyS0/type", "0\n"); // a placeholder without a UART
    root.File("/dev/ttyS1");
    root.File("/sys/class/tty/ttyS1/type", "4\n"); // a 16550A
    const TSerialDevices devices(root.Path);
    // A by-id link counts through its target. A missing node, a ttyS port whose type file reads 0,
    // the by-id folder itself and the empty path all count as absent.
    const std::pair<const char*, bool> cases[] = {
        {"/dev/ttyUSB0", true},       {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", true},
        {"/dev/ttyUSB1", false},      {"/dev/ttyACM0", true},
        {"/dev/ttyS0", false},        {"/dev/ttyS1", true},
        {"/dev/serial/by-id", false}, {"", false},
    };
    for (const auto& [path, present] : cases)
        EXPECT_EQ(devices.Present(path), present) << path;
    EXPECT_TRUE(devices.SameDevice("/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    EXPECT_FALSE(devices.SameDevice("/dev/ttyUSB0", "/dev/ttyACM0"));
    // Two identical paths to a device that does not exist are still not the same device.
    EXPECT_FALSE(devices.SameDevice("/dev/ttyUSB5", "/dev/ttyUSB5"));
    // Paths outside /dev and /sys are the system's own.
    EXPECT_EQ(devices.Local("/tmp/zuraz"), "/tmp/zuraz");
    EXPECT_EQ(devices.Local("/dev/ttyS0"), root.Path + "/dev/ttyS0");
    EXPECT_EQ(devices.Local("/dev"), root.Path + "/dev");
    // "/device" only shares leading text with "/dev", so the match has to be on a whole path
    // component.
    EXPECT_EQ(devices.Local("/device"), "/device");
}

TEST(SerialDevices, TheHookComesFromTheEnvironment)
{
    TFakeRoot root;
    root.Adapter("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB3");
    setenv(TSerialDevices::kRootVariable, root.Path.c_str(), 1);
    const auto adapters = TSerialDevices().Adapters();
    // The hook is unset before any assertion, so a failing check cannot leave it set for later
    // tests.
    unsetenv(TSerialDevices::kRootVariable);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].Device, "/dev/ttyUSB3");
}

TEST(SerialDevices, AdapterTitles)
{
    // A doubled underscore gives two spaces, and a bare "-if00" suffix is dropped too. A name
    // without "usb-" keeps its prefix and loses only its underscores.
    const std::pair<const char*, const char*> cases[] = {
        {"usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "FTDI FT232R USB UART A50285BI"},
        {"usb-1a86_USB2.0-Serial-if00-port0", "1a86 USB2.0-Serial"},
        {"usb-Arduino__www.arduino.cc__0043_75833353035351A0E1E0-if00",
         "Arduino  www.arduino.cc  0043 75833353035351A0E1E0"},
        {"pci-Some_Card", "pci-Some Card"},
    };
    for (const auto& [name, title] : cases)
        EXPECT_EQ(AdapterTitle(name), title) << name;
}

// The group check on the facts of a device: only a refusal that membership of
// the device's group would have lifted counts.
TEST(SerialDevices, LackingTheDevicesGroup)
{
    constexpr uid_t kUser = 1000;
    constexpr gid_t kDialout = 20;
    const std::vector<gid_t> notIn{1000, 24, 27};
    const std::vector<gid_t> in{1000, 20};
    struct TCase {
        const char* what;
        mode_t mode;
        uid_t owner;
        uid_t user;
        std::vector<gid_t> groups;
        bool accessOk;
        bool lacks;
    } const cases[] = {
        {"not in dialout, refused", 0660, 0, kUser, notIn, false, true},
        {"in dialout", 0660, 0, kUser, in, true, false},
        {"in dialout, refused all the same", 0660, 0, kUser, in, false, false},
        {"the group may not write", 0640, 0, kUser, notIn, false, false},
        {"the user owns it", 0660, kUser, kUser, notIn, false, false},
        {"root", 0660, 0, 0, notIn, false, false},
        {"open to all", 0666, 0, kUser, notIn, true, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(LacksDeviceGroup(c.mode, c.owner, kDialout, c.user, c.groups, c.accessOk), c.lacks) << c.what;
}

// As root the test can make a device of a group the login is not in and look
// at it as another user would.
TEST(SerialDevices, LackingGroupOfARealFile)
{
    TFakeRoot root;
    root.File("/dev/ttyUSB0");
    root.File("/dev/ttyUSB1");
    const TSerialDevices devices(root.Path);
    // This login may open its own files.
    EXPECT_TRUE(devices.LackingGroup({"/dev/ttyUSB0", "/dev/ttyUSB9"}).Device.empty());
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another group and to take the test's identity away";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a forked child under ThreadSanitizer: left to the plain run";
#endif
    // mkdtemp makes the folder 0700; opening it lets the unprivileged child pass through it.
    ASSERT_EQ(chmod(root.Path.c_str(), 0755), 0);
    if (!OthersCanEnter(root.Path))
        GTEST_SKIP() << "a folder on the way to " << root.Path << " is closed to other users here";
    ASSERT_EQ(chown((root.Path + "/dev/ttyUSB1").c_str(), 0, 20), 0);
    ASSERT_EQ(chmod((root.Path + "/dev/ttyUSB1").c_str(), 0660), 0);
    // Dropping identity cannot be undone, so it happens in a forked child only. _exit ends the
    // child without unwinding, so the child's copy of root does not delete the tree the parent
    // still uses.
    const pid_t child = fork();
    if (child == 0) {
        // nobody, in no group but its own.
        const gid_t nogroup = 65534;
        // setgroups and setgid must come before setuid, because once the uid is dropped the groups
        // can no longer be changed; exit code 2 marks a failed setup.
        if (setgroups(1, &nogroup) != 0 || setgid(nogroup) != 0 || setuid(65534) != 0)
            _exit(2);
        const TGroupLack lack = devices.LackingGroup({"/dev/ttyUSB9", "/dev/ttyUSB1"});
        // The missing ttyUSB9 is skipped, and ttyUSB1 must be named with a group and not flagged
        // as joined since login.
        _exit(lack.Device == "/dev/ttyUSB1" && !lack.Group.empty() && !lack.JoinedSinceLogin ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
