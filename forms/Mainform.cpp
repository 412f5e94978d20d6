// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mainform.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "Aboutform.h"
#include "Calibrationdue.h"
#include "Downloadwizardform.h"
#include "Formfit.h"
#include "Keptdownloads.h"
#include "Localesettings.h"
#include "Messages.h"
#include "Printform.h"
#include "Printreport.h"
#include "Registrysettings.h"
#include "Settingsform.h"
#include "Standardicon.h"
#include "Themecolours.h"
#include "Viewtext.h"
#include "Windowplace.h"
#include "Workbook.h"

TMain* Main = nullptr;

namespace {

const QString kWorkbookFilter = QStringLiteral("Excel workbook (*.xlsx)");
// "*.*" would hide the files without an extension here.
const QString kZudFilters[] = {QStringLiteral("Zuraz+ Data file (*.ZUD)"), QStringLiteral("All files (*)")};

template <class F>
void Bind(QAction* action, F handler)
{
    QObject::connect(action, &QAction::triggered, action, [handler] { Guarded(handler); });
}

template <class F>
void Bind(QAbstractButton* button, F handler)
{
    QObject::connect(button, &QAbstractButton::clicked, button, [handler] { Guarded(handler); });
}

// Qt's own dialog on every desktop: its name field can be emptied before each
// use, which a desktop's dialog does not allow.
QFileDialog* NewFileDialog(QWidget* parent, const QString& name, const QString& caption, QFileDialog::AcceptMode mode,
                           const QStringList& filters, const QString& suffix)
{
    auto* d = new QFileDialog(parent, caption);
    d->setObjectName(name);
    d->setAcceptMode(mode);
    d->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    d->setNameFilters(filters);
    d->setDefaultSuffix(suffix);
    d->setOption(QFileDialog::DontUseNativeDialog);
    return d;
}

// The data file that a drag carries: exactly one local file named *.ZUD
// (any case); empty for anything else.
QString DraggedDataFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return QString();
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile())
        return QString();
    const QFileInfo file(url.toLocalFile());
    if (file.isDir() || !file.fileName().endsWith(QStringLiteral(".ZUD"), Qt::CaseInsensitive))
        return QString();
    return QDir::cleanPath(file.absoluteFilePath());
}

// Takes a drop as a copy (or a link), never as a move: the program the file
// comes from must not delete it.
void AcceptAsCopy(QDropEvent* event)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if (event->possibleActions() & action) {
            event->setDropAction(action);
            event->accept();
            return;
        }
    }
    event->ignore();
}

} // namespace

TMain::TMain(QWidget* parent) : QWidget(parent), FormatSettings(UserFormatSettings())
{
    setupUi(this);
    SetUpScrolling();
    setWindowTitle(QString::fromUtf8(kAppTitle));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kAppTitle));
    SetUpButtonsAndFields();
    SetUpTable();
    SetUpMenus();
    ConnectCommands();
    SetUpShortcutsAndDrops();
    UpdateTableActions();
    resize(StartSize());
}

void TMain::SetUpScrolling()
{
    // The controls sit in a scroll area that is as large as they need, so
    // that nothing changes where the screen has room; on a screen smaller
    // than that (a large font or scale factor on a laptop) the window keeps
    // inside the screen and the user scrolls to the rest.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("mainContents"));
    contents->setLayout(mainLayout);
    Scroller = new QScrollArea(this);
    Scroller->setObjectName(QStringLiteral("mainScroller"));
    Scroller->setFrameShape(QFrame::NoFrame);
    Scroller->setWidgetResizable(true);
    // Tab goes from control to control; the area scrolls to the one in focus.
    Scroller->setFocusPolicy(Qt::NoFocus);
    Scroller->setWidget(contents);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(QMargins());
    outer->addWidget(Scroller);
    contents->installEventFilter(this);
    FitMinimumToScreen();
}

void TMain::FitMinimumToScreen()
{
    QSize minimum = Scroller->widget()->minimumSizeHint();
    if (const QScreen* s = screen())
        minimum = minimum.boundedTo(s->availableGeometry().size().shrunkBy(FrameMargins(this)));
    if (Scroller->minimumSize() == minimum)
        return;
    Scroller->setMinimumSize(minimum);
    // A window shown with a frame estimated larger than the real one grows
    // to its new minimum from where it stands: it goes back inside.
    if (!isVisible() || !screen())
        return;
    layout()->activate();
    if (!screen()->availableGeometry().contains(geometry().marginsAdded(FrameMargins(this))))
        PlaceWindow(this, size(), TWindowPlace::ScreenCentre);
}

