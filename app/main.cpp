#include <memory>

#include "Appforms.h"
#include "Mainform.h"
#include "Messages.h"
#include "Viewtext.h"

int main(int argc, char** argv)
{
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        // The main window owns the task-bar entry; the title names the program.
        QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
        TAppForms forms;
        Main->show();
        app->exec();
    } catch (const std::exception& e) {
        ShowException(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
