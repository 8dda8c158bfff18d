#include "senden.h"

#include "history/nchistory.h"
#include "platform/altkeys.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/windowkit.h"
#include "station/filelist.h"
#include "station/modempanel.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace norvane::station {

namespace {

// The editor program hands its buffer over in a file of this name; the
// window removes the one in its send directory when it closes.
const QString EditorFile = QStringLiteral("Editor.$$$");

QPushButton *transferButton(const QString &caption, int width)
{
    auto *button = new QPushButton(caption);
    button->setFixedSize(width, 41);
    // Enter in the file field or the list must not start or end a send.
    button->setAutoDefault(false);
    return button;
}

QToolButton *speedButton(const QIcon &icon)
{
    auto *button = new QToolButton;
    button->setIcon(icon);
    button->setFixedSize(28, 28);
    button->setAutoRaise(true);
    return button;
}

// The file the field names. A name clicked in the file list is a real name,
// used as it stands, "\", "?" and "*" included; what the operator types or
// the command line gives is a path as the family writes it.
QString fileOfField(const QString &text, const QString &listedPath)
{
    if (!listedPath.isEmpty() && text == listedPath)
        return text;
    return platform::fsPath(text).value_or(QString());
}

bool isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

TSForm::TSForm(const StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port,
               platform::TAppExec &launcher)
    : SP(port)
    , MainMenu1(new QMenuBar)
    , Historie1(MainMenu1->addAction(QStringLiteral("&Verlauf")))
    , Status1(MainMenu1->addAction(QStringLiteral("&Status")))
    , Starten(transferButton(QStringLiteral("Sta&rten"), 81))
    , Stoppen(transferButton(QStringLiteral("Sto&ppen"), 81))
    , Beenden(transferButton(QStringLiteral("&Beenden"), 79))
    , PanelDatei(new QWidget)
    , Sendelabel(new QLabel(QStringLiteral("Sendedatei")))
    , Sendedatei(new QLineEdit)
    , Bevel1(new QFrame)
    , Hoch(speedButton(QApplication::style()->standardIcon(QStyle::SP_FileDialogToParent)))
    , History1(speedButton(QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView)))
    , MFileExplorer(new FileExplorer)
    , Modempanel(new ModemPanel)
    , Status(new QStatusBar)
    , AutoStartTimer(new QTimer(this))
    , m_state(state)
    , m_mainWindow(mainWindow)
    , m_launcher(launcher)
    , m_channel(port)
    , m_loop(port, state.Settings, *this)
{
    SetUpDesign();
    platform::useWindowsAltKeys();
}