void TMain::SetUpButtonsAndFields()
{
    const struct {
        QPushButton* button;
        QStyle::StandardPixmap icon;
    } icons[] = {{bbDownload, QStyle::SP_ArrowDown},
                 {bbOpen, QStyle::SP_DialogOpenButton},
                 {bbSaveAs, QStyle::SP_DialogSaveButton},
                 {bbExport, QStyle::SP_FileDialogDetailedView},
                 {bbPrint, QStyle::SP_FileIcon},
                 {bbSettings, QStyle::SP_FileDialogContentsView},
                 {bbAbout, QStyle::SP_MessageBoxInformation}};
    for (const auto& i : icons) {
        i.button->setIcon(StandardIconWhenShown(this, i.icon));
        KeepContentsWhole(i.button);
    }

    // The fields are written in the desktop's colour for hot-tracked items,
    // as far as it reads on the theme's background.
    for (QLineEdit* field : {leFirmware, leSerialNo, leCalDate, leCalDueDate, leDownloadDate, leTestDate, leTestTime,
                             leAveFwdDecel, leMaxFwdDecel, leMFDD, leSpeed, leStopDistance, leTestDuration}) {
        ShowAsValue(field);
        ShowTextStart(field);
    }
}

void TMain::SetUpTable()
{
    TableModel = new TSampleTableModel(this);
    fdsTable->setModel(TableModel);
    fdsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    fdsTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    fdsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fdsTable->setShowGrid(true);
    fdsTable->setWordWrap(false);
    fdsTable->verticalHeader()->hide();
    FitRowsToFont(fdsTable, 16);
    fdsTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fdsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    fdsTable->horizontalHeader()->setHighlightSections(false);
    fdsTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fdsTable->horizontalHeader()->hide();
    // Tab leaves the table for the next control instead of moving between cells.
    fdsTable->setTabKeyNavigation(false);
    fdsTable->installEventFilter(this);
}

void TMain::SetUpMenus()
{
    pmDataTable = new QMenu(this);
    pmDataTable->setObjectName(QStringLiteral("pmDataTable"));
    pmDataTable_Copy = pmDataTable->addAction(QStringLiteral("Copy"));
    pmDataTable_Copy->setObjectName(QStringLiteral("pmDataTable_Copy"));
    pmDataTable_Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    pmDataTable->addSeparator()->setObjectName(QStringLiteral("N1"));
    pmDataTable_SelectAll = pmDataTable->addAction(QStringLiteral("Select All"));
    pmDataTable_SelectAll->setObjectName(QStringLiteral("pmDataTable_SelectAll"));
    pmDataTable_SelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // The shortcuts are shown in the menu and taken by the table itself
    // (eventFilter), whatever the window's activation state.
    for (QAction* a : {pmDataTable_Copy, pmDataTable_SelectAll})
        a->setShortcutContext(Qt::WidgetShortcut);
    pmGraph = new QMenu(this);
    pmGraph->setObjectName(QStringLiteral("pmGraph"));
    pmGraph_CopyGraph = pmGraph->addAction(QStringLiteral("&Copy Graph"));
    pmGraph_CopyGraph->setObjectName(QStringLiteral("pmGraph_CopyGraph"));
}

void TMain::ConnectCommands()
{
    Bind(bbDownload, [this] { bbDownloadClick(); });
    Bind(bbOpen, [this] { bbOpenClick(); });
    Bind(bbSaveAs, [this] { bbSaveAsClick(); });
    Bind(bbExport, [this] { bbExportClick(); });
    Bind(bbPrint, [this] { bbPrintClick(); });
    Bind(bbSettings, [this] { bbSettingsClick(); });
    Bind(bbAbout, [this] { bbAboutClick(); });
    Bind(pmDataTable_Copy, [this] { pmDataTable_CopyClick(); });
    Bind(pmDataTable_SelectAll, [this] { pmDataTable_SelectAllClick(); });
    Bind(pmGraph_CopyGraph, [this] { pmGraph_CopyGraphClick(); });
    // Only the user's choice counts as a change, not a selection made by the view.
    connect(leTestChoice, &QComboBox::activated, this, [this] { Guarded([this] { leTestChoiceChange(); }); });
    connect(fdsTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        Guarded([&] {
            pmDataTablePopup();
            pmDataTable->exec(fdsTable->viewport()->mapToGlobal(pos));
        });
    });
    connect(fdsGraph, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmGraph->exec(fdsGraph->mapToGlobal(pos)); });

    // The buttons in their row, then the test chooser, the table and the graph.
    QWidget* const tabOrder[] = {bbDownload, bbOpen,  bbSaveAs,     bbExport, bbPrint,
                                 bbSettings, bbAbout, leTestChoice, fdsTable, fdsGraph};
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TMain::SetUpShortcutsAndDrops()
{
    // The keys every desktop program has; each does what its button does, and
    // only while the button can be pressed.
    const std::pair<QKeyCombination, QPushButton*> keys[] = {{Qt::CTRL | Qt::Key_O, bbOpen},
                                                             {Qt::CTRL | Qt::Key_S, bbSaveAs},
                                                             {Qt::CTRL | Qt::Key_E, bbExport},
                                                             {Qt::CTRL | Qt::Key_P, bbPrint}};
    for (const auto& [key, button] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible())
                button->click();
        });
    }
    // Closing asks about unsaved data as the window manager's close does.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, &QWidget::close);

    // A data file dropped anywhere on the window reaches the window: the
    // read-only fields and the graph would otherwise take the drop and refuse it.
    for (QWidget* w : findChildren<QWidget*>())
        w->setAcceptDrops(false);
    setAcceptDrops(true);
}

