// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>

#include "Formstest.h"
#include "Messages.h"
#include "Testfonts.h"
#include "Viewtext.h"

int RunMainWindowTests(int argc, char** argv);
int RunDialogTests(int argc, char** argv);
int RunUserPathTests(int argc, char** argv);

int main(int argc, char** argv)
{
    // The directory is created before the application and lives until main returns, so its path
    // stays valid through every test run below; exit code 2 marks a failed setup, apart from test
    // failures (1).
    QTemporaryDir dir;
    if (!dir.isValid())
        return 2;
    SetConfigHome(dir.path());
    TApplication app(argc, argv);
    UseTestFonts();
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    // Each runner's count is added, so any nonzero result from one suite gives exit code 1 even if
    // later suites pass.
    int failed = 0;
    failed += RunMainWindowTests(argc, argv);
    failed += RunDialogTests(argc, argv);
    failed += RunUserPathTests(argc, argv);
    return failed ? 1 : 0;
}
