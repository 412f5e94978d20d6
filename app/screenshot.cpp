// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window with a data file open into a PNG, for the README;
// or, with --gallery, every form and page at two desktop fonts into a folder;
// with --desktop TAG as well, at the font, palette and scale that the desktop
// (platform theme, QT_SCALE_FACTOR) gives, into NAME-TAG.png.
// usage: zerariraru-screenshot FILE.ZUD OUT.png [TEST-NUMBER]
//        zerariraru-screenshot --gallery DIR [FILE.ZUD] [--desktop TAG]
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Appforms.h"
#include "Formviews.h"
#include "Graphview.h"
#include "Mainform.h"
#include "Messages.h"
#include "Viewtext.h"

namespace {

// The sample file the gallery shows unless it is given one.
const char* const kGalleryData = ZUD_EXAMPLES "/Sedan-brake-tests.ZUD";

bool SaveViews(const QString& dir, const QString& dataFile, const QString& tag)
{
    bool ok = true;
    TAppForms forms;
    VisitFormViews(dataFile, [&](const QString& name, QWidget* window) {
        const QString path = QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(name, tag));
        if (!window->grab().save(path)) {
            std::fprintf(stderr, "zerariraru-screenshot: cannot write %s\n", qPrintable(path));
            ok = false;
        }
    });
    return ok;
}

int Gallery(const QString& dir, const QString& dataFile, const QString& desktopTag)
{
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "zerariraru-screenshot: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    if (!desktopTag.isEmpty())
        return SaveViews(dir, dataFile, desktopTag) ? 0 : 1;
    // A common desktop font and a large one.
    const struct {
        const char* family;
        int points;
        const char* tag;
    } fonts[] = {{"DejaVu Sans", 9, "dejavu9"}, {"DejaVu Sans", 14, "dejavu14"}};
    bool ok = true;
    for (const auto& f : fonts) {
        const QFont font(QString::fromLatin1(f.family), f.points);
        if (QFontInfo(font).family() != font.family())
            std::fprintf(stderr, "zerariraru-screenshot: font %s is not installed, the desktop's is used\n", f.family);
        QApplication::setFont(font);
        ok = SaveViews(dir, dataFile, QLatin1String(f.tag)) && ok;
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const bool gallery = argc >= 3 && std::strcmp(argv[1], "--gallery") == 0;
    if (argc < 3) {
        std::fprintf(stderr, "usage: zerariraru-screenshot FILE.ZUD OUT.png [TEST-NUMBER]\n"
                             "       zerariraru-screenshot --gallery DIR [FILE.ZUD] [--desktop TAG]\n");
        return 2;
    }
    QString desktopTag;
    if (gallery && argc >= 5 && std::strcmp(argv[argc - 2], "--desktop") == 0) {
        desktopTag = QString::fromLocal8Bit(argv[argc - 1]);
        argc -= 2;
    }
    // The user's own settings are neither read nor written. A desktop view
    // reads its theme's settings from the configuration folder, so its caller
    // gives it a private one.
    QTemporaryDir config;
    if (desktopTag.isEmpty())
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    if (gallery) {
        const QString data = QString::fromLocal8Bit(argc > 3 ? argv[3] : kGalleryData);
        return Gallery(QString::fromLocal8Bit(argv[2]), QDir::current().absoluteFilePath(data), desktopTag);
    }
    TAppForms forms;
    Main->show();
    QApplication::processEvents();
    Main->OpenDataFile(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    if (argc > 3) {
        Main->findChild<QComboBox*>(QStringLiteral("leTestChoice"))->setCurrentIndex(std::atoi(argv[3]) - 1);
        Main->ShowTest();
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Main->findChild<TGraphView*>(QStringLiteral("fdsGraph"))->RefreshSeries();
    QApplication::processEvents();
    const bool ok = Main->grab().save(QString::fromLocal8Bit(argv[2]));
    Main->Data.Saved = true;
    return ok ? 0 : 1;
}