TMain::~TMain() = default;

// ---------------------------------------------------------------- lifecycle

void TMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        if (QWindow* w = windowHandle())
            connect(w, &QWindow::screenChanged, this, [this] { FitMinimumToScreen(); });
        Guarded([this] { FormShow(); });
    }
}

void TMain::FormShow()
{
    FitMinimumToScreen();
    PlaceWindow(this, StartSize(), TWindowPlace::ScreenCentre);
    Settings->SetUnitSettings(TUnitSettings());
    Settings->SetUnitSettings(LoadUnitSettings());
    FillView();
}

void TMain::closeEvent(QCloseEvent* event)
{
    bool allowed = false;
    Guarded([&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    Guarded([this] { FormClose(); });
    event->accept();
}

bool TMain::FormCloseQuery()
{
    return SaveGuard();
}

void TMain::FormClose()
{
    StoreUnitSettings(Settings->UnitSettings());
}

bool TMain::SaveGuard()
{
    if (NeedsSaving())
        return PromptToSave();
    return true;
}

QString TMain::RunFileDialog(QFileDialog* dialog, const QString& proposedName, const QString& folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog->setDirectory(folder);
    // selectFile ignores an empty name: the dialog would keep the name and the
    // selection of its last use.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->clear();
    for (const char* view : {"listView", "treeView"})
        if (auto* v = dialog->findChild<QAbstractItemView*>(QLatin1String(view)))
            v->clearSelection();
    if (!proposedName.isEmpty())
        dialog->selectFile(proposedName);

    QString path;
    if (FileDialogRunner) {
        path = FileDialogRunner(dialog);
    } else if (dialog->exec() == QDialog::Accepted) {
        const QStringList files = dialog->selectedFiles();
        if (!files.isEmpty())
            path = files.first();
    }
    // A completion still being looked up when the dialog closed would show its
    // list over the main window once the folder has been read.
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        if (QAbstractItemView* popup = completer->popup())
            popup->hide();
    }
    return path;
}

// A file dialog costs more to build than the rest of the window (a file
// model, a thread that reads folders, its icons): each is made when first used.
QFileDialog* TMain::OpenFileDialog()
{
    if (!OpenDialog)
        OpenDialog = NewFileDialog(this, QStringLiteral("OpenDialog"), QString(), QFileDialog::AcceptOpen,
                                   {kZudFilters[0], kZudFilters[1]}, QStringLiteral("ZUD"));
    return OpenDialog;
}

QFileDialog* TMain::SaveFileDialog()
{
    if (!SaveDialog)
        SaveDialog = NewFileDialog(this, QStringLiteral("SaveDialog"), QStringLiteral("Save As"),
                                   QFileDialog::AcceptSave, {kZudFilters[0], kZudFilters[1]}, QStringLiteral("ZUD"));
    return SaveDialog;
}

QFileDialog* TMain::ExportFileDialog()
{
    if (!ExportDialog) {
        ExportDialog =
            NewFileDialog(this, QStringLiteral("ExportDialog"), QStringLiteral("Export As"), QFileDialog::AcceptSave,
                          {QStringLiteral("Tab-separated file (*.XLS)"), kWorkbookFilter}, QStringLiteral("XLS"));
        connect(ExportDialog, &QFileDialog::filterSelected, this,
                [this](const QString& filter) { Guarded([&] { ExportDialogTypeChange(filter); }); });
    }
    return ExportDialog;
}

QString TMain::RunDataFileDialog(QFileDialog* dialog)
{
    const QString path = RunFileDialog(dialog, QString(), QString::fromStdString(ReadDataFolder()));
    if (!path.isEmpty())
        WriteDataFolder(QFileInfo(path).absolutePath().toStdString());
    return path;
}

bool TMain::PromptToSave()
{
    const QMessageBox::StandardButton answer =
        ShowMessage(this, QStringLiteral("Do you want to save the data?"), QMessageBox::Warning,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No)
        return true;
    if (answer != QMessageBox::Yes)
        return false;
    const QString path = RunDataFileDialog(SaveFileDialog());
    if (path.isEmpty())
        return false;
    if (!Data.SaveToFile(path.toStdString())) {
        ShowError(this, ToQString(WriteFailureMessage(path.toStdString(), LastWriteError())));
        return false;
    }
    DataFilePath = path.toStdString();
    SetCaptionFromFileName(path);
    MarkSaved();
    return true;
}

void TMain::MarkSaved()
{
    // The kept bytes of a saved download may now make room for newer ones.
    if (!KeptDownload.empty())
        MarkKeptDownloadSaved(KeptDownload);
}

void TMain::SetCaptionFromFileName(const QString& path)
{
    setWindowTitle(ToQString(CaptionForFile(path.toStdString())));
}

// ---------------------------------------------------------------- the view

void TMain::ApplyViewState(bool hasData)
{
    // Every field shown while the window shows would have the window laid
    // out again at once, a large test's table and graph with it: the layout
    // waits until all are shown or hidden, and runs once.
    QLayout* contents = Scroller->widget()->layout();
    contents->setEnabled(false);
    for (QPushButton* b : {bbSaveAs, bbExport, bbPrint})
        b->setEnabled(hasData);
    for (QLineEdit* field : {leSerialNo, leFirmware, leCalDate, leCalDueDate}) {
        field->setEnabled(hasData);
        field->setVisible(hasData);
    }
    for (QWidget* w : {static_cast<QWidget*>(fdsTable), static_cast<QWidget*>(fdsGraph)}) {
        w->setEnabled(hasData);
        w->setVisible(hasData);
    }
    for (QWidget* w :
         std::initializer_list<QWidget*>{leDownloadDate, leTestChoice, leTestDate, leTestTime, leAveFwdDecel,
                                         leMaxFwdDecel, leMFDD, leSpeed, leStopDistance, leTestDuration})
        w->setVisible(hasData);
    // A labelled edit shows and hides its label with it; every labelled field
    // is hidden in the empty state. The dialogs are children too: their
    // labels are not this window's.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->window() == this && label->objectName().endsWith(QStringLiteral("Label")))
            label->setVisible(hasData);
    contents->setEnabled(true);
    contents->activate();
}

void TMain::FillView(int selectedTest, const QString& shownFile)
{
    // The title changes when the window shows the file, not before (who waits
    // for the window of a file sees it whole then), and before a message
    // about a value of the file that does not read.
    const auto nameShownFile = [&] {
        if (!shownFile.isEmpty())
            SetCaptionFromFileName(shownFile);
    };
    if (!Data.HasData) {
        for (QLineEdit* field : {leSerialNo, leFirmware, leCalDate, leCalDueDate})
            field->clear();
        TableModel->SetEmpty();
        fdsTable->horizontalHeader()->hide();
        UpdateTableActions();
        fdsGraph->ClearTitle();
        fdsGraph->ClearPoints();
        ApplyViewState(false);
        nameShownFile();
        return;
    }
    const TFormatSettings& fs = FormatSettings;
    leFirmware->setText(ToQString(FirmwareText(Data.Device)));
    leSerialNo->setText(ToQString(Data.Device.SerialNumber));
    leCalDate->setText(ToQString(DateText(Data.Device.CalibrationDate, fs)));
    leCalDueDate->setText(ToQString(DateText(Data.Device.CalibrationDueDate, fs)));
    leTestChoice->clear();
    for (int i = 0; i < Data.RecordCount && i < static_cast<int>(Data.Records.size()); ++i)
        leTestChoice->addItem(ToQString(TestChoiceItem(i, Data.Records[i], fs)));
    const int count = leTestChoice->count();
    leTestChoice->setCurrentIndex(selectedTest >= 0 && selectedTest < count ? selectedTest : count > 0 ? 0 : -1);
    // Shown first, so that the table and graph are written at the size they
    // are seen at.
    ApplyViewState(true);
    WriteTest();
    nameShownFile();
    MarkCalibrationDue();
    RaiseReadError(true);
}

void TMain::ShowTest()
{
    WriteTest();
    RaiseReadError(false);
}

void TMain::RaiseReadError(bool withHeader) const
{
    // Every field is written first: a text that does not read shows "Unknown
    // value" in its place, and the reason is told once, for the first of them.
    const TDisplayUnits units = SelectDisplayUnits(Data, Settings->UnitSettings());
    const std::string error =
        ViewReadError(Data, withHeader, leTestChoice->currentIndex(), units.Accel, FormatSettings);
    if (!error.empty())
        throw EConvertError(error);
}

void TMain::WriteTest()
{
    const int i = leTestChoice->currentIndex();
    if (i < 0 || i >= Data.RecordCount || i >= static_cast<int>(Data.Records.size()))
        return;
    const TTestRecord& record = Data.Records[i];
    const TFormatSettings& fs = FormatSettings;
    const TDisplayUnits units = SelectDisplayUnits(Data, Settings->UnitSettings());

    const TTestFieldTexts t = TestFieldTexts(record, units, fs);
    leTestDate->setText(ToQString(t.TestDate));
    leTestTime->setText(ToQString(t.TestTime));
    leAveFwdDecel->setText(ToQString(t.AveFwdDecel));
    leMaxFwdDecel->setText(ToQString(t.MaxFwdDecel));
    leMFDD->setText(ToQString(t.MFDD));
    leTestDuration->setText(ToQString(t.TestDuration));
    leSpeed->setText(ToQString(t.Speed));
    leStopDistance->setText(ToQString(t.StopDistance));
    leDownloadDate->setText(ToQString(DateTimeText(Data.Device.DownloadDateTime, fs)));
    MarkOverdue(leTestDate, TestOverdue(Data.Device, record));

    // A long test's graph points are worked out on another thread while this
    // one writes the table: for a million samples each takes milliseconds.
    // The record stays as it is until the points are taken below.
    constexpr std::size_t kPointsApart = std::size_t{1} << 16;
    std::future<TGraphPoints> points =
        std::async(record.Samples.size() >= kPointsApart ? std::launch::async : std::launch::deferred,
                   [&record, unit = units.Accel, fs] { return GraphTestPoints(record, unit, fs); });
    TableModel->SetTest(record, units.Accel, fs);
    fdsTable->scrollToTop();
    fdsTable->horizontalHeader()->show();
    UpdateTableActions();
    FitGridColumns();

    fdsGraph->SetTestName(leTestChoice->currentText());
    fdsGraph->ShowTest(GraphTitleLines(leFirmware->text().toStdString(), leSerialNo->text().toStdString(), t),
                       units.Accel, points.get());
}

void TMain::FitGridColumns()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    // The cells are drawn in the desktop's font, which may be the wider one.
    const QFontMetrics shown(fdsTable->font());
    const int columns = TableModel->GridColumnCount();
    // The sample rows are not written yet when the widths are fitted: only the
    // rows that hold text count, that is the title row.
    const int rows = std::min(TableModel->GridRowCount(), TableModel->FixedRowCount());
    int total = 0;
    std::vector<int> widths(columns, 0);
    for (int c = 0; c < columns; ++c) {
        int widest = 0;
        for (int r = 0; r < rows; ++r)
            for (const QFontMetrics* m : {&metrics, &shown})
                widest = std::max(widest, m->horizontalAdvance(ToQString(TableModel->CellText(c, r))));
        widths[c] = widest + 15;
        total += widths[c];
    }
    // The client width as it will be once the rows are in: without the
    // vertical scroll bar when they do not all fit.
    const QSize room = fdsTable->maximumViewportSize();
    int client = room.width();
    if (TableModel->rowCount() * fdsTable->verticalHeader()->defaultSectionSize() >
        room.height() - fdsTable->horizontalHeader()->sizeHint().height())
        client -= fdsTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fdsTable);
    if (columns > 0 && client > total)
        widths[columns - 1] += client - total - 1;
    for (int c = 0; c < columns; ++c)
        fdsTable->setColumnWidth(c, widths[c]);
}

