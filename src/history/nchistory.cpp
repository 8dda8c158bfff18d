/*
 * Builds and drives the history window. The grid shows a HistoryFile's entries with row 0 as the
 * header and one empty row at the bottom, so row r shows Entries()[r - 1]. Each filter change,
 * purge and stale save goes back through LoadHistory, which rebuilds the grid from the file. The
 * history directory is read from the registry again for each action.
 */
#include "nchistory.h"

#include "help/flatbutton.h"
#include "help/helppictures.h"
#include "history/historypictures.h"
#include "history/sendfiletarget.h"
#include "history/stringaligngrid.h"
#include "platform/appexec.h"
#include "platform/dialogs.h"
#include "platform/windowkit.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace norvane::history {

namespace {

// Grid columns in the order of the history line's fields; ColumnCount is the grid's column count.
enum Column { ColDatum, ColTyp, ColDatei, ColPfad, ColumnCount };

constexpr int kPanelWidth = 101;
// The first three columns' widths; the path column gets the rest of the
// grid's width beyond this.
constexpr int kFixedColumns = 200;

// Row colours: light blue for an entry whose type contains NC, light yellow for every other type.
const QColor kNcRow(0xD9, 0xEF, 0xFF);
const QColor kOtherRow(0xFF, 0xFF, 0x80);

help::FlatButton *speedButton(const QIcon &picture, const QString &caption, int height)
{
    auto *button = new help::FlatButton(picture, caption, 5, nullptr);
    button->setFixedSize(89, height);
    return button;
}

QFrame *separator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The initializer list creates every widget, so the buttons exist before SetUpDesign lays them out
// and before LoadHistory reads the filter buttons.
THistoryform::THistoryform(QWidget *owner, SendFileTarget &target, platform::TAppExec &launcher)
    : QWidget(owner, Qt::Window)
    , Historylist(new TStringAlignGrid(ColumnCount, this))
    , Panel5(new QWidget(this))
    , Oeffnen(speedButton(pictures::open(), QStringLiteral("Öffnen"), 33))
    , Schliessen(speedButton(help::pictures::close(), QStringLiteral("Schließen"), 33))
    , Label1(new QLabel(QStringLiteral("Anzeige")))
    , ALLE(speedButton(pictures::all(), QStringLiteral("ALLE"), 25))
    , NC(speedButton(pictures::nc(), QStringLiteral("NC/DNC"), 25))
    , GEO(speedButton(pictures::geo(), QStringLiteral("GEO"), 25))
    , Loeschen(speedButton(pictures::remove(), QStringLiteral("Löschen"), 33))
    , Purge(speedButton(pictures::purge(), QStringLiteral("Aufräumen"), 33))
    , StatusBar(new QStatusBar(this))
    , m_target(target)
    , m_launcher(launcher)
{
    SetUpDesign();
    // Run through platform::guarded, like the grid and resize handlers, because ReadHistoryDir can
    // throw Error.
    platform::guarded([this] { LoadHistory(); });
    show();
}

void THistoryform::SetUpDesign()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Historie"));
    // Replaces the default flags: the title, system menu, maximize and close buttons remain, there
    // is no minimize button, and the window stays on top.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(565, 383);
    setMinimumSize(188, 300);
    platform::useFormFont(this);
    platform::centerOnScreen(this);

    // The grid's background and its empty last row have the colour of an
    // application's workspace, which Qt's palette gives as Dark.
    QPalette gridPalette = Historylist->palette();
    gridPalette.setColor(QPalette::Base, gridPalette.color(QPalette::Dark));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        // Inactive takes the active highlight as well, so the current row keeps the same colour,
        // with white text, while another window has the focus.
        gridPalette.setColor(group, QPalette::Highlight, gridPalette.color(QPalette::Active, QPalette::Highlight));
        gridPalette.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    Historylist->setPalette(gridPalette);
    Historylist->verticalHeader()->setMinimumSectionSize(1);
    Historylist->verticalHeader()->setDefaultSectionSize(18);
    Historylist->horizontalHeader()->setFixedHeight(18);
    // The grid's own resizes, not the form's, set the path column width, through eventFilter and
    // FormResize.
    Historylist->installEventFilter(this);

