#include "sendloop.h"

#include "platform/dialogs.h"
#include "platform/error.h"

#include <cmath>

namespace norvane::station {

namespace {

using platform::TSerialPortNG;

const QString ReadyText = QStringLiteral("Übertragung bereit");
const QString CannotOpenText = QStringLiteral("Datei konnte nicht geöffnet werden");
const QString StalledText =
    QStringLiteral("Die Schnittstelle hat über eine Sekunde lang kein Zeichen gesendet.");

// How long the line may carry no character before a write counts as stuck,
// beyond ten characters' time: generous against a late timer or a port that
// runs a little behind its nominal rate, short against a dead line.
constexpr double StallMs = 1000;

QByteArray repeated(quint8 character, quint8 count)
{
    if (character == 0 || count == 0)
        return {};
    return QByteArray(count, char(character));
}

// The milliseconds count characters need on the port's line.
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
    m_stallWatch.setSingleShot(true);
    m_stallWatch.setTimerType(Qt::PreciseTimer);
    connect(&m_stallWatch, &QTimer::timeout, this, &SendLoop::checkProgress);
    // The port's flags change on its own thread; the events say when to
    // look at them again. Room in the port's queue is taken at once: a
    // line handed now does not begin before the program has seen what the
    // machine sent, and a stop drops it again.
    connect(&m_port, &TSerialPortNG::SendFinished, this, [this] {
        if (m_running && !m_stepQueued)
            step();
    });
    connect(&m_port, &TSerialPortNG::TxQueueEmptyEvent, this, [this] {
        if (m_running)
            scheduleStep();
    });
    platform::bind(&m_port, &TSerialPortNG::RxClusterEvent, this, &SendLoop::SPRxClusterEvent);
    connect(&m_port, &TSerialPortNG::ProcessError, this, &SendLoop::SPProcessError);
}

void SendLoop::StartenClick(const QString &path)
{
    if (m_running)
        return;
    m_txStopReq = false;
    m_view.ShowSending(true);
    SendeStart(path);
}

void SendLoop::StoppenClick()
{
    // The send already waits for its last characters, which a machine
    // holding the line may never take: the operator gives them up.
    if (m_running && m_txStopReq) {
        m_port.PurgeTx();
        m_lineOpen = false;
        finish();
        return;
    }
    requestStop();
}

void SendLoop::requestStop()
{
    m_txStartSeen = false;
    m_txStopReq = true;
    if (!m_running) {
        m_view.ShowSending(false);
        return;
    }
    // The lines handed ahead that have not begun are not sent after all.
    // The newest go first: with any of them goes a long line not yet begun,
    // and the file end, which the counter does not count.
    if (int dropped = m_port.DropPendingLines(); dropped > 0) {
        if (std::exchange(m_fileEndHanded, false))
            --dropped;
        m_lineCounter -= dropped;
        m_lineOpen = false;
    }
    scheduleStep();
}

void SendLoop::SendeStart(const QString &path)
{
    // Without an open port every write would fail unseen and the program
    // would look sent; say so before anything else happens.
    if (!m_port.Active()) {
        platform::showMessage(NoConnectionText);
        requestStop();
        return;
    }
    if (!m_file.Open(path)) {
        platform::showMessage(CannotOpenText);
        requestStop();
        return;
    }
    m_strVOR = repeated(m_settings.TxVOR, m_settings.TxZVOR);
    m_strDATEISTART = repeated(m_settings.TxZDATEISTART, m_settings.TxZADATEISTART);
    m_strDATEIENDE = repeated(m_settings.TxZDATEIENDE, m_settings.TxZADATEIENDE);
    m_lineCounter = 0;
    m_lineOpen = false;
    m_fileEndHanded = false;
    m_view.ShowStatus(ReadyText);
    if (m_settings.TxZSTART == 0)
        m_txStartSeen = true;
    m_stallWatch.setInterval(int(std::ceil(StallMs + lineMs(m_port, 10))));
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
    const qint64 counted = m_lineCounter;
    m_wrote = false;
    try {
        handOver();
    } catch (const Error &e) {
        // The file could not be read on, or changed under the send: what
        // went out is not the program.
        breakOff(e.text());
    } catch (const std::exception &e) {
        end();
        platform::showException(e);
        emit SendEnded();
    }
    // Once a step, not once a line: the port takes several lines at a time.
    if (m_wrote)
        m_view.ShowWriting();
    if (m_running && m_lineCounter != counted)
        m_view.ShowStatus(SendLoop::RunningText + QString::number(m_lineCounter));
}

void SendLoop::handOver()
{
    for (;;) {
        // A stop ends the send after the line under way, not inside it.
        if (m_lineOpen) {
            if (m_port.SendInProgress() || !write(nextPiece(), true))
                return;
            continue;
        }
        if (m_txStopReq) {
            if (m_port.TxQueueEmpty())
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
                if (!write(s, false))
                    return;
                m_fileEndHanded = true;
            }
            m_txStartSeen = false;
            m_txStopReq = true;
            continue;
        }
        if (!m_txStartSeen || m_port.SendInProgress())
            return;
        QByteArray s;
        if (m_lineCounter == 0) {
            s = m_strVOR + m_strDATEISTART;
            if (m_settings.TxENDE != 0)
                s.append(char(m_settings.TxENDE));
        } else {
            s = nextPiece();
        }
        ++m_lineCounter;
        if (!write(s, false))
            return;
    }
}

QByteArray SendLoop::nextPiece()
{
    bool lineEnded = false;
    QByteArray s = m_file.NextPiece(PieceSize, &lineEnded);
    m_lineOpen = !lineEnded;
    if (lineEnded && m_settings.TxENDE != 0)
        s.append(char(m_settings.TxENDE));
    return s;
}

bool SendLoop::write(const QByteArray &s, bool continuesLine)
{
    m_port.SendString(s, continuesLine);
    if (!m_running)
        return false;  // the port refused it and the send is broken off
    if (s.isEmpty())
        return true;  // sends nothing and finishes nothing
    m_wrote = true;
    watchProgress();
    return true;
}

void SendLoop::watchProgress()
{
    if (m_port.FlowControl() != TSerialPortNG::Handshake::None || m_stallWatch.isActive())
        return;
    m_watchedCount = m_port.TxCount();
    m_stallWatch.start();
}

void SendLoop::checkProgress()
{
    // The port counts on its own thread, so this reading is current even
    // when its events still wait in the queue.
    if (!m_running || m_port.TxQueueEmpty())
        return;
    const quint64 count = m_port.TxCount();
    if (count != m_watchedCount) {
        m_watchedCount = count;
        m_stallWatch.start();
        return;
    }
    // What is stuck cannot go out; it must not hold back the next send.
    m_port.PurgeTx();
    breakOff(StalledText);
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
            // A running send says so when it has ended.
            requestStop();
            if (!m_running)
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
    m_lineOpen = false;
    m_stallWatch.stop();
    m_file.Close();
    requestStop();
}

} // namespace norvane::station
