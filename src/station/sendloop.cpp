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
const QString IncompleteText = QStringLiteral("Die Datei wurde nicht vollständig gesendet.");

// How long the line may carry no character before a write counts as stuck,
// beyond ten characters' time: generous against a late timer or a port that
// runs a little behind its nominal rate, short against a dead line.
constexpr double StallMs = 1000;

// What the machine may hold the line back by, as long as it likes.
constexpr quint32 HandshakeHolds =
    platform::fCtlHold | platform::fDsrHold | platform::fRlsHold | platform::fXoffHold;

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
        if (Running() && !m_stepQueued)
            step();
    });
    connect(&m_port, &TSerialPortNG::TxQueueEmptyEvent, this, [this] {
        if (Running())
            scheduleStep();
    });
    // A handshake hold that begins or ends starts the time without
    // progress anew: the port needs a moment to go on after XON.
    connect(&m_port, &TSerialPortNG::CommStat, this, [this] {
        if (m_stallWatch.isActive()) {
            m_watchedCount = m_port.TxCount();
            m_stallWatch.start();
        }
    });
    platform::bind(&m_port, &TSerialPortNG::RxClusterEvent, this, &SendLoop::SPRxClusterEvent);
    connect(&m_port, &TSerialPortNG::ProcessError, this, &SendLoop::SPProcessError);
}

void SendLoop::StartenClick(const QString &path)
{
    if (Running())
        return;
    m_view.ShowSending(true);
    SendeStart(path);
}

void SendLoop::StoppenClick()
{
    switch (m_phase) {
    case Phase::Idle:
        m_txStartSeen = false;
        m_view.ShowSending(false);
        return;
    case Phase::Waiting:
    case Phase::Sending:
    case Phase::Draining:
        m_lastPress.start();
        endAfterTheLineUnderWay(Outcome::Ended);
        return;
    case Phase::Ending: {
        // A machine that holds the line for good would keep the send
        // forever: the operator may give the line up, but not by the
        // second press of a double click or hurried clicks.
        const bool deliberate = m_lastPress.isValid() && m_lastPress.elapsed() > m_doubleClickMs;
        m_lastPress.start();
        if (deliberate)
            giveUp(LineGivenUpText);
        return;
    }
    }
}

void SendLoop::SendeStart(const QString &path)
{
    // Without an open port every write would fail unseen and the program
    // would look sent; say so before anything else happens.
    const bool opened = m_port.Active() && m_file.Open(path);
    if (!opened) {
        platform::showMessage(m_port.Active() ? CannotOpenText : NoConnectionText);
        m_txStartSeen = false;
        m_view.ShowSending(false);
        return;
    }
    m_strVOR = repeated(m_settings.TxVOR, m_settings.TxZVOR);
    m_strDATEISTART = repeated(m_settings.TxZDATEISTART, m_settings.TxZADATEISTART);
    m_strDATEIENDE = repeated(m_settings.TxZDATEIENDE, m_settings.TxZADATEIENDE);
    m_lineCounter = 0;
    m_lineOpen = false;
    m_outcome = Outcome::Ended;
    m_reason.clear();
    m_lastPress.invalidate();
    m_view.ShowStatus(ReadyText);
    // A start character that came since the window was shown, or since
    // the last send ended, counts already.
    m_phase = m_settings.TxZSTART == 0 || m_txStartSeen ? Phase::Sending : Phase::Waiting;
    m_stallWatch.setInterval(int(std::ceil(StallMs + lineMs(m_port, 10))));
    scheduleStep();
}

void SendLoop::endAfterTheLineUnderWay(Outcome outcome, const QString &reason)
{
    if (outcome == Outcome::BrokenOff && m_outcome != Outcome::BrokenOff) {
        m_outcome = outcome;
        m_reason = reason;
    }
    if (m_phase == Phase::Ending)
        return;
    // The file end is the newest write once the send drains; the counter
    // never counted it.
    const bool fileEndHanded = m_phase == Phase::Draining && !m_strDATEIENDE.isEmpty();
    m_phase = Phase::Ending;
    // The newest go first: with any of them goes a long line not yet begun.
    if (const int dropped = m_port.DropPendingLines(); dropped > 0) {
        m_lineCounter -= fileEndHanded ? dropped - 1 : dropped;
        m_lineOpen = false;
    }
    // With nothing under way the next step ends the send; otherwise the
    // operator sees that the press was taken.
    if (m_lineOpen || !m_port.TxQueueEmpty())
        m_view.ShowStatus(EndingText);
    scheduleStep();
}

void SendLoop::breakOff(const QString &reason)
{
    if (!Running())
        return;
    // The rest of a long line cannot follow what went out of it.
    if (m_lineOpen)
        giveUp(reason);
    else
        endAfterTheLineUnderWay(Outcome::BrokenOff, reason);
}

