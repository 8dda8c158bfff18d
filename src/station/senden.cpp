#include "senden.h"

#include "platform/dialogs.h"

#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace norvane::station {

TSForm::TSForm(const StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port)
    : SP(port)
    , Status(new QStatusBar)
    , m_state(state)
    , m_mainWindow(mainWindow)
    , m_channel(port)
{
    setModal(true);
    resize(500, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto *quit = new QPushButton(QStringLiteral("&Beenden"));
    layout->addWidget(quit, 0, Qt::AlignRight);
    layout->addWidget(Status);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::finished, this, [this] { FormClose(); });
}

void TSForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TSForm::FormShow()
{
    Status->clearMessage();
    if (OpenTransferPort(SP, m_state.PortType, SendLine(m_state.Settings)) != PortOpening::Opened)
        return;
    Status->showMessage(QStringLiteral("Warte ..."));
    if (m_state.PortType == 1)
        m_channel.Select(m_state.Settings.mNUMMER);
}

void TSForm::FormClose()
{
    // The main window goes too in automatic mode, also when closing the
    // port failed.
    platform::guarded([this] { SP.SetActive(false); });
    if (m_state.Cmd.CmdS)
        m_mainWindow->close();
}

} // namespace norvane::station
