// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "Formstest.h"

namespace {
// Holds the folder last given to SetConfigHome; SettingsFilePath and the writers below build their
// paths on it, so it must be set before any of them is used.
QString configHome;
}

void SetConfigHome(const QString& path)
{
    configHome = path;
    // main calls this before it creates the application, so settings code that follows
    // XDG_CONFIG_HOME reads and writes inside the temporary folder.
    qputenv("XDG_CONFIG_HOME", path.toLocal8Bit());
}

QString SettingsFilePath()
{
    return configHome + QStringLiteral("/Vovovara/Zerozavu Zuraz+ Zerariraru.conf");
}

void WriteSettingsFile(const char* text)
{
    // The old file is always removed first, so a null text leaves no settings at all, the state of
    // a first run.
    QFile::remove(SettingsFilePath());
    if (!text)
        return;
    QDir().mkpath(configHome + QStringLiteral("/Vovovara"));
    QFile f(SettingsFilePath());
    // A test cannot mean anything without the settings it asked for, so the whole run stops here.
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(text);
}

QString ReadSettingsFile()
{
    QFile f(SettingsFilePath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString ExamplePath(const char* name)
{
    return QStringLiteral(ZUD_EXAMPLES "/") + QString::fromLatin1(name);
}

TTestData SmallDataSet(const std::vector<double>& samples, const char* accel, const char* system)
{
    TTestData d;
    d.Device = {"ZURAZ+", "V2.14", "ZR-000042", "1/02/2026", "1/02/2027", accel, system, "3", "2/02/2026 10:00:00"};
    TTestRecord r;
    r.TestDate = "2/02/2026";
    r.TestTime = "9:30:00";
    r.AverageDecel = "0.52";
    r.MaximumDecel = "1.50";
    r.Mfdd = "5.10";
    r.Speed = "100";
    r.StoppingDistance = "10";
    // The duration is the sample count over the fixed rate of 100 per second: three samples give
    // 0.03, written with two decimals.
    r.TestDuration = FixedFloatToStrF(static_cast<double>(samples.size()) / 100.0, TFloatFormat::ffFixed, 15, 2);
    r.SampleCount = static_cast<int>(samples.size());
    r.SampleRate = 100.0;
    r.Samples = samples;
    d.Records.push_back(r);
    d.RecordCount = 1;
    d.HasData = true;
    return d;
}
