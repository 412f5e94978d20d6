// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window's controls as a test finds them: by their object names, as
// the user sees them, not through the window's members.

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtGlobal>

#include <optional>

#include <QLineSeries>
#include <QValueAxis>

#include "Graphview.h"
#include "Mainform.h"
#include "Sampletablemodel.h"

template <class T>
T* MainChild(const char* name)
{
    T* child = Main ? Main->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!child)
        qFatal("the main window has no %s", name);
    return child;
}

struct TMainWindowUi {
    QPushButton* bbDownload = MainChild<QPushButton>("bbDownload");
    QPushButton* bbOpen = MainChild<QPushButton>("bbOpen");
    QPushButton* bbSaveAs = MainChild<QPushButton>("bbSaveAs");
    QPushButton* bbExport = MainChild<QPushButton>("bbExport");
    QPushButton* bbPrint = MainChild<QPushButton>("bbPrint");
    QPushButton* bbSettings = MainChild<QPushButton>("bbSettings");
    QPushButton* bbAbout = MainChild<QPushButton>("bbAbout");
    QLineEdit* leFirmware = MainChild<QLineEdit>("leFirmware");
    QLineEdit* leSerialNo = MainChild<QLineEdit>("leSerialNo");
    QLabel* leSerialNoLabel = MainChild<QLabel>("leSerialNoLabel");
    QLineEdit* leCalDate = MainChild<QLineEdit>("leCalDate");
    QLineEdit* leCalDueDate = MainChild<QLineEdit>("leCalDueDate");
    QLineEdit* leDownloadDate = MainChild<QLineEdit>("leDownloadDate");
    QComboBox* leTestChoice = MainChild<QComboBox>("leTestChoice");
    QLineEdit* leTestDate = MainChild<QLineEdit>("leTestDate");
    QLabel* leTestDateLabel = MainChild<QLabel>("leTestDateLabel");
    QLineEdit* leTestTime = MainChild<QLineEdit>("leTestTime");
    QLineEdit* leAveFwdDecel = MainChild<QLineEdit>("leAveFwdDecel");
    QLineEdit* leMaxFwdDecel = MainChild<QLineEdit>("leMaxFwdDecel");
    QLineEdit* leMFDD = MainChild<QLineEdit>("leMFDD");
    QLineEdit* leSpeed = MainChild<QLineEdit>("leSpeed");
    QLineEdit* leStopDistance = MainChild<QLineEdit>("leStopDistance");
    QLineEdit* leTestDuration = MainChild<QLineEdit>("leTestDuration");
    QTableView* fdsTable = MainChild<QTableView>("fdsTable");
    TGraphView* fdsGraph = MainChild<TGraphView>("fdsGraph");
    TSampleTableModel* TableModel = qobject_cast<TSampleTableModel*>(fdsTable->model());
    QMenu* pmDataTable = MainChild<QMenu>("pmDataTable");
    QAction* pmDataTable_Copy = MainChild<QAction>("pmDataTable_Copy");
    QAction* pmDataTable_SelectAll = MainChild<QAction>("pmDataTable_SelectAll");
    QAction* pmGraph_CopyGraph = MainChild<QAction>("pmGraph_CopyGraph");
    // Made by the first Export, so looked up when asked for.
    QFileDialog* ExportDialog() const { return MainChild<QFileDialog>("ExportDialog"); }
};

// Looked up again whenever the main window has been replaced: tests make a
// new one for each case.
inline const TMainWindowUi& MainUi()
{
    static QPointer<QWidget> owner;
    static std::optional<TMainWindowUi> ui;
    if (!ui || !owner || owner.data() != Main) {
        owner = Main;
        ui.emplace();
    }
    return *ui;
}

// The graph's one series and its axes, as the chart holds them.
inline QLineSeries* GraphSeries(const TGraphView* graph)
{
    return qobject_cast<QLineSeries*>(graph->chart()->series().value(0));
}
inline QValueAxis* GraphAxis(const TGraphView* graph, Qt::Orientation orientation)
{
    return qobject_cast<QValueAxis*>(graph->chart()->axes(orientation).value(0));
}
