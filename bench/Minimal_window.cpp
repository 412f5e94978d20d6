// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of startup_bench: the least a Qt Widgets program does to
// show a window, one label in it.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("A window with one label"));
    label.setWindowTitle(QStringLiteral("Minimal window"));
    label.show();
    return app.exec();
}
