// Renders the main window with a data file open into a PNG, for the README.
// usage: zerariraru-screenshot FILE.ZUD OUT.png [TEST-NUMBER]
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include "Appforms.h"
#include "Mainform.h"
#include "Messages.h"
#include "Viewtext.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: zerariraru-screenshot FILE.ZUD OUT.png [TEST-NUMBER]\n");
        return 2;
    }
    // The user's own settings are neither read nor written.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    TAppForms forms;
    Main->show();
    QApplication::processEvents();
    Main->OpenDataFile(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    if (argc > 3) {
        Main->leTestChoice->setCurrentIndex(std::atoi(argv[3]) - 1);
        Main->ShowTest();
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    Main->fdsGraph->RefreshSeries();
    QApplication::processEvents();
    const bool ok = Main->grab().save(QString::fromLocal8Bit(argv[2]));
    Main->Data.Saved = true;
    return ok ? 0 : 1;
}