namespace {
constexpr int kStartRows = 10;
constexpr QSize kDesignSize(737, 577);
} // namespace

QSize TMain::StartSize()
{
    QStyleOptionHeader title;
    title.initFrom(fdsTable->horizontalHeader());
    title.text = QStringLiteral("Decel. (m/s\u00b2)");
    const int titleHigh =
        fdsTable->style()->sizeFromContents(QStyle::CT_HeaderSection, &title, QSize(), fdsTable).height();
    const int tableHigh =
        titleHigh + kStartRows * fdsTable->verticalHeader()->defaultSectionSize() + 2 * fdsTable->frameWidth();
    // The smallest window whose table has that height; the fields above the
    // table keep their sizes.
    const int tableMinimum = fdsTable->minimumHeight();
    // A nested layout keeps its sizes until it is told.
    const auto setTableMinimum = [this](int high) {
        fdsTable->setMinimumHeight(high);
        for (QLayout* l : std::initializer_list<QLayout*>{fieldsLayout, viewLayout, mainLayout})
            l->invalidate();
    };
    setTableMinimum(std::max(tableMinimum, tableHigh));
    QSize size = Scroller->widget()->minimumSizeHint();
    setTableMinimum(tableMinimum);
    // The design's proportions, so that the graph beside the table grows with it.
    size.setWidth(std::max(size.width(), size.height() * kDesignSize.width() / kDesignSize.height()));
    return kDesignSize.expandedTo(size);
}

