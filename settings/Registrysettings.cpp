// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registrysettings.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <optional>

namespace {

// Each function opens its own store for the user's scope under the organisation and application
// names, so no state is kept between calls.
QSettings OpenStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, Registrysettings::kOrganisation,
                     Registrysettings::kApplication);
}

// The store keeps every value as text once it has been written to disk, so
// the type of a value is decided by what its text parses as.
std::optional<int> ReadInteger(const QSettings& store, const QString& name)
{
    // An integer type must fit an int; a bool gives 1 or 0; text is trimmed and read in base 10,
    // so " 3 " gives 3 and "0x3" fails; any other type fails.
    const QVariant value = store.value(name);
    if (!value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int i = value.toInt(&ok);
        return ok ? std::optional<int>(i) : std::nullopt;
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        bool ok = false;
        const int i = value.toString().trimmed().toInt(&ok, 10);
        return ok ? std::optional<int>(i) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A missing text reads as the empty text; a value that is not text fails.
std::optional<std::string> ReadText(const QSettings& store, const QString& name)
{
    const QVariant value = store.value(name);
    // A missing value gives an empty text, which LoadUnitSettings then replaces with its default.
    if (!value.isValid())
        return std::string();
    switch (value.typeId()) {
    case QMetaType::QString:
    // Byte arrays are read as text through QVariant's conversion.
    case QMetaType::QByteArray:
        return value.toString().toStdString();
    default:
        return std::nullopt;
    }
}

} // namespace

int ReadSerialPort()
{
    const QSettings store = OpenStore();
    // A store that cannot be read gives the same 0 as a missing value.
    if (store.status() != QSettings::NoError)
        return 0;
    return ReadInteger(store, QStringLiteral("SerialPort")).value_or(0);
}

void WriteSerialPort(int index)
{
    QSettings store = OpenStore();
    store.setValue(QStringLiteral("SerialPort"), index);
    // sync() writes at once; its status is not checked, so a failed write goes unreported.
    store.sync();
}

TUnitSettings LoadUnitSettings()
{
    TUnitSettings settings;
    const QSettings store = OpenStore();
    // The reads are nested, so the first value that cannot be read stops the rest: an
    // ImperialMetric stored as a number leaves both it and OverrideUnits at the values
    // TUnitSettings starts with.
    if (store.status() == QSettings::NoError) {
        if (auto accel = ReadText(store, QStringLiteral("AccelUnit"))) {
            settings.AccelUnit = *accel;
            if (auto system = ReadText(store, QStringLiteral("ImperialMetric"))) {
                settings.ImperialMetric = *system;
                if (auto flag = ReadInteger(store, QStringLiteral("OverrideUnits")))
                    settings.OverrideUnits = *flag != 0;
            }
        }
    }
    // An empty text, whether it was missing or stored empty, gets the default unit, and likewise
    // for the system below.
    if (settings.AccelUnit.empty())
        settings.AccelUnit = std::string(kUnitG);
    if (settings.ImperialMetric.empty())
        settings.ImperialMetric = std::string(kSystemMetric);
    return settings;
}

void StoreUnitSettings(const TUnitSettings& settings)
{
    QSettings store = OpenStore();
    store.setValue(QStringLiteral("AccelUnit"), QString::fromStdString(settings.AccelUnit));
    store.setValue(QStringLiteral("ImperialMetric"), QString::fromStdString(settings.ImperialMetric));
    // The flag is stored as the integer 1 or 0, which ReadInteger reads back.
    store.setValue(QStringLiteral("OverrideUnits"), settings.OverrideUnits ? 1 : 0);
    store.sync();
}

std::string ReadPortPathOverride(int portNo)
{
    const QSettings store = OpenStore();
    // Port 3 reads key "Ports/COM3"; only a text value counts, and blanks around it are trimmed.
    const QVariant value = store.value(QStringLiteral("Ports/COM%1").arg(portNo));
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::string();
    return value.toString().trimmed().toStdString();
}

void WritePortPathOverride(int portNo, const std::string& path)
{
    QSettings store = OpenStore();
    const QString key = QStringLiteral("Ports/COM%1").arg(portNo);
    // Removing the key, rather than storing an empty text, makes ReadPortPathOverride find no
    // value.
    if (path.empty())
        store.remove(key);
    else
        store.setValue(key, QString::fromStdString(path));
    store.sync();
}

namespace {
const QString kDataFolderKey = QStringLiteral("Folders/DataFiles");
}

std::string ReadDataFolder()
{
    const QSettings store = OpenStore();
    const QVariant value = store.value(kDataFolderKey);
    // A missing value has no type, so it gives an empty text, as a value that is not text does.
    return value.typeId() == QMetaType::QString ? value.toString().toStdString() : std::string();
}

void WriteDataFolder(const std::string& folder)
{
    QSettings store = OpenStore();
    // An empty folder is stored as an empty text, which reads back the same as no folder.
    store.setValue(kDataFolderKey, QString::fromStdString(folder));
    store.sync();
}
