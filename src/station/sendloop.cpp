#include "sendloop.h"

#include "platform/dialogs.h"

#include <cmath>

namespace norvane::station {

namespace {

using platform::TSerialPortNG;

const QString ReadyText = QStringLiteral("Übertragung bereit");
const QString EndedText = QStringLiteral("Übertragung beendet");
const QString CannotOpenText = QStringLiteral("Datei konnte nicht geöffnet werden");

// Beyond its characters' time on the line, a write gets this much before
// it counts as stuck.
constexpr int WriteGraceMs = 250;

QByteArray repeated(quint8 character, quint8 count)
{
    if (character == 0 || count == 0)
        return {};
    return QByteArray(count, char(character));
}

// The milliseconds a write of count characters needs on the port's line.
double lineMs(const TSerialPortNG &port, qsizetype count)
{
    static constexpr double StopBits[] = {1.0, 1.5, 2.0};
    const double stop = port.StopBits() < 3 ? StopBits[port.StopBits()] : 2.0;
    const double bits = 1.0 + port.DataBits() + (port.ParityType() != 0 ? 1.0 : 0.0) + stop;
    const double baud = port.BaudRate() > 0 ? double(port.BaudRate()) : 1.0;
    return double(count) * bits * 1000.0 / baud;
}

} // namespace

SendLoop::SendLoop(TSerialPortNG &port, const TransferSettings &settings, SendView &view, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_settings(settings)
    , m_view(view)
{
    m_writeDeadline.setSingleShot(true);
    connect(&m_writeDeadline, &QTimer::timeout, this, [this] {
        // The port clears its flag on its own thread, so this reading is
        // current even when the finished event still waits in the queue.
        if (m_running && m_port.SendInProgress())
            breakOff(QStringLiteral("Die Schnittstelle hat eine Zeile nicht in der erwarteten Zeit gesendet."));
    });
    connect(&m_port, &TSerialPortNG::SendFinished, this, [this] {
        m_writeDeadline.stop();
        if (m_running)
            scheduleStep();
    });
    platform::bind(&m_port, &TSerialPortNG::RxClusterEvent, this, &SendLoop::SPRxClusterEvent);
    connect(&m_port, &TSerialPortNG::ProcessError, this, &SendLoop::SPProcessError);
}

void SendLoop::StartenClick(const QString &fileName)
{
    if (m_running)
        return;
    m_txStopReq = false;
    m_view.ShowSending(true);
    SendeStart(fileName);
}

void SendLoop::StoppenClick()
{
    m_txStartSeen = false;
    m_txStopReq = true;
    m_view.ShowSending(false);
    if (m_running)
        scheduleStep();
}

void SendLoop::SendeStart(const QString &fileName)
{
    // Without an open port every write would fail unseen and the program
    // would look sent; say so before anything else happens.
    if (!m_port.Active()) {
        platform::showMessage(NoConnectionText);
        StoppenClick();
        return;
    }
    if (!m_file.Open(fileName)) {
        platform::showMessage(CannotOpenText);
        StoppenClick();
        return;
    }
    m_strVOR = repeated(m_settings.TxVOR, m_settings.TxZVOR);
    m_strDATEISTART = repeated(m_settings.TxZDATEISTART, m_settings.TxZADATEISTART);
    m_strDATEIENDE = repeated(m_settings.TxZDATEIENDE, m_settings.TxZADATEIENDE);
    m_lineCounter = 0;
    m_view.ShowStatus(ReadyText);
    if (m_settings.TxZSTART == 0)
        m_txStartSeen = true;
    m_running = true;
    scheduleStep();
}

void SendLoop::scheduleStep()
{
    // Events already waiting, a click on "Stoppen" among them, are handled
    // before the next step tests the flags.
    if (m_stepQueued)
        return;
    m_stepQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_stepQueued = false;
            step();
        },
        Qt::QueuedConnection);
}

void SendLoop::step()
{
    if (!m_running)
        return;
    try {
        if (m_txStopReq) {
            finish();
            return;
        }
        // Once at its end the file stays there, so a step that waits for the
        // last write comes back here.
        if (m_file.AtEnd()) {
            if (!m_strDATEIENDE.isEmpty()) {
                if (m_port.SendInProgress())
                    return;
                QByteArray s = m_strDATEIENDE;
                if (m_settings.TxENDE != 0)
                    s.append(char(m_settings.TxENDE));
                if (!write(s))
                    return;
            }
            m_txStartSeen = false;
            m_txStopReq = true;
            finish();
            return;
        }
        if (!m_txStartSeen || m_port.SendInProgress())
            return;
        QByteArray s = m_lineCounter == 0 ? m_strVOR + m_strDATEISTART : m_file.NextLine();
        ++m_lineCounter;
        if (m_settings.TxENDE != 0)
            s.append(char(m_settings.TxENDE));
        if (!write(s))
            return;
        m_view.ShowStatus(SendLoop::RunningText + QString::number(m_lineCounter));
        // An empty write sends nothing and finishes nothing.
        if (!m_port.SendInProgress())
            scheduleStep();
    } catch (const std::exception &e) {
        // A read error ends the send; the status text stays.
        end();
        platform::showException(e);
        emit SendEnded();
    }
}

bool SendLoop::write(const QByteArray &s)
{
    m_port.SendString(s);
    if (!m_running)
        return false;  // the port refused it and the send is broken off
    if (!s.isEmpty())
        m_view.ShowWriting();
    if (m_port.FlowControl() == TSerialPortNG::Handshake::None && m_port.SendInProgress())
        m_writeDeadline.start(int(std::ceil(lineMs(m_port, s.size()))) + WriteGraceMs);
    return true;
}

void SendLoop::SPRxClusterEvent()
{
    if (m_port.NextClusterSize() < 0)
        return;
    const QByteArray block = m_port.ReadNextClusterAsString();
    for (const char byte : block) {
        const auto c = quint8(byte);
        if (c == m_settings.TxZSTART && !m_txStartSeen) {
            m_txStartSeen = true;
        } else if (m_txStartSeen && m_settings.TxZSTOP != 0 && c == m_settings.TxZSTOP) {
            StoppenClick();
            m_view.ShowStatus(EndedText);
        }
    }
    if (m_running)
        scheduleStep();
}

void SendLoop::SPProcessError(quint32 place, quint32 code, const QString &message)
{
    Q_UNUSED(code);
    // A refused line setting or output line changes nothing here; a write
    // that failed or a device that went away leaves a program half sent.
    if (place == TSerialPortNG::PlaceWrite || place == TSerialPortNG::PlaceDevice)
        breakOff(message);
}

void SendLoop::breakOff(const QString &reason)
{
    if (!m_running)
        return;
    end();
    m_view.ShowStatus(BrokenOffText);
    platform::showMessage(BrokenOffText + QStringLiteral("\n") + reason
                          + QStringLiteral("\nDie Datei wurde nicht vollständig gesendet."));
    emit SendEnded();
}

void SendLoop::finish()
{
    m_view.ShowStatus(EndedText);
    end();
    emit SendEnded();
}

void SendLoop::end()
{
    m_running = false;
    m_writeDeadline.stop();
    m_file.Close();
    StoppenClick();
}

} // namespace norvane::station
