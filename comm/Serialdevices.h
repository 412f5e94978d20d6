// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The serial devices plugged into this computer, as udev names them: every
// USB serial adapter has a link in /dev/serial/by-id/ whose name holds its
// maker, model and serial number and stays the same whatever the order of
// plugging in, while its ttyUSB/ttyACM number may change.

// One adapter's link in /dev/serial/by-id/.
struct TSerialAdapter {
    // The link's name, e.g. "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0".
    std::string Name;
    // "/dev/serial/by-id/" + Name: what a port mapping stores.
    std::string Path;
    // The device the link leads to now, e.g. "/dev/ttyUSB0".
    std::string Device;
    // The name as a person reads it: maker, model and serial number, e.g.
    // "FTDI FT232R USB UART A50285BI".
    std::string Title;
};

// Why the user may not open a serial device for want of a group.
struct TGroupLack {
    std::string Device; // the device path as the user gave it
    std::string Group;  // the group that owns the device, e.g. "dialout"
    // The user is listed in the group, but this login does not carry it yet.
    bool JoinedSinceLogin = false;
};

class TSerialDevices {
public:
    // root stands in for "/" where /dev and /sys are looked at; empty for the
    // system's own folders. The default is the environment's ZUD_DEVICE_ROOT:
    // a test hook that lets tests show the program a tree of fake devices.
    TSerialDevices();
    explicit TSerialDevices(std::string root);

    static constexpr const char* kRootVariable = "ZUD_DEVICE_ROOT";
    static constexpr const char* kByIdFolder = "/dev/serial/by-id";

    // Where a path of the system is looked at: under the root for /dev and /sys.
    std::string Local(const std::string& path) const;
    // The adapters now plugged in, sorted by name.
    std::vector<TSerialAdapter> Adapters() const;
    // True when path leads to a serial device that is there. A built-in port
    // that the kernel keeps a placeholder for (a ttyS node with no UART behind
    // it) is not.
    bool Present(const std::string& path) const;
    // True when the two paths lead to the same device.
    bool SameDevice(const std::string& a, const std::string& b) const;
    // The first of the devices that is there and that the user may not open
    // because this login is not in the group owning it; Device empty when none.
    TGroupLack LackingGroup(const std::vector<std::string>& devices) const;

private:
    std::string Resolved(const std::string& path) const;
    std::string m_root;
};

// The readable form of a by-id name: "usb-" and the interface part
// ("-if00-port0") left out, underscores read as spaces.
std::string AdapterTitle(const std::string& byIdName);

// The decision behind TSerialDevices::LackingGroup, on the facts of one
// device: true when opening it was refused (accessOk false) while its group
// could open it and the user is neither its owner nor in that group.
bool LacksDeviceGroup(mode_t mode, uid_t owner, gid_t group, uid_t user, const std::vector<gid_t>& userGroups,
                      bool accessOk);
