// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>

#include "Graphview.h"
#include "Sampletablemodel.h"
#include "Units.h"
#include "Zud.h"
#include "ui_Mainform.h"

class QAction;
class QFileDialog;
class QMenu;

// The main window: one data set, its view, the file commands and the doors
// to the other dialogs.
class TMain : public QWidget, public Ui::TMain {
    Q_OBJECT
public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    TTestData Data;
    // The user's number and date formats, taken from the desktop's locale.
    TFormatSettings FormatSettings;

    QFileDialog* OpenDialog;
    QFileDialog* SaveDialog;
    QFileDialog* ExportDialog;
    QMenu* pmDataTable;
    QAction* pmDataTable_Copy;
    QAction* pmDataTable_SelectAll;
    QMenu* pmGraph;
    QAction* pmGraph_CopyGraph;
    TSampleTableModel* TableModel;
    // Runs a file dialog and gives the chosen path, or an empty text when the
    // user cancelled. Replaceable, so that tests can answer without a desktop.
    std::function<QString(QFileDialog*)> FileDialogRunner;

    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    bool PromptToSave();
    void SetCaptionFromFileName(const QString& path);

    void FillView();
    void ShowTest();
    void FitGridColumns();

    void bbDownloadClick();
    void bbOpenClick();
    void bbSaveAsClick();
    void bbExportClick();
    void ExportDialogTypeChange(const QString& filter);
    void bbPrintClick();
    void bbSettingsClick();
    void bbAboutClick();
    void leTestChoiceChange();
    void pmDataTablePopup();
    void pmDataTable_CopyClick();
    void pmDataTable_SelectAllClick();
    void pmGraph_CopyGraphClick();

    // Reads a data file into the data set and shows it, or tells why not.
    void OpenDataFile(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool NeedsSaving() const { return Data.HasData && !Data.Saved; }
    // The guard before an action that would drop unsaved data.
    bool SaveGuard();
    void ApplyViewState(bool hasData);
    void UpdateTableActions();
    // Runs a file dialog that starts in folder (when it exists) with the name
    // field holding proposedName (empty: nothing proposed).
    QString RunFileDialog(QFileDialog* dialog, const QString& proposedName, const QString& folder);
    // The same for the Open and Save As dialogs: no name proposed, the folder
    // last used; a chosen path's folder becomes the one last used.
    QString RunDataFileDialog(QFileDialog* dialog);

    bool m_shown = false;
};

extern TMain* Main;
