/*
 * Main window of the transfer station. The constructor builds the layout and wires buttons and
 * menu items, then reads the command line, the suite paths and the port type, fills the machine
 * list and loads a start machine. Choosing a machine loads its profile through
 * station::LoadMachine with this window as the MachineView, which sets the name label and the
 * Empfang and Senden buttons. The transfer buttons do nothing until SetTransferWindows has
 * supplied the dialogs. On the first showing, an S or E command option minimizes the window and
 * starts that transfer from the event loop.
 */
#include "main.h"

#include "help/nchelp.h"
#include "help/ncinfo.h"
#include "platform/altkeys.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/windowkit.h"
#include "station/empfang.h"
#include "station/machinelist.h"
#include "station/pictures.h"
#include "station/senden.h"
#include "station/startupstate.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace norvane::station {

namespace {

// Machines are listed in the order the system's text comparison gives.
class MachineItem : public QListWidgetItem
{
public:
    using QListWidgetItem::QListWidgetItem;

    bool operator<(const QListWidgetItem &other) const override
    {
        // Because sorting is switched on for the list, each added item is placed by this
        // comparison in system locale order.
        return QString::localeAwareCompare(text(), other.text()) < 0;
    }
};

QPushButton *bitButton(const QString &caption, const QIcon &icon)
{
    auto *button = new QPushButton(icon, caption);
    button->setFixedSize(121, 41);
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

TUebertragung::TUebertragung(StationState &state, const QStringList &arguments, QWidget *parent)
    : QMainWindow(parent)
    , Empfang(bitButton(QStringLiteral("&Empfang"), pictures::receive()))
    , Senden(bitButton(QStringLiteral("&Senden"), pictures::send()))
    , BitBtn1(bitButton(QStringLiteral("&Beenden"), pictures::quit()))
    , MName(new QLabel(QStringLiteral("Keine")))
    , Maschinenliste(new QListWidget)
    , StatusBar1(new QStatusBar)
    , MainMenu1(new QMenuBar)
    , Beenden(MainMenu1->addAction(QStringLiteral("&Beenden")))
    , Einstellung(MainMenu1->addAction(QStringLiteral("&Palomir")))
    , Info1(MainMenu1->addAction(QStringLiteral("&Info")))
    , Hilfe1(MainMenu1->addAction(QStringLiteral("&Hilfe")))
    , m_state(state)
{
    SetUpDesign();
    platform::useWindowsAltKeys();
    // SetUpDesign must run first: FormCreate fills Maschinenliste with m_machineIcon and may set
    // MName and the buttons, all of which SetUpDesign prepares.
    platform::guarded([&] { FormCreate(arguments); });
}

void TUebertragung::SetUpDesign()
{
    setWindowTitle(QStringLiteral("Norvane"));
    resize(647, 402);
    setMinimumSize(520, 300);
    platform::centerOnScreen(this);

    auto *topBar = new QWidget;
    topBar->setFixedHeight(57);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(8, 8, 8, 8);
    topLayout->addWidget(Empfang);
    topLayout->addWidget(Senden);
    topLayout->addWidget(BitBtn1);
    topLayout->addStretch();
    auto *banner = new QLabel;
    banner->setPixmap(pictures::banner());
    banner->setFixedSize(115, 23);
    topLayout->addWidget(banner);
    // Both stay disabled until a load reads every key and EnableTransfers(true) is called.
    Empfang->setEnabled(false);
    Senden->setEnabled(false);

    auto *machineBar = new QWidget;
    machineBar->setFixedHeight(24);
    auto *machineLayout = new QHBoxLayout(machineBar);
    machineLayout->setContentsMargins(8, 0, 8, 0);
    machineLayout->addWidget(new QLabel(QStringLiteral("Aktuelle Maschine")));
    QFont bold = MName->font();
    bold.setBold(true);
    MName->setFont(bold);
    machineLayout->addWidget(MName);
    machineLayout->addStretch();

    m_machineIcon = pictures::machine();
    Maschinenliste->setViewMode(QListView::IconMode);
    Maschinenliste->setSelectionMode(QAbstractItemView::SingleSelection);
    Maschinenliste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Maschinenliste->setMovement(QListView::Static);
    Maschinenliste->setResizeMode(QListView::Adjust);
    Maschinenliste->setIconSize(QSize(30, 30));
    Maschinenliste->setSpacing(6);
    Maschinenliste->setSortingEnabled(true);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topBar);
    layout->addWidget(machineBar);
    layout->addWidget(Maschinenliste);
    setCentralWidget(central);
    setStatusBar(StatusBar1);
    setMenuBar(MainMenu1);

    // The lambda wraps the load in platform::guarded because LoadMachine can throw on a bad code
    // or a failed read.
    connect(Maschinenliste, &QListWidget::itemSelectionChanged, this, [this] {
        platform::guarded([this] { MaschinenlisteSelectItem(); });
    });
    platform::bind(Empfang, &QPushButton::clicked, this, &TUebertragung::EmpfangClick);
    platform::bind(Senden, &QPushButton::clicked, this, &TUebertragung::SendenClick);
    platform::bind(BitBtn1, &QPushButton::clicked, this, &TUebertragung::BeendenClick);
    platform::bind(Beenden, &QAction::triggered, this, &TUebertragung::BeendenClick);
    platform::bind(Einstellung, &QAction::triggered, this, &TUebertragung::EinstellungClick);
    platform::bind(Info1, &QAction::triggered, this, &TUebertragung::Info1Click);
    platform::bind(Hilfe1, &QAction::triggered, this, &TUebertragung::Hilfe1Click);
}

void TUebertragung::SetTransferWindows(TEForm *eForm, TSForm *sForm)
{
    m_eForm = eForm;
    m_sForm = sForm;
}

void TUebertragung::FormCreate(const QStringList &arguments)
{
    m_state.Cmd = ParseCommandLine(arguments);
    // The send file is made absolute against the directory current at startup.
    m_state.Cmd.CmdD = AbsoluteSendFile(m_state.Cmd.CmdD, QDir::currentPath());
    m_state.Suite = ReadSuitePaths();
    FillMachineList();
    m_state.PortType = ReadPortType();
    // The name is used as given: relative to the current directory, not to
    // the machine directory.
    const QString startMachine = StartMachineName(m_state.Cmd);
    // A start machine whose profile does not open is reported only when CmdM is empty.
    if (!startMachine.isEmpty() && !LoadMachine(startMachine) && m_state.Cmd.CmdM.isEmpty())
        ReportUnopenedStartMachine(startMachine, m_profile.ProfileFileName());
}

void TUebertragung::FillMachineList()
{
    for (const QString &name : FindMachineEntries(m_state.Suite.DirMachine))
        AddMachineItem(name);
}

void TUebertragung::AddMachineItem(const QString &name)
{
    // The caption is the upper-cased name up to ".MFI": "masch1.mfi" becomes "MASCH1", which
    // MaschinenlisteSelectItem later turns back into a path.
    Maschinenliste->addItem(new MachineItem(m_machineIcon, MachineCaption(name)));
}

bool TUebertragung::LoadMachine(const QString &Name)
{
    return station::LoadMachine(Name, m_profile, m_state.Settings, *this);
}

void TUebertragung::ShowMachineName(const QString &name)
{
    MName->setText(name);
}

void TUebertragung::EnableTransfers(bool enabled)
{
    // Empfang is switched before Senden, the order the MachineView interface states.
    Empfang->setEnabled(enabled);
    Senden->setEnabled(enabled);
}

void TUebertragung::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Restoring the window from the task bar shows it again; the automatic
    // transfer happens on the first showing only.
    if (std::exchange(m_shownBefore, true))
        return;
    platform::guarded([this] { FormShow(); });
}

