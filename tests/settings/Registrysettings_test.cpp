// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Registrysettings.h"
#include "Settingstest.h"

namespace {

class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override { WriteSettingsFile(nullptr); }
};

TEST_F(RegistrySettings, FirstRunGivesDefaultsAndCreatesNothing)
{
    const TUnitSettings s = LoadUnitSettings();
    EXPECT_EQ(s.AccelUnit, "g");
    EXPECT_EQ(s.ImperialMetric, "Metric");
    EXPECT_FALSE(s.OverrideUnits);
    EXPECT_EQ(ReadSerialPort(), 0);
    EXPECT_EQ(ReadPortPathOverride(3), "");
    EXPECT_TRUE(ReadSettingsFile().isEmpty());
}

TEST_F(RegistrySettings, StoredUnitsReachANewProcess)
{
    StoreUnitSettings({"m/s\xC2\xB2", "Imperial", true});
    const QString file = ReadSettingsFile();
    EXPECT_TRUE(file.contains(QStringLiteral("OverrideUnits=1"))) << file.toStdString();
    EXPECT_EQ(RunChild(QStringLiteral("units")).toStdString(), "m/s\xC2\xB2|Imperial|1");

    StoreUnitSettings({"%", "Metric", false});
    EXPECT_TRUE(ReadSettingsFile().contains(QStringLiteral("OverrideUnits=0")));
    EXPECT_EQ(RunChild(QStringLiteral("units")).toStdString(), "%|Metric|0");
}

// What a hand-edited or foreign store file holds, and what a new run makes of it.
TEST_F(RegistrySettings, TextValuesAreCheckedWhenRead)
{
    struct Case {
        const char* file;
        const char* units;
        const char* port;
    };
    const Case cases[] = {
        {"[General]\nAccelUnit=%\nImperialMetric=Imperial\nOverrideUnits=1\nSerialPort=4\n", "%|Imperial|1", "4"},
        // A missing OverrideUnits keeps false; nothing else is lost.
        {"[General]\nAccelUnit=%\nImperialMetric=Imperial\n", "%|Imperial|0", "0"},
        // Empty texts take the defaults.
        {"[General]\nAccelUnit=\nImperialMetric=\nOverrideUnits=1\n", "g|Metric|1", "0"},
        // A flag that is not an integer fails: it stays false.
        {"[General]\nAccelUnit=g\nImperialMetric=Metric\nOverrideUnits=yes\nSerialPort=abc\n", "g|Metric|0", "0"},
        {"[General]\nOverrideUnits=true\nSerialPort=2x\n", "g|Metric|0", "0"},
        {"[General]\nSerialPort=-3\n", "g|Metric|0", "-3"},
        // A list is not a text: the reading stops at the first value.
        {"[General]\nAccelUnit=g, %\nImperialMetric=Imperial\nOverrideUnits=1\n", "g|Metric|0", "0"},
        // An unknown unit text is kept as stored.
        {"[General]\nAccelUnit=m/s^2\nImperialMetric=metric\n", "m/s^2|metric|0", "0"},
    };
    for (const Case& c : cases) {
        WriteSettingsFile(c.file);
        EXPECT_EQ(RunChild(QStringLiteral("units")).toStdString(), c.units) << c.file;
        EXPECT_EQ(RunChild(QStringLiteral("port")).toStdString(), c.port) << c.file;
    }
}

TEST_F(RegistrySettings, WriteSerialPortCreatesTheStore)
{
    WriteSerialPort(7);
    EXPECT_TRUE(ReadSettingsFile().contains(QStringLiteral("SerialPort=7")));
    EXPECT_EQ(RunChild(QStringLiteral("port")).toStdString(), "7");
    EXPECT_EQ(ReadSerialPort(), 7);

    // The unit settings written later keep the port.
    StoreUnitSettings({"g", "Metric", false});
    EXPECT_EQ(RunChild(QStringLiteral("port")).toStdString(), "7");
}

TEST_F(RegistrySettings, PortPathOverride)
{
    WriteSettingsFile("[Ports]\nCOM1=/dev/ttyUSB0\nCOM12=/dev/pts/5\n");
    EXPECT_EQ(ReadPortPathOverride(1), "/dev/ttyUSB0");
    EXPECT_EQ(ReadPortPathOverride(12), "/dev/pts/5");
    EXPECT_EQ(ReadPortPathOverride(2), "");
}

// A mapping written for one port lands in the file's [Ports] group beside the
// others, and an empty path takes the port back to its default.
TEST_F(RegistrySettings, WritePortPathOverride)
{
    WriteSettingsFile("SerialPort=2\n[Ports]\nCOM12=/dev/pts/5\n");
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    WritePortPathOverride(3, byId);
    const QString file = ReadSettingsFile();
    const qsizetype group = file.indexOf(QStringLiteral("[Ports]"));
    ASSERT_GE(group, 0) << file.toStdString();
    EXPECT_GT(file.indexOf(QStringLiteral("\nCOM3=") + QString::fromStdString(byId) + "\n"), group)
        << file.toStdString();
    EXPECT_EQ(ReadPortPathOverride(3), byId);
    EXPECT_EQ(ReadPortPathOverride(12), "/dev/pts/5");
    EXPECT_EQ(ReadSerialPort(), 2);

    WritePortPathOverride(3, "");
    EXPECT_FALSE(ReadSettingsFile().contains(QStringLiteral("COM3")));
    EXPECT_EQ(ReadPortPathOverride(3), "");
    EXPECT_EQ(ReadPortPathOverride(12), "/dev/pts/5");
}

} // namespace