void TMain::leTestChoiceChange()
{
    ShowTest();
}

// ---------------------------------------------------------------- commands

void TMain::bbDownloadClick()
{
    if (!SaveGuard())
        return;
    const int result = DownloadWizard->exec();
    // However the wizard closed (a message of its own may have closed just
    // before it), the keyboard comes back here: some window managers leave no
    // window active once a dialog has gone.
    activateWindow();
    bbDownload->setFocus(Qt::ActiveWindowFocusReason);
    if (result != QDialog::Accepted)
        return;
    DataFilePath.clear();
    KeptDownload = DownloadWizard->KeptFile;
    SetCaptionFromFileName(QStringLiteral("Untitled"));
    FillView();
}

void TMain::OpenDataFile(const QString& path)
{
    TTestData loaded;
    const TLoadResult result = loaded.LoadFromFile(path.toStdString());
    OpenDataFile(path, result, std::move(loaded));
}

void TMain::OpenDataFile(const QString& path, TLoadResult result, TTestData&& loaded)
{
    if (result != lrOk) {
        ShowError(this, ToQString(LoadResultMessage(result, path.toStdString())));
        return;
    }
    Data = std::move(loaded);
    DataFilePath = path.toStdString();
    KeptDownload.clear();
    try {
        FillView(0, path);
    } catch (...) {
        // The data set is the file's now, whatever could not be shown of it.
        SetCaptionFromFileName(path);
        throw;
    }
}