void TUebertragung::FormShow()
{
    if (!m_state.Cmd.CmdS && !m_state.Cmd.CmdE)
        return;
    // The deferred call below runs only after the showing is complete, so the transfer dialog's
    // modal loop does not start inside showEvent.
    setWindowState(windowState() | Qt::WindowMinimized);
    // The transfer window runs its own modal loop; start it once the main
    // window's showing is complete.
    const bool send = m_state.Cmd.CmdS;
    // When both options are set, sending wins because send is tested first.
    QTimer::singleShot(0, this, [this, send] {
        platform::guarded([this, send] { send ? SendenClick() : EmpfangClick(); });
    });
}

void TUebertragung::MaschinenlisteSelectItem()
{
    const QList<QListWidgetItem *> selected = Maschinenliste->selectedItems();
    if (selected.isEmpty())
        return;
    // The path is DirMachine + caption; the loader appends ".mfi", so "MASCH1" opens DirMachine +
    // "MASCH1.mfi".
    LoadMachine(m_state.Suite.DirMachine + selected.first()->text());
}

void TUebertragung::EmpfangClick()
{
    // Null until SetTransferWindows has run; the click is then ignored.
    if (!m_eForm)
        return;
    // The title takes the label text, which is still "Keine" when a command-line transfer starts
    // without a loaded machine.
    m_eForm->setWindowTitle(QStringLiteral("Empfang von ") + MName->text());
    m_eForm->exec();
}

void TUebertragung::SendenClick()
{
    if (!m_sForm)
        return;
    m_sForm->setWindowTitle(QStringLiteral("Senden an ") + MName->text());
    m_sForm->exec();
}

void TUebertragung::EinstellungClick()
{
    AppExec.ExeName = m_state.Suite.DirMain + QStringLiteral("palomir.exe");
    // AppExec is a member reused by every click, so old parameters are cleared before "M" is
    // added.
    AppExec.ExeParams.clear();
    AppExec.ExeParams << QStringLiteral("M");
    AppExec.Execute();
}

void TUebertragung::Info1Click()
{
    // The window is its parent, so Qt deletes the info window at the latest together with it.
    auto *info = new help::TFInfo(this);
    info->Open(platform::applicationTitle(), QStringLiteral("2.1"));
}

void TUebertragung::Hilfe1Click()
{
    help::TFHelp helpWindow(this);
    // help::FHelp points at this stack object only while exec runs and is reset afterwards, so it
    // never outlives helpWindow on a normal return.
    help::FHelp = &helpWindow;
    helpWindow.SetTopic(QStringLiteral("norvane"));
    helpWindow.exec();
    help::FHelp = nullptr;
}

void TUebertragung::BeendenClick()
{
    // The Beenden button and the Beenden menu item both end here.
    close();
}

} // namespace norvane::station