void SendLoop::giveUp(const QString &reason)
{
    const bool cut = m_lineOpen || !m_port.TxQueueEmpty();
    m_port.PurgeTx();
    m_lineOpen = false;
    if (cut && m_outcome != Outcome::BrokenOff) {
        m_outcome = Outcome::BrokenOff;
        m_reason = reason;
    }
    conclude();
}

void SendLoop::scheduleStep()
{
    // Events already waiting, a click on "Stoppen" among them, are handled
    // before the next step looks at the phase.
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
    if (!Running())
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
        breakOff(QString::fromLocal8Bit(e.what()));
    }
    // Once a step, not once a line: the port takes several lines at a time.
    if (m_wrote)
        m_view.ShowWriting();
    if ((m_phase == Phase::Sending || m_phase == Phase::Draining) && m_lineCounter != counted)
        m_view.ShowStatus(SendLoop::RunningText + QString::number(m_lineCounter));
}

void SendLoop::handOver()
{
    for (;;) {
        // Nothing ends inside a line: its rest goes out first.
        if (m_lineOpen) {
            if (m_port.SendInProgress() || !write(nextPiece(), true))
                return;
            continue;
        }
        switch (m_phase) {
        case Phase::Idle:
            return;
        case Phase::Draining:
        case Phase::Ending:
            if (m_port.TxQueueEmpty())
                conclude();
            return;
        case Phase::Waiting:
        case Phase::Sending:
            break;
        }
        // The end of the file is tested before the start character: a file
        // without lines sends its file end at once.
        if (m_file.AtEnd()) {
            if (!m_strDATEIENDE.isEmpty()) {
                if (m_port.SendInProgress())
                    return;
                QByteArray s = m_strDATEIENDE;
                if (m_settings.TxENDE != 0)
                    s.append(char(m_settings.TxENDE));
                if (!write(s, false))
                    return;
            }
            m_phase = Phase::Draining;
            continue;
        }
        if (m_phase == Phase::Waiting || m_port.SendInProgress())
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
    if (!Running())
        return false;  // the port refused it and the send is over
    if (s.isEmpty())
        return true;  // sends nothing and finishes nothing
    m_wrote = true;
    watchProgress();
    return true;
}

void SendLoop::watchProgress()
{
    if (m_stallWatch.isActive())
        return;
    m_watchedCount = m_port.TxCount();
    m_stallWatch.start();
}

void SendLoop::checkProgress()
{
    // The port counts on its own thread, so this reading is current even
    // when its events still wait in the queue.
    if (!Running() || m_port.TxQueueEmpty())
        return;
    const quint64 count = m_port.TxCount();
    if (count != m_watchedCount || (m_port.CommStateFlags() & HandshakeHolds)) {
        m_watchedCount = count;
        m_stallWatch.start();
        return;
    }
    // What is stuck cannot go out; it must not hold back the next send.
    giveUp(StalledText);
}

void SendLoop::SPRxClusterEvent()
{
    if (m_port.NextClusterSize() < 0)
        return;
    const QByteArray block = m_port.ReadNextClusterAsString();
    const quint8 start = m_settings.TxZSTART;
    const quint8 stop = m_settings.TxZSTOP;
    for (const char byte : block) {
        const auto c = quint8(byte);
        if (m_phase == Phase::Idle) {
            // Remembered for the next send; a stop after it puts the
            // controls to rest.
            if (c == start && !m_txStartSeen) {
                m_txStartSeen = true;
            } else if (m_txStartSeen && stop != 0 && c == stop) {
                m_txStartSeen = false;
                m_view.ShowSending(false);
                m_view.ShowStatus(EndedText);
            }
        } else if (m_phase == Phase::Waiting) {
            if (c == start)
                m_phase = Phase::Sending;
        } else {
            // Once the send stops, what follows in the block is no concern
            // of it.
            if (m_phase == Phase::Ending)
                break;
            if (stop != 0 && c == stop) {
                endAfterTheLineUnderWay(Outcome::Ended);
                break;
            }
        }
    }
    if (Running())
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

void SendLoop::conclude()
{
    const Outcome outcome = m_outcome;
    m_phase = Phase::Idle;
    m_lineOpen = false;
    m_txStartSeen = false;
    m_stallWatch.stop();
    m_file.Close();
    m_view.ShowSending(false);
    if (outcome == Outcome::BrokenOff) {
        m_view.ShowStatus(BrokenOffText);
        platform::showMessage(BrokenOffText + QLatin1Char('\n') + m_reason + QLatin1Char('\n') + IncompleteText);
    } else {
        m_view.ShowStatus(EndedText);
    }
    emit SendEnded();
}

} // namespace norvane::station
