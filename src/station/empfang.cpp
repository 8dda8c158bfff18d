/*
 * Builds and runs the receive window: the constructor creates the buttons, menu, editor, lamp
 * panel and save dialog, SetUpDesign lays them out and connects them, and the port's data and
 * error signals are passed to m_reception. A showing started by the program runs FormShow, which
 * resets the lamps, lets the reception prepare, opens the port and may start receiving at once.
 * Any close reaches done(), which lets FormClose ask about unsaved data and switch the port off
 * before the dialog ends. The reception drives the window back through the ReceptionView overrides
 * at the end: buttons, status text, buffer and debug mark.
 */
#include "empfang.h"

#include "platform/altkeys.h"
#include "platform/dialogs.h"
#include "platform/windowkit.h"
#include "platform/windowsnamefilter.h"
#include "station/modempanel.h"
#include "station/pictures.h"
#include "station/rxeditor.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace norvane::station {

namespace {

// The buttons are made without a parent; adding them to the button bar's layout gives them one.
// Every button is 41 pixels high with a 24-pixel icon; only the width differs (81, or 74 for
// "Beenden").
QPushButton *bitButton(const QString &caption, const QIcon &icon, int width)
{
    auto *button = new QPushButton(icon, caption);
    button->setFixedSize(width, 41);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QIcon standardIcon(QStyle::StandardPixmap picture)
{
    return QApplication::style()->standardIcon(picture);
}

} // namespace

// Members are built in their declared order, so m_reception, built last, gets a window whose
// widgets and actions already exist.
TEForm::TEForm(StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port)
    : EP(port)
    , Starten(bitButton(QStringLiteral("Sta&rten"), pictures::receive(), 81))
    , Stoppen(bitButton(QStringLiteral("Sto&ppen"), standardIcon(QStyle::SP_MediaStop), 81))
    , Speichern(bitButton(QStringLiteral("&Speichern"), standardIcon(QStyle::SP_DialogSaveButton), 81))
    , Ostrimel(bitButton(QStringLiteral("&Ostrimel"), standardIcon(QStyle::SP_ArrowForward), 81))
    , Beenden(bitButton(QStringLiteral("&Beenden"), pictures::quit(), 74))
    , Empfangsbuffer(new RxEditor)
    , Modempanel(new ModemPanel)
    , Status(new QStatusBar)
    , Hauptmenue(new QMenuBar)
    , Speichernunter1(new QAction(QStringLiteral("&Speichern ..."), this))
    , Beenden1(new QAction(QStringLiteral("&Beenden"), this))
    , Rckgngig1(new QAction(QStringLiteral("&Rückgängig"), this))
    , Ausschneiden1(new QAction(QStringLiteral("&Ausschneiden"), this))
    , Kopieren1(new QAction(QStringLiteral("&Kopieren"), this))
    , Einfgen1(new QAction(QStringLiteral("&Einfügen"), this))
    , Allesmarkieren1(new QAction(QStringLiteral("Alles markieren"), this))
    , Debugmodus(new QAction(QStringLiteral("Debugmodus"), this))
    , Status1(new QAction(QStringLiteral("&Status"), this))
    , SaveDialog(new QFileDialog(this))
    , m_state(state)
    , m_mainWindow(mainWindow)
    , m_channel(port)
    , m_reception(state.Settings, *this)
{
    // SetUpDesign uses every widget member, so it can only run after the initialiser list.
    SetUpDesign();
    platform::useWindowsAltKeys();
}

void TEForm::SetUpDesign()
{
    setModal(true);
    setWindowTitle(QStringLiteral("Empfang"));
    // CustomizeWindowHint shows only the listed title-bar buttons, so the window has no minimise
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(536, 457);
    setMinimumSize(490, 230);
    platform::useFormFont(this);
    // Centring measures the window's current size, so it must follow resize(); before it the
    // window would be centred at its default size.
    platform::centerOnScreen(this);

    QMenu *datei = Hauptmenue->addMenu(QStringLiteral("&Datei"));
    datei->addAction(Speichernunter1);
    datei->addSeparator();
    datei->addAction(Beenden1);
    QMenu *bearbeiten = Hauptmenue->addMenu(QStringLiteral("&Bearbeiten"));
    bearbeiten->addAction(Rckgngig1);
    bearbeiten->addSeparator();
    bearbeiten->addAction(Ausschneiden1);
    bearbeiten->addAction(Kopieren1);
    bearbeiten->addAction(Einfgen1);
    bearbeiten->addSeparator();
    bearbeiten->addAction(Allesmarkieren1);
    bearbeiten->addSeparator();
    bearbeiten->addAction(Debugmodus);
    Hauptmenue->addAction(Status1);
    Rckgngig1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    Ausschneiden1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    Kopieren1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Einfgen1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    Allesmarkieren1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    // "Speichern ..." stays off until the buffer first changes; EmpfangsbufferChange switches it
    // on.
    Speichernunter1->setEnabled(false);
    Debugmodus->setCheckable(true);

    auto *buttonBar = new QWidget;
    buttonBar->setFixedHeight(57);
    auto *buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->setSpacing(7);
    buttons->addWidget(Starten);
    buttons->addWidget(Stoppen);
    buttons->addWidget(Speichern);
    buttons->addWidget(Ostrimel);
    buttons->addStretch();
    buttons->addWidget(Beenden);
    // Only "Starten" and "Beenden" are usable before anything has been received.
    Stoppen->setEnabled(false);
    Speichern->setEnabled(false);
    Ostrimel->setEnabled(false);

    Modempanel->Attach(EP);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menu bar sits above the layout's widgets, and the buffer's stretch of 1 takes all extra
    // height when the window grows.
    layout->setMenuBar(Hauptmenue);
    layout->addWidget(buttonBar);
    layout->addWidget(Empfangsbuffer, 1);
    layout->addWidget(Modempanel);
    layout->addWidget(Status);

    // The dialog asks before it replaces a file, and that is meant to stay:
    // a slip in the name must not overwrite another part program unasked.
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    // The filter is owned by the dialog, so the pointer need not be kept.
    new platform::WindowsNameFilter(*SaveDialog);

    platform::bind(Starten, &QPushButton::clicked, this, &TEForm::StartenClick);
    platform::bind(Stoppen, &QPushButton::clicked, this, &TEForm::StoppenClick);
    platform::bind(Speichern, &QPushButton::clicked, this, &TEForm::SpeichernClick);
    platform::bind(Ostrimel, &QPushButton::clicked, this, &TEForm::OstrimelClick);
    platform::bind(Speichernunter1, &QAction::triggered, this, &TEForm::SpeichernClick);
    platform::bind(Status1, &QAction::triggered, this, &TEForm::Status1Click);
    platform::bind(Empfangsbuffer, &RxEditor::changed, this, &TEForm::EmpfangsbufferChange);
    platform::bind(Beenden, &QPushButton::clicked, this, &TEForm::BeendenClick);
    platform::bind(Beenden1, &QAction::triggered, this, &TEForm::Beenden1Click);
    platform::bind(Rckgngig1, &QAction::triggered, this, &TEForm::Rckgngig1Click);
    platform::bind(Ausschneiden1, &QAction::triggered, this, &TEForm::CutClick);
    platform::bind(Kopieren1, &QAction::triggered, this, &TEForm::CopyClick);
    platform::bind(Einfgen1, &QAction::triggered, this, &TEForm::PasteClick);
    platform::bind(Allesmarkieren1, &QAction::triggered, this, &TEForm::SelectAllClick);
    // Port events go straight to the reception; the window itself does nothing with the data.
    connect(&EP, &platform::TSerialPortNG::RxClusterEvent, this,
            [this] { platform::guarded([this] { m_reception.EPRxClusterEvent(EP); }); });
    connect(&EP, &platform::TSerialPortNG::ProcessError, this,
            [this](quint32 place, quint32 code, const QString &message) {
                platform::guarded([&] { m_reception.EPProcessError(place, code, message); });
            });
}

void TEForm::hideEvent(QHideEvent *event)
{
    // Pop-ups are closed before the window hides, while it can still tell which menus belong to
    // it.
    platform::closePopupsOf(this);
    QDialog::hideEvent(event);
}

void TEForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window restored from being minimised gets no FormShow, so its port and buffer stay as they
    // were.
    if (platform::isNewShowing(event))
        platform::guarded([this] { FormShow(); });
}