void TSForm::SetUpDesign()
{
    setWindowTitle(QStringLiteral("Senden"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setModal(true);
    resize(536, 457);
    setMinimumSize(500, 230);
    platform::useFormFont(this);
    platform::centerOnScreen(this);

    Historie1->setVisible(false);

    auto *panel1 = new QWidget;
    panel1->setFixedHeight(57);
    auto *buttons = new QHBoxLayout(panel1);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addWidget(Starten);
    buttons->addWidget(Stoppen);
    buttons->addStretch();
    buttons->addWidget(Beenden);
    Starten->setEnabled(false);
    Stoppen->setEnabled(false);

    // The field's width follows the window's (FormResize), so the strip
    // places its two children itself.
    auto *panel4 = new QWidget;
    panel4->setFixedHeight(32);
    Sendelabel->setParent(panel4);
    Sendelabel->setGeometry(8, 8, 68, 16);
    Sendedatei->setParent(panel4);
    QFont bold = Sendedatei->font();
    bold.setBold(true);
    bold.setPointSize(10);
    Sendedatei->setFont(bold);
    Sendedatei->move(80, 4);
    Sendedatei->resize(width() - 105, 24);

    Bevel1->setFrameShape(QFrame::StyledPanel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedHeight(32);
    auto *speedButtons = new QHBoxLayout(Bevel1);
    speedButtons->setContentsMargins(2, 2, 2, 2);
    speedButtons->setSpacing(0);
    speedButtons->addWidget(Hoch);
    speedButtons->addWidget(History1);
    speedButtons->addStretch();
    History1->setVisible(false);

    auto *fileLayout = new QVBoxLayout(PanelDatei);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    fileLayout->addWidget(panel4);
    fileLayout->addWidget(Bevel1);
    fileLayout->addWidget(MFileExplorer);

    Modempanel->Attach(SP);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(panel1);
    layout->addWidget(PanelDatei, 1);
    // Without the file panel (hand-over mode) the status bar stays at the
    // bottom.
    layout->addStretch();
    layout->addWidget(Modempanel);
    layout->addWidget(Status);

    AutoStartTimer->setInterval(100);
    AutoStartTimer->setSingleShot(true);
    m_counterPause.setInterval(250);
    m_counterPause.setSingleShot(true);
    connect(&m_counterPause, &QTimer::timeout, this, [this] {
        if (!m_pendingCounter.isEmpty())
            ShowStatus(std::exchange(m_pendingCounter, QString()));
    });

    platform::bind(Starten, &QPushButton::clicked, this, &TSForm::StartenClick);
    platform::bind(Stoppen, &QPushButton::clicked, this, &TSForm::StoppenClick);
    platform::bind(Beenden, &QPushButton::clicked, this, &TSForm::BeendenClick);
    platform::bind(Sendedatei, &QLineEdit::textChanged, this, &TSForm::SendedateiChange);
    // What the operator types is a path as the family writes it, even where
    // it reads like the name taken from the list.
    connect(Sendedatei, &QLineEdit::textEdited, this, [this] { m_listedPath.clear(); });
    platform::bind(Hoch, &QToolButton::clicked, this, &TSForm::HochClick);
    platform::bind(History1, &QToolButton::clicked, this, &TSForm::Historie1Click);
    platform::bind(Historie1, &QAction::triggered, this, &TSForm::Historie1Click);
    platform::bind(MFileExplorer, &FileExplorer::Click, this, &TSForm::MFileExplorerClick);
    platform::bind(MFileExplorer, &FileExplorer::Change, this, &TSForm::MFileExplorerChange);
    platform::bind(Status1, &QAction::triggered, this, &TSForm::Status1Click);
    platform::bind(AutoStartTimer, &QTimer::timeout, this, &TSForm::AutoStartTimerTimer);
    platform::bind(&m_loop, &SendLoop::SendEnded, this, &TSForm::SendEnded);
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

void TSForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (platform::isNewShowing(event))
        platform::guarded([this] { FormShow(); });
}

void TSForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TSForm::FormShow()
{
    m_closePending = false;
    Modempanel->InitLeds();
    // With the send switch the caller names the file; the machine's own
    // folder does not count.
    m_sendDir = m_state.Suite.DirOutbox;
    if (!m_state.Cmd.CmdS && !m_state.Settings.mAUSGANG.isEmpty())
        m_sendDir = m_state.Settings.mAUSGANG;
    Status->showMessage(m_sendDir);
    if (!m_state.Cmd.CmdD.isEmpty()) {
        m_listedPath.clear();
        Sendedatei->setText(m_state.Cmd.CmdD);
    }
    if (m_state.Cmd.CmdD.contains(EditorFile, Qt::CaseSensitive)) {
        Status1->setEnabled(false);
        PanelDatei->setVisible(false);
        setMinimumHeight(123);
        setMaximumHeight(123);
        setMinimumWidth(490);
    } else {
        DateiListe_Fuellen();
        Status1->setEnabled(true);
    }
    m_loop.ForgetStartCharacter();
    if (OpenTransferPort(SP, m_state.PortType, SendLine(m_state.Settings)) == PortOpening::Opened) {
        Status->showMessage(QStringLiteral("Warte ..."));
        if (m_state.PortType == 1)
            m_channel.Select(m_state.Settings.mNUMMER);
        Modempanel->UpdateModemLeds();
    }
    if (m_state.Settings.TxAUTO && Starten->isEnabled())
        AutoStartTimer->start();
    Status->showMessage(m_sendDir);
}

void TSForm::DateiListe_Fuellen()
{
    const std::optional<QString> folder = platform::fsPath(m_sendDir);
    if (!folder || !QFileInfo(*folder).isDir()) {
        platform::showMessage(QStringLiteral("Fehler im Maschinenprofil:\n\rVerzeichnis [") + m_sendDir
                              + QStringLiteral("] existiert nicht!"));
        m_sendDir = m_state.Suite.DirOutbox;
    }
    MFileExplorer->SetDirectory(m_sendDir);
    MFileExplorer->EnableListing();
    SetColumnWidths();
    MFileExplorer->setFocus();
}

void TSForm::MFileExplorerChange()
{
    Status->showMessage(MFileExplorer->Directory());
    SetColumnWidths();
}

void TSForm::SetColumnWidths()
{
    // The date column keeps the width the list gives it; a width of 0 hides
    // the attributes.
    MFileExplorer->setColumnWidth(FileExplorer::NameColumn, 290);
    MFileExplorer->setColumnWidth(FileExplorer::SizeColumn, 50);
    MFileExplorer->setColumnWidth(FileExplorer::TypeColumn, 70);
    MFileExplorer->setColumnWidth(FileExplorer::AttributeColumn, 0);
}

void TSForm::SendedateiChange()
{
    Starten->setEnabled(!m_loop.Running() && isFile(SendFile()));
}

QString TSForm::SendFile() const
{
    return fileOfField(Sendedatei->text(), m_listedPath);
}

void TSForm::MFileExplorerClick()
{
    const QString path = MFileExplorer->ClickedPath();
    if (isFile(path)) {
        // Before the text: its change handler asks for the file.
        m_listedPath = path;
        Sendedatei->setText(path);
    }
    Status->showMessage(MFileExplorer->Directory());
}

void TSForm::HochClick()
{
    MFileExplorer->GoUp();
    Status->showMessage(MFileExplorer->Directory());
}

void TSForm::FormResize()
{
    Sendedatei->resize(width() - 105, Sendedatei->height());
}

void TSForm::BeendenClick()
{
    Sendedatei->clear();
    close();
}

void TSForm::StartenClick()
{
    m_loop.StartenClick(SendFile());
}

void TSForm::StoppenClick()
{
    // The desktop's setting may change while the program runs.
    m_loop.SetDoubleClickInterval(QApplication::doubleClickInterval());
    m_loop.StoppenClick();
}

void TSForm::AutoStartTimerTimer()
{
    AutoStartTimer->stop();
    StartenClick();
}

void TSForm::Historie1Click()
{
    // The window shows itself and frees itself when it closes.
    new history::THistoryform(this, *this, m_launcher);
}

void TSForm::Status1Click()
{
    Modempanel->setVisible(Modempanel->isHidden());
}

void TSForm::ShowSending(bool sending)
{
    Starten->setEnabled(!sending);
    Stoppen->setEnabled(sending);
    Beenden->setEnabled(!sending);
    MFileExplorer->setEnabled(!sending);
    Historie1->setEnabled(!sending);
}

void TSForm::ShowStatus(const QString &text)
{
    if (text.startsWith(SendLoop::RunningText)) {
        if (m_counterPause.isActive()) {
            m_pendingCounter = text;
            return;
        }
        m_counterPause.start();
    } else {
        m_counterPause.stop();
    }
    m_pendingCounter.clear();
    Status->showMessage(text);
}

void TSForm::ShowWriting()
{
    Modempanel->TxStarted();
}

void TSForm::SetSendFile(const QString &path)
{
    m_listedPath.clear();
    Sendedatei->setText(path);
}

void TSForm::SetSendFolder(const QString &folder)
{
    MFileExplorer->SetDirectory(folder);
}

void TSForm::reject()
{
    // The send runs on in the event loop; closing now would close its port
    // under it. The window closes once the send has ended.
    if (m_loop.Running()) {
        m_closePending = true;
        return;
    }
    QDialog::reject();
}

void TSForm::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button: "Beenden" and the close box are the
    // ways out, as in the receive window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSForm::SendEnded()
{
    if (std::exchange(m_closePending, false))
        close();
}

void TSForm::FormClose()
{
    // A tick still due would start a send with the port closed.
    AutoStartTimer->stop();
    // Only the copy in the send directory is the window's to remove, not a
    // handed-over file elsewhere; a failure goes unreported.
    if (const std::optional<QString> editorFile = platform::fsPath(m_sendDir + EditorFile)) {
        if (QFileInfo(*editorFile).isFile())
            QFile::remove(*editorFile);
    }
    // The main window goes too in automatic mode, also when closing the
    // port failed.
    platform::guarded([this] { SP.SetActive(false); });
    if (m_state.Cmd.CmdS)
        m_mainWindow->close();
}

} // namespace norvane::station