void TMain::bbOpenClick()
{
    if (!SaveGuard())
        return;
    const QString path = RunDataFileDialog(OpenFileDialog());
    if (path.isEmpty())
        return;
    OpenDataFile(path);
}

void TMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedDataFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        AcceptAsCopy(event);
}

void TMain::dropEvent(QDropEvent* event)
{
    const QString path = DraggedDataFile(event->mimeData());
    AcceptAsCopy(event);
    if (path.isEmpty() || !event->isAccepted()) {
        event->ignore();
        return;
    }
    // Opened once the drop has ended, so that the save question does not hold
    // up the program the file was dragged from.
    QMetaObject::invokeMethod(
        this, [this, path] { Guarded([&] { OpenDroppedFile(path); }); }, Qt::QueuedConnection);
}

void TMain::OpenDroppedFile(const QString& path)
{
    if (!SaveGuard())
        return;
    // The folder counts as the Open dialog's last choice.
    WriteDataFolder(QFileInfo(path).absolutePath().toStdString());
    OpenDataFile(path);
}

void TMain::bbSaveAsClick()
{
    const QString path = RunDataFileDialog(SaveFileDialog());
    if (path.isEmpty())
        return;
    // Saving over the open data file is an ordinary save.
    if (!Data.SaveToFile(path.toStdString())) {
        // The caption keeps naming the file that holds the data.
        ShowError(this, ToQString(WriteFailureMessage(path.toStdString(), LastWriteError())));
        return;
    }
    DataFilePath = path.toStdString();
    SetCaptionFromFileName(path);
    MarkSaved();
}

