#include "empfang.h"

#include "platform/dialogs.h"

#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace norvane::station {

TEForm::TEForm(const StationState &state, QWidget *mainWindow, platform::TSerialPortNG &port)
    : EP(port)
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

void TEForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TEForm::FormShow()
{
    switch (OpenTransferPort(EP, m_state.PortType, ReceiveLine(m_state.Settings))) {
    case PortOpening::Opened:
        Status->showMessage(QStringLiteral("Com-Port geöffnet"));
        if (m_state.PortType == 1)
            m_channel.Select(m_state.Settings.mNUMMER);
        break;
    case PortOpening::NotOpened:
        Status->showMessage(QStringLiteral("Keine Verbindung möglich!"));
        break;
    case PortOpening::NoPort:
        break;
    }
}

void TEForm::FormClose()
{
    // The main window goes too in automatic mode, also when closing the
    // port failed.
    platform::guarded([this] { EP.SetActive(false); });
    if (m_state.Cmd.CmdE)
        m_mainWindow->close();
}

} // namespace norvane::station
