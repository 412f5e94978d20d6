// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of startup_bench: the least a Qt Widgets program does to
// show a window, one label in it.
//
// With a number N, the window also holds a table of N rows of two columns,
// its row header hidden as the main window's is, given its rows once the
// window is shown; the title then changes to say so. That is what Qt itself
// costs to show a long test's table, whatever the program around it does.
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows of a time and a value, made when asked for.
class TRowsModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return index.column() == 0 ? QString::number(index.row() / 100.0, 'f', 2) : QStringLiteral("0.52");
    }
    void SetRows(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    int m_rows = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (rows <= 0) {
        QLabel label(QStringLiteral("A window with one label"));
        label.setWindowTitle(QStringLiteral("Minimal window"));
        label.show();
        return app.exec();
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A window with one label")));
    auto* table = new QTableView;
    TRowsModel model;
    table->setModel(&model);
    table->verticalHeader()->hide();
    layout->addWidget(table);
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.show();
    QTimer::singleShot(0, &window, [&] {
        model.SetRows(rows);
        window.setWindowTitle(QStringLiteral("Minimal window with a table"));
    });
    return app.exec();
}
