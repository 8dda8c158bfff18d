#pragma once

#include "platform/serialport.h"
#include "station/nclinereader.h"
#include "station/transfersettings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace norvane::station {

// What the send loop switches in its window.
class SendView
{
public:
    virtual ~SendView() = default;
    // Sending: "Starten", "Beenden", the file list and the history entry
    // disabled, "Stoppen" enabled; idle: the other way round.
    virtual void ShowSending(bool sending) = 0;
    virtual void ShowStatus(const QString &text) = 0;
    // A write has gone to the port.
    virtual void ShowWriting() {}
};

// Sends an NC program to the machine, one write per line, framed by the
// profile's characters: the lead-in line, the program's lines, the file-end
// string. The machine may hold the start back until it sends its start
// character and end it early with its stop character.
//
// The loop does not poll: each step runs when something can have changed,
// the port has room for more lines, its queue ran empty, a block arrived,
// the operator stopped, and events waiting in the queue are handled before
// the next step, so the window stays responsive while the process sleeps.
// A step hands the port as many lines as it takes, so that the window
// thread wakes once for several lines.
//
// A send is over only when its last character has left the port. However
// it ends, by the end of the file, a stop from the machine, the operator's
// "Stoppen" or a break-off, the lines handed ahead that have not begun are
// dropped and the line under way goes out whole, so that the machine never
// holds a cut line unless the operator gives the line up on purpose.
class SendLoop : public QObject
{
    Q_OBJECT

public:
    // Where a send stands. One value, so that "the whole file is handed"
    // and "a stop was asked for" cannot be taken for each other.
    enum class Phase {
        Idle,
        // The file is open; the machine's start character is awaited.
        Waiting,
        // Lines go to the port as it takes them.
        Sending,
        // The file end is handed; the last characters are on their way. A
        // stop from the machine or the operator still drops what has not
        // begun, the file end included.
        Draining,
        // Stopped or broken off: no line begins, the line under way goes
        // out, then the send ends.
        Ending,
    };

    // A line longer than this goes to the port in pieces, so that a file
    // without line ends costs no more memory than a short line.
    static constexpr qsizetype PieceSize = 64 * 1024;

    SendLoop(platform::TSerialPortNG &port, const TransferSettings &settings, SendView &view,
             QObject *parent = nullptr);

    // Starts sending the file at path (a file-system path, taken as it
    // stands) unless a send runs already. Returns at once; SendEnded follows
    // when the send is over.
    void StartenClick(const QString &path);
    // The operator's stop. The first press ends the send once the line
    // under way has left. A further press while that line is still held
    // gives up what has not left and breaks the send off, but only when it
    // comes later than a double click's second press would: a double click
    // is one press.
    void StoppenClick();
    // The window's double-click interval, in milliseconds.
    void SetDoubleClickInterval(int ms) { m_doubleClickMs = ms; }
    // Breaks a running send off for reason, as a failure does: no line
    // begins, the file end is not sent, and the send ends once the line
    // under way has left.
    void BreakOff(const QString &reason) { breakOff(reason); }
    // A start character that arrived before this showing no longer counts.
    void ForgetStartCharacter() { m_txStartSeen = false; }

    Phase CurrentPhase() const { return m_phase; }
    bool Running() const { return m_phase != Phase::Idle; }

    // Followed by the count of lines written, lead-in line included.
    static inline const QString RunningText = QStringLiteral("Übertragung läuft ...");
    static inline const QString EndingText = QStringLiteral("Übertragung wird beendet ...");
    static inline const QString EndedText = QStringLiteral("Übertragung beendet");
    static inline const QString NoConnectionText =
        QStringLiteral("Keine Verbindung - Datei wurde nicht gesendet!");
    static inline const QString BrokenOffText = QStringLiteral("Übertragung abgebrochen!");
    static inline const QString LineGivenUpText =
        QStringLiteral("Die Maschine hat eine unvollständige Zeile erhalten.");

signals:
    void SendEnded();

private:
    enum class Outcome { Ended, BrokenOff };

    void SendeStart(const QString &path);
    void SPRxClusterEvent();
    void SPProcessError(quint32 place, quint32 code, const QString &message);
    // No line begins any more; the send ends with outcome once the line
    // under way has left.
    void endAfterTheLineUnderWay(Outcome outcome, const QString &reason = {});
    void breakOff(const QString &reason);
    // Drops what has not left; the send ends as broken off when that cut
    // something.
    void giveUp(const QString &reason);
    void scheduleStep();
    void step();
    // Hands lines to the port until it has enough, or the send waits for
    // something.
    void handOver();
    // The next piece of the file's line under way, with the line end when
    // it ends the line.
    QByteArray nextPiece();
    // False when the write ended the send.
    bool write(const QByteArray &s, bool continuesLine);
    void watchProgress();
    void checkProgress();
    // The send is over: the file closed, the controls idle, the outcome shown.
    void conclude();

    platform::TSerialPortNG &m_port;
    const TransferSettings &m_settings;
    SendView &m_view;

    Phase m_phase = Phase::Idle;
    // While idle: a start character has come and counts for the next send.
    bool m_txStartSeen = false;
    Outcome m_outcome = Outcome::Ended;
    QString m_reason;
    bool m_stepQueued = false;
    // A step handed something to the port.
    bool m_wrote = false;
    // A long line is partly written; its rest goes out before anything ends.
    bool m_lineOpen = false;
    qint64 m_lineCounter = 0;
    QByteArray m_strVOR;
    QByteArray m_strDATEISTART;
    QByteArray m_strDATEIENDE;
    NcLineReader m_file;
    // The operator's last press of "Stoppen" in this send.
    QElapsedTimer m_lastPress;
    int m_doubleClickMs = 400;
    // A port that puts no character on the line for a while, with nothing
    // holding it back, has met a dead line.
    QTimer m_stallWatch;
    quint64 m_watchedCount = 0;
};

} // namespace norvane::station