void TMain::bbExportClick()
{
    // The export goes beside the data file; a download has none yet.
    const bool hasFile = !Data.FileName.empty();
    const QString name = hasFile ? ToQString(BaseFileName(Data.FileName)) : QString();
    const QString folder =
        hasFile ? QFileInfo(ToQString(Data.FileName)).absolutePath() : QString::fromStdString(ReadDataFolder());
    const QString path = RunFileDialog(ExportFileDialog(), name, folder);
    if (path.isEmpty())
        return;
    // A typed extension of either type decides; otherwise the chosen type.
    const bool workbook =
        IsWorkbookPath(path.toStdString()) || (!path.endsWith(QStringLiteral(".XLS"), Qt::CaseInsensitive) &&
                                               ExportDialog->selectedNameFilter() == kWorkbookFilter);
    // An export over the data file would put the export where the tests
    // were; the user keeps the file and chooses another name.
    if (IsDataFile(path.toStdString())) {
        ShowError(this, ToQString(DataFileTargetMessage(path.toStdString())));
        return;
    }
    bool written = false;
    try {
        written = workbook ? ExportToWorkbook(Data, path.toStdString(), Settings->UnitSettings(), FormatSettings)
                           : Data.ExportToFile(path.toStdString(), Settings->UnitSettings(), FormatSettings);
    } catch (const EConvertError& e) {
        ShowError(this, QString::fromUtf8(e.what()));
        return;
    }
    if (!written)
        ShowError(this, ToQString(WriteFailureMessage(path.toStdString(), LastWriteError())));
}

bool TMain::IsDataFile(const std::string& path) const
{
    return !DataFilePath.empty() && IsSameFile(path, DataFilePath);
}

std::string TMain::DataFileTargetMessage(const std::string& path)
{
    return WriteFailureMessage(path, "The file is the open data file.");
}

void TMain::ExportDialogTypeChange(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^ ;)]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    if (m.hasMatch() && m.captured(1) != QStringLiteral("*"))
        ExportDialog->setDefaultSuffix(m.captured(1));
}

void TMain::bbPrintClick()
{
    Print->exec();
}

void TMain::bbSettingsClick()
{
    Settings->exec();
    FillView(leTestChoice->currentIndex());
}

void TMain::bbAboutClick()
{
    About->exec();
}

// ---------------------------------------------------------------- clipboard

