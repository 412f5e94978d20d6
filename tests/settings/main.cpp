// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Localesettings.h"
#include "Registrysettings.h"
#include "Settingstest.h"

namespace {
// Set once in main() before any test runs; SettingsFilePath and WriteSettingsFile build their
// paths on it.
QString configHome;
}

QString SettingsFilePath()
{
    return configHome + QStringLiteral("/Vovovara/Zerozavu Zuraz+ Zerariraru.conf");
}

void WriteSettingsFile(const char* text)
{
    // The old file is removed first, so a null text leaves no store behind, and the first-run test
    // relies on that.
    QFile::remove(SettingsFilePath());
    if (!text)
        return;
    QDir().mkpath(configHome + QStringLiteral("/Vovovara"));
    QFile f(SettingsFilePath());
    // A file that cannot be created stops the whole run instead of letting the later checks read
    // whatever was there before.
    if (!f.open(QIODevice::WriteOnly))
        std::abort();
    f.write(text);
}

QString ReadSettingsFile()
{
    QFile f(SettingsFilePath());
    // A missing file reads as an empty string.
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString RunChild(const QString& what, const QString& lang)
{
    QProcess p;
    if (!lang.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // These variables take precedence over LANG, so they are removed to let LANG alone decide
        // the numeric and time settings.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_NUMERIC"));
        env.remove(QStringLiteral("LC_TIME"));
        env.insert(QStringLiteral("LANG"), lang);
        p.setProcessEnvironment(env);
    }
    // The child is this same program, started with "--child" and the value to print; without a
    // lang it inherits this process's environment, including XDG_CONFIG_HOME.
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int main(int argc, char** argv)
{
    // A child reads the store that its parent wrote, as a new run of the program would.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        if (std::strcmp(argv[2], "units") == 0) {
            const TUnitSettings s = LoadUnitSettings();
            std::printf("%s|%s|%d", s.AccelUnit.c_str(), s.ImperialMetric.c_str(), s.OverrideUnits ? 1 : 0);
        } else if (std::strcmp(argv[2], "port") == 0) {
            std::printf("%d", ReadSerialPort());
        } else if (std::strcmp(argv[2], "locale") == 0) {
            const TFormatSettings fs = UserFormatSettings();
            std::printf("%s|%s|%s|%s", fs.DecimalSeparator.c_str(), fs.ThousandSeparator.c_str(),
                        fs.ShortDateFormat.c_str(), fs.LongTimeFormat.c_str());
        }
        return 0;
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    configHome = dir.path();
    // This is set before QCoreApplication is created and before any child is started, so the store
    // and every child use the temporary folder.
    qputenv("XDG_CONFIG_HOME", configHome.toLocal8Bit());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