    Panel5->setFixedWidth(kPanelWidth);
    auto *panel = new QVBoxLayout(Panel5);
    panel->setContentsMargins(6, 6, 6, 6);
    panel->setSpacing(2);
    panel->addWidget(Oeffnen);
    panel->addWidget(Schliessen);
    panel->addSpacing(4);
    panel->addWidget(separator());
    panel->addWidget(Label1);
    // The group makes the three filter buttons exclusive, so Filter sees at most one of them down;
    // ALLE starts down.
    auto *filter = new QButtonGroup(this);
    for (help::FlatButton *button : {ALLE, NC, GEO}) {
        button->setCheckable(true);
        filter->addButton(button);
        panel->addWidget(button);
    }
    ALLE->setChecked(true);
    panel->addSpacing(4);
    panel->addWidget(separator());
    panel->addStretch();
    panel->addWidget(Loeschen);
    panel->addWidget(Purge);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(Historylist);
    body->addWidget(Panel5);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(body);
    layout->addWidget(StatusBar);

    connect(Historylist, &TStringAlignGrid::SelectCell, this,
            [this](int row) { platform::guarded([this, row] { HistorylistSelectCell(row); }); });
    connect(Historylist, &TStringAlignGrid::DblClick, this,
            [this] { platform::guarded([this] { HistorylistDblClick(); }); });
    platform::bind(Oeffnen, &help::FlatButton::clicked, this, &THistoryform::OeffnenClick);
    platform::bind(Schliessen, &help::FlatButton::clicked, this, &THistoryform::BeendenClick);
    for (help::FlatButton *button : {ALLE, NC, GEO})
        platform::bind(button, &help::FlatButton::clicked, this, &THistoryform::AuswahlClick);
    platform::bind(Purge, &help::FlatButton::clicked, this, &THistoryform::PurgeClick);
    platform::bind(Loeschen, &help::FlatButton::clicked, this, &THistoryform::LoeschenClick);
}

bool THistoryform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Historylist && event->type() == QEvent::Resize)
        platform::guarded([this] { FormResize(); });
    return QWidget::eventFilter(watched, event);
}

void THistoryform::FormResize()
{
    // The path column takes what the fixed columns leave: a grid 464 pixels wide gives it 264
    // pixels.
    Historylist->SetColWidth(ColPfad, Historylist->width() - kFixedColumns);
}

HistoryFilter THistoryform::Filter() const
{
    if (NC->isChecked())
        return HistoryFilter::NC;
    if (GEO->isChecked())
        return HistoryFilter::GEO;
    return HistoryFilter::Alle;
}

void THistoryform::LoadHistory()
{
    // Resetting m_history first means a failed load leaves no entries, so EntryOf finds none and
    // nothing is written back.
    m_history = HistoryFile();
    // Row 0 is the header and row 1 the empty last row; each entry is inserted above that row,
    // which pushes it down.
    Historylist->SetRowCount(2);
    Historylist->SetColWidth(ColDatum, 60);
    Historylist->SetColWidth(ColTyp, 30);
    Historylist->SetColWidth(ColDatei, 150);
    FormResize();
    Historylist->SetCells(ColDatum, 0, QStringLiteral("Datum"));
    Historylist->SetCells(ColTyp, 0, QStringLiteral("Typ"));
    Historylist->SetCells(ColDatei, 0, QStringLiteral("Datei"));
    Historylist->SetCells(ColPfad, 0, QStringLiteral("Pfad"));
    for (int column = 0; column < ColumnCount; ++column)
        Historylist->SetCells(column, 1, QString());
    Historylist->SetRowBrush(1, Historylist->palette().color(QPalette::Dark));
    Historylist->SetRow(1);
    ShowStatus(1);

    // A list that could not be read shows no entries, yet the file may have
    // some: there is nothing to write back over it.
    Purge->setEnabled(false);
    Loeschen->setEnabled(false);
    const QString historyDir = ReadHistoryDir();
    if (!m_history.Load(historyDir, Filter()))
        return;
    const QList<HistoryEntry> &entries = m_history.Entries();
    // Entries run newest first, so walking them backwards and inserting each at row 1 leaves the
    // newest on row 1.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry)
        AddHistoryRow(*entry);
    // More than three rows means at least two entries besides the header and the empty row. Both
    // buttons need ALLE, because HistoryFile keeps the file's lines only after an unfiltered load;
    // with a filter, a rewrite returns Stale.
    Purge->setEnabled(Historylist->RowCount() > 3 && ALLE->isChecked());
    Loeschen->setEnabled(ALLE->isChecked());
    Historylist->SetRow(1);
    ShowStatus(1);
}