void TEForm::FormShow()
{
    Modempanel->InitLeds();
    m_reception.Show();
    // Automatic start needs both an opened port and the RxAUTO setting; a port that did not open
    // leaves the operator to press "Starten".
    if (OpenPort() == PortOpening::Opened && m_state.Settings.RxAUTO)
        StartenClick();
}

PortOpening TEForm::OpenPort()
{
    const PortOpening opening = OpenTransferPort(EP, m_state.PortType, ReceiveLine(m_state.Settings));
    switch (opening) {
    case PortOpening::Opened:
        Status->showMessage(QStringLiteral("Com-Port geöffnet"));
        // With PortType 1 the channel mNUMMER is selected right after opening; with other types no
        // channel is chosen.
        if (m_state.PortType == 1)
            m_channel.Select(m_state.Settings.mNUMMER);
        Modempanel->UpdateModemLeds();
        break;
    case PortOpening::NotOpened:
        Status->showMessage(QStringLiteral("Keine Verbindung möglich!"));
        break;
    // With NoPort the status bar keeps whatever text it showed.
    case PortOpening::NoPort:
        break;
    }
    return opening;
}

bool TEForm::FormClose()
{
    if (!m_reception.RxSaved()) {
        if (!platform::askWarning(CloseQuestion))
            return false;
        // Once the operator agrees, the data counts as saved, so a later close does not ask again.
        m_reception.MarkSaved();
    }
    // The port is switched off on every close the operator allows, whether the data was saved or
    // not.
    platform::guarded([this] { EP.SetActive(false); });
    return true;
}

