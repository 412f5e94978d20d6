// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "Graphview.h"
#include "Sampletablemodel.h"
#include "Units.h"
#include "Zud.h"
#include "ui_Mainform.h"

class QAction;
class QFileDialog;
class QMenu;
class QScrollArea;
class TReportView;

// The main window: one data set, its view, the file commands and the doors
// to the other dialogs. Other windows reach it through the functions below,
// never through its controls.
class TMain : public QWidget, private Ui::TMain {
    Q_OBJECT
public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    TTestData Data;
    // The file that holds the data set (opened or saved); empty after a
    // download. Export and Print to file never write over it.
    std::string DataFilePath;
    // The user's number and date formats, taken from the desktop's locale.
    TFormatSettings FormatSettings;

    // Runs a file dialog and gives the chosen path, or an empty text when the
    // user cancelled. Replaceable, so that tests can answer without a desktop.
    std::function<QString(QFileDialog*)> FileDialogRunner;

    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    bool PromptToSave();
    void SetCaptionFromFileName(const QString& path);
    // Whether path names the open data file (through any link), and the
    // refusal of an export or a printed file there.
    bool IsDataFile(const std::string& path) const;
    static std::string DataFileTargetMessage(const std::string& path);

    // Both show every text that reads and "Unknown value" for one that does
    // not, then throw the first conversion error, once the view is complete.
    // FillView shows selectedTest, or the first test when there is no such one;
    // with a file, the title names it once the window shows it.
    void FillView(int selectedTest = 0, const QString& shownFile = QString());
    void ShowTest();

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
    // The same for a file already read (result and data of LoadFromFile on
    // a data set of its own): the data set is replaced only when it read.
    void OpenDataFile(const QString& path, TLoadResult result, TTestData&& loaded);
    // What the printed report takes from this window (its header fields, the
    // test chooser, the data grid and the graph as shown); it borrows the
    // window and lives no longer than one print run.
    std::unique_ptr<TReportView> ReportView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class TWindowReportView;

    // The parts the constructor puts together.
    void SetUpScrolling();
    void SetUpButtonsAndFields();
    void SetUpTable();
    void SetUpMenus();
    void ConnectCommands();
    void SetUpShortcutsAndDrops();
    // A dropped data file is opened as Open opens a chosen one.
    void OpenDroppedFile(const QString& path);

    // ShowTest without telling what did not read: the report prints the
    // view's "Unknown value" where the user has already been told.
    void WriteTest();
    void FitGridColumns();
    // The window's minimum: that of its controls, as far as the free area of
    // its screen allows.
    void FitMinimumToScreen();
    // The marks of a date after the calibration due date: the "Cal due" field
    // when the download came after it, the chooser's items of the tests made
    // after it, and a test's date field.
    void MarkCalibrationDue();
    void MarkOverdue(QLineEdit* field, bool overdue);
    // The window's first size, with room for kStartRows whole sample rows
    // at the font in use.
    QSize StartSize();
    bool NeedsSaving() const { return Data.HasData && !Data.Saved; }
    // The guard before an action that would drop unsaved data.
    bool SaveGuard();
    void ApplyViewState(bool hasData);
    void RaiseReadError(bool withHeader) const;
    void UpdateTableActions();
    // Runs a file dialog that starts in folder (when it exists) with the name
    // field holding proposedName (empty: nothing proposed).
    QString RunFileDialog(QFileDialog* dialog, const QString& proposedName, const QString& folder);
    // The same for the Open and Save As dialogs: no name proposed, the folder
    // last used; a chosen path's folder becomes the one last used.
    QString RunDataFileDialog(QFileDialog* dialog);
    QFileDialog* OpenFileDialog();
    QFileDialog* SaveFileDialog();
    QFileDialog* ExportFileDialog();

    // The kept bytes of the download the data set came from; marked saved
    // with the data set. Empty for data opened from a file.
    std::string KeptDownload;
    void MarkSaved();

    // Made by the first Open, Save As and Export.
    QFileDialog* OpenDialog = nullptr;
    QFileDialog* SaveDialog = nullptr;
    QFileDialog* ExportDialog = nullptr;
    QMenu* pmDataTable;
    QAction* pmDataTable_Copy;
    QAction* pmDataTable_SelectAll;
    QMenu* pmGraph;
    QAction* pmGraph_CopyGraph;
    TSampleTableModel* TableModel;
    QScrollArea* Scroller;
    bool m_shown = false;
};

extern TMain* Main;