void THistoryform::AddHistoryRow(const HistoryEntry &entry)
{
    Historylist->InsertRow(1);
    Historylist->SetCells(ColDatum, 1, entry.Datum);
    Historylist->SetCells(ColTyp, 1, entry.Typ);
    Historylist->SetCells(ColDatei, 1, entry.Datei);
    Historylist->SetCells(ColPfad, 1, entry.Pfad);
    Historylist->SetRowBrush(1, IsNcType(entry.Typ) ? kNcRow : kOtherRow);
}

const HistoryEntry *THistoryform::EntryOf(int row) const
{
    const QList<HistoryEntry> &entries = m_history.Entries();
    // Row 0 (the header) and row n + 1 (the empty last row) fall outside 1..n and give no entry.
    return row >= 1 && row <= entries.size() ? &entries[row - 1] : nullptr;
}

void THistoryform::ShowStatus(int row)
{
    const HistoryEntry *entry = EntryOf(row);
    StatusBar->showMessage(entry ? entry->FullPath() : QString());
}

void THistoryform::OpenDatei()
{
    // historyDir also names the geometry program's folder and is used as a plain prefix, as in
    // HistoryFilePath.
    const QString historyDir = ReadHistoryDir();
    const HistoryEntry *entry = EntryOf(Historylist->Row());
    if (!entry)
        return;
    const QString fullPath = entry->FullPath();
    if (fullPath.isEmpty())
        return;
    // A type that is neither NC nor exactly GEO does nothing, and the window stays open.
    if (IsNcType(entry->Typ)) {
        m_target.SetSendFile(fullPath);
        m_target.SetSendFolder(FolderOf(fullPath));
        close();
    } else if (IsGeoType(entry->Typ)) {
        m_launcher.ExeName = historyDir + QStringLiteral("Zindarr.exe");
        m_launcher.ExeParams.clear();
        m_launcher.ExeParams << GeometryArgument(fullPath) << QStringLiteral("/S");
        // A program that does not start leaves the window open.
        m_launcher.Execute();
        close();
    }
}

void THistoryform::OeffnenClick()
{
    OpenDatei();
}

void THistoryform::HistorylistDblClick()
{
    OpenDatei();
}

void THistoryform::HistorylistSelectCell(int row)
{
    ShowStatus(row);
}

void THistoryform::BeendenClick()
{
    close();
}

void THistoryform::AuswahlClick()
{
    // Switching the filter rereads the file, because the list holds only the lines that matched.
    LoadHistory();
}

void THistoryform::PurgeClick()
{
    const QString historyDir = ReadHistoryDir();
    // Written and Stale both reload: the first shows the purged file, the second the file as it
    // now is. After NotWritten the list stays as it was and the file is untouched.
    if (m_history.Purge(historyDir) != HistoryFile::Rewrite::NotWritten)
        LoadHistory();
}

void THistoryform::LoeschenClick()
{
    // The current row keeps its number and so shows the next older entry,
    // or the empty last row.
    const int row = Historylist->Row();
    if (EntryOf(row)) {
        // Row r shows Entries()[r - 1], so the list and the grid lose the same entry.
        m_history.Remove(row - 1);
        Historylist->RemoveRow(row);
        Historylist->SetRow(row);
        ShowStatus(row);
    }
    const QString historyDir = ReadHistoryDir();
    // A list that is not the file's any more shows the file again instead:
    // nothing was deleted.
    if (m_history.Save(historyDir) == HistoryFile::Rewrite::Stale)
        LoadHistory();
}

} // namespace norvane::history