bool TMain::eventFilter(QObject* watched, QEvent* event)
{
    // The controls' needs change with the font and the style.
    if (watched == Scroller->widget() && event->type() == QEvent::LayoutRequest)
        FitMinimumToScreen();
    // The table's own Ctrl+C copies one cell and its Ctrl+A selects rows of
    // its own choosing; its keys run the menu's commands instead.
    if (watched == fdsTable && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (QAction* action : {pmDataTable_Copy, pmDataTable_SelectAll}) {
            if (pressed != action->shortcut())
                continue;
            event->accept();
            if (event->type() == QEvent::KeyPress && action->isEnabled())
                action->trigger();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMain::UpdateTableActions()
{
    const bool emptyTable = TableModel->GridColumnCount() == 1 && TableModel->GridRowCount() == 1;
    pmDataTable_Copy->setEnabled(!emptyTable);
    pmDataTable_SelectAll->setEnabled(!emptyTable);
}

void TMain::pmDataTablePopup()
{
    UpdateTableActions();
}

void TMain::pmDataTable_SelectAllClick()
{
    const int rows = TableModel->rowCount();
    const int columns = TableModel->columnCount();
    if (!TableModel->FixedRowCount() || rows == 0)
        return;
    const QItemSelection all(TableModel->index(0, 0), TableModel->index(rows - 1, columns - 1));
    fdsTable->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
}

void TMain::pmDataTable_CopyClick()
{
    int top = -1, bottom = -1;
    for (const QItemSelectionRange& range : fdsTable->selectionModel()->selection()) {
        top = top < 0 ? range.top() : std::min(top, range.top());
        bottom = std::max(bottom, range.bottom());
    }
    if (top < 0 && fdsTable->currentIndex().isValid())
        top = bottom = fdsTable->currentIndex().row();
    std::vector<std::pair<std::string, std::string>> rows;
    const int fixed = TableModel->FixedRowCount();
    for (int r = top; r >= 0 && r <= bottom; ++r)
        rows.emplace_back(TableModel->CellText(0, r + fixed), TableModel->CellText(1, r + fixed));
    QApplication::clipboard()->setText(ToQString(CopyRowsText(rows)));
}

void TMain::pmGraph_CopyGraphClick()
{
    QApplication::clipboard()->setImage(fdsGraph->DrawnImage());
}

// ---------------------------------------------------------------- the window as the report's view

class TMain::TWindowReportView : public TReportView {
public:
    explicit TWindowReportView(TMain& main) : Main(main) {}

    const TTestData& Data() const override;
    QString Caption() const override;
    QString SerialNoText() const override;
    QString FirmwareText() const override;
    QString CalDateText() const override;
    QString CalDueDateText() const override;
    int SelectedTest() const override;
    void ShowTestForPrint(int index) override;
    int GridRowCount() const override;
    QString GridCell(int column, int row) const override;
    void PrepareChartForPrint() override;
    void RestoreAfterPrint(int selectedTest) override;
    void RenderChart(QPainter& painter, const QRect& rect) override;

private:
    TMain& Main;
    // The graph's zoom on screen, back after the report has shown each whole test.
    TGraphView::TViewRange Shown;
};

std::unique_ptr<TReportView> TMain::ReportView()
{
    return std::make_unique<TWindowReportView>(*this);
}

const TTestData& TMain::TWindowReportView::Data() const
{
    return Main.Data;
}

QString TMain::TWindowReportView::Caption() const
{
    return Main.windowTitle();
}

QString TMain::TWindowReportView::SerialNoText() const
{
    return Main.leSerialNo->text();
}

QString TMain::TWindowReportView::FirmwareText() const
{
    return Main.leFirmware->text();
}

QString TMain::TWindowReportView::CalDateText() const
{
    return Main.leCalDate->text();
}

QString TMain::TWindowReportView::CalDueDateText() const
{
    return Main.leCalDueDate->text();
}

int TMain::TWindowReportView::SelectedTest() const
{
    return Main.leTestChoice->currentIndex();
}

void TMain::TWindowReportView::ShowTestForPrint(int index)
{
    Main.leTestChoice->setCurrentIndex(index);
    Main.WriteTest();
    QCoreApplication::processEvents();
}

int TMain::TWindowReportView::GridRowCount() const
{
    return Main.TableModel->GridRowCount();
}

QString TMain::TWindowReportView::GridCell(int column, int row) const
{
    return QString::fromStdString(Main.TableModel->CellText(column, row));
}

void TMain::TWindowReportView::PrepareChartForPrint()
{
    Shown = Main.fdsGraph->ViewRange();
    Main.fdsGraph->SetPaperColours();
}

void TMain::TWindowReportView::RestoreAfterPrint(int selectedTest)
{
    Main.leTestChoice->setCurrentIndex(selectedTest);
    Main.fdsGraph->SetScreenColours();
    Main.WriteTest();
    Main.fdsGraph->SetViewRange(Shown);
    QCoreApplication::processEvents();
}

void TMain::TWindowReportView::RenderChart(QPainter& painter, const QRect& rect)
{
    RenderChartForPrint(*Main.fdsGraph->chart(), painter, rect);
}

// ---------------------------------------------------------------- calibration due

namespace {

// The chooser's mark of a test made after the due date, for a style sheet
// that writes every item in one colour: a disc in the warning colour with a
// white exclamation mark, seen on the chooser's yellow and in its list.
QIcon OverdueIcon(const QColor& colour, QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(1, 1, size.width() - 2, size.height() - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(disc);
    p.setBrush(Qt::white);
    const qreal w = disc.width() / 7;
    const QPointF c = disc.center();
    p.drawRect(QRectF(c.x() - w / 2, disc.top() + disc.height() * 0.2, w, disc.height() * 0.4));
    p.drawRect(QRectF(c.x() - w / 2, disc.top() + disc.height() * 0.68, w, w));
    return QIcon(pixmap);
}

} // namespace

void TMain::MarkOverdue(QLineEdit* field, bool overdue)
{
    MarkValueAsWarning(field, overdue);
    SetFieldNote(field, overdue ? ToQString(OverdueSinceText(Data.Device, FormatSettings)) : QString());
}

void TMain::MarkCalibrationDue()
{
    MarkOverdue(leCalDueDate, DownloadOverdue(Data.Device));
    if (!CalibrationDue(Data.Device))
        return;
    const QPalette list = leTestChoice->view()->palette();
    const QColor colour = WarningTextColour({list.color(QPalette::Base), list.color(QPalette::Window)});
    const QString since = ToQString(OverdueSinceText(Data.Device, FormatSettings));
    QIcon icon;
    for (int i = 0; i < leTestChoice->count(); ++i) {
        if (!TestOverdue(Data.Device, Data.Records[i]))
            continue;
        if (icon.isNull())
            icon = OverdueIcon(WarningTextColour({Qt::yellow}), leTestChoice->iconSize(), devicePixelRatio());
        leTestChoice->setItemData(i, colour, Qt::ForegroundRole);
        leTestChoice->setItemData(i, since, Qt::ToolTipRole);
        // A screen reader reads no icon: the item says why it is marked.
        leTestChoice->setItemData(i, since, Qt::AccessibleDescriptionRole);
        leTestChoice->setItemIcon(i, icon);
    }
}