void TEForm::done(int result)
{
    bool closing = false;
    // closing is set only by FormClose's own answer; if that never returns, it stays false and the
    // window stays open.
    platform::guarded([&] { closing = FormClose(); });
    if (!closing)
        return;
    QDialog::done(result);
    // The main window goes too in automatic mode, also when closing the
    // port failed.
    if (m_state.Cmd.CmdE)
        m_mainWindow->close();
}

void TEForm::keyPressEvent(QKeyEvent *event)
{
    // The window has no cancel button: Escape does not close it.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return;
    QDialog::keyPressEvent(event);
}

void TEForm::StartenClick()
{
    // A port that went away, or did not open, is opened again first: after
    // a replug the reception works, and it never waits on a closed port.
    const bool opensAPort = m_state.PortType == 0 || m_state.PortType == 1;
    // Only PortType 0 and 1 open a port here; with any other type the reception starts at once.
    if (opensAPort && !EP.Active() && OpenPort() != PortOpening::Opened)
        return;
    m_reception.StartenClick();
}

void TEForm::StoppenClick()
{
    m_reception.StoppenClick();
}

void TEForm::SpeichernClick()
{
    const QString suffix = m_state.Settings.mESUFFIX;
    const QStringList filters = SaveNameFilters(suffix);
    SaveDialog->setDirectory(SaveStartDirectory(m_state.Suite, m_state.Settings));
    SaveDialog->setNameFilters(filters);
    // filters.value() gives an empty filter when m_lastFilter is past the end of a shorter list.
    SaveDialog->selectNameFilter(filters.value(m_lastFilter));
    // The suffix is appended when the chosen name has none.
    SaveDialog->setDefaultSuffix(suffix);
    // The dialog offers the file of the previous save again.
    if (!m_lastSaved.isEmpty())
        SaveDialog->selectFile(m_lastSaved);
    if (SaveDialog->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = SaveDialog->selectedFiles();
    if (chosen.isEmpty())
        return;
    m_lastSaved = chosen.first();
    // A filter not in the list gives -1 from indexOf, which max turns into 0; choosing the second
    // of two filters stores 1, which the next save selects again.
    m_lastFilter = std::max(0, int(filters.indexOf(SaveDialog->selectedNameFilter())));
    SaveReceivedText(m_lastSaved, Empfangsbuffer->Text());
    // The reception is told only after the text has been written.
    m_reception.MarkSaved();
}

void TEForm::OstrimelClick()
{
    SaveReceivedText(HandOverFilePath(), Empfangsbuffer->Text());
    // close() still goes through done() and FormClose(), so the close question applies unless the
    // reception counts the data as saved.
    close();
}

void TEForm::EmpfangsbufferChange()
{
    // Any edit of the buffer, including received lines, makes all three ways of saving usable.
    Speichern->setEnabled(true);
    Speichernunter1->setEnabled(true);
    Ostrimel->setEnabled(true);
    m_reception.BufferEdited();
}

void TEForm::BeendenClick()
{
    close();
}

void TEForm::Beenden1Click()
{
    close();
}

void TEForm::Rckgngig1Click()
{
    Empfangsbuffer->undo();
}

void TEForm::CutClick()
{
    Empfangsbuffer->cut();
}

void TEForm::CopyClick()
{
    Empfangsbuffer->copy();
}

void TEForm::PasteClick()
{
    Empfangsbuffer->paste();
}

void TEForm::SelectAllClick()
{
    Empfangsbuffer->selectAll();
}

void TEForm::Status1Click()
{
    // Each call flips the lamp panel between shown and hidden.
    Modempanel->setHidden(!Modempanel->isHidden());
}

// The reception enables and disables the buttons through this by name; an RxButton value it does
// not handle changes nothing.
void TEForm::SetButtonEnabled(RxButton button, bool enabled)
{
    switch (button) {
    case RxButton::Starten:
        Starten->setEnabled(enabled);
        break;
    case RxButton::Stoppen:
        Stoppen->setEnabled(enabled);
        break;
    case RxButton::Speichern:
        Speichern->setEnabled(enabled);
        break;
    case RxButton::Ostrimel:
        Ostrimel->setEnabled(enabled);
        break;
    case RxButton::Beenden:
        Beenden->setEnabled(enabled);
        break;
    }
}

void TEForm::ShowStatus(const QString &text)
{
    Status->showMessage(text);
}

void TEForm::AppendLines(const QByteArray &text)
{
    Empfangsbuffer->AppendLines(text);
}

void TEForm::ClearBuffer()
{
    Empfangsbuffer->ClearAll();
}

bool TEForm::BufferHoldsLines() const
{
    // The window tells the reception whether there is anything to lose, which it asks the editor
    // for.
    return !Empfangsbuffer->IsEmpty();
}

bool TEForm::DebugMode() const
{
    // The reception reads the menu's check mark each time it asks, so a change takes effect at
    // once.
    return Debugmodus->isChecked();
}

} // namespace norvane::station
