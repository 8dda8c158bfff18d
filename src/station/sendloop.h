#pragma once

#include "platform/serialport.h"
#include "station/nclinereader.h"
#include "station/transfersettings.h"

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
// A send is over only when its last character has left the port: the end
// of the file, a stop from the machine and the operator's "Stoppen" each
// wait for the line under way, so that closing the window afterwards loses
// nothing the machine was meant to get.
class SendLoop : public QObject
{
    Q_OBJECT

public:
    // A line longer than this goes to the port in pieces, so that a file
    // without line ends costs no more memory than a short line.
    static constexpr qsizetype PieceSize = 64 * 1024;

    SendLoop(platform::TSerialPortNG &port, const TransferSettings &settings, SendView &view,
             QObject *parent = nullptr);

    // Starts sending the file at path (a file-system path, taken as it
    // stands) unless a send runs already. Returns at once; SendEnded follows
    // when the send is over.
    void StartenClick(const QString &path);
    // The operator's stop: the send ends once the line under way has left.
    // Pressed again while the send waits for that, it gives up what has not
    // left yet and ends at once.
    void StoppenClick();
    // Ends a running send at once, as broken off for reason: the file end is
    // not sent.
    void BreakOff(const QString &reason) { breakOff(reason); }
    // A start character that arrived before this showing no longer counts.
    void ForgetStartCharacter() { m_txStartSeen = false; }

    bool Running() const { return m_running; }
    bool TxStartSeen() const { return m_txStartSeen; }
    bool TxStopReq() const { return m_txStopReq; }

    // Followed by the count of lines written, lead-in line included.
    static inline const QString RunningText = QStringLiteral("Übertragung läuft ...");
    static inline const QString EndedText = QStringLiteral("Übertragung beendet");
    static inline const QString NoConnectionText =
        QStringLiteral("Keine Verbindung - Datei wurde nicht gesendet!");
    static inline const QString BrokenOffText = QStringLiteral("Übertragung abgebrochen!");

signals:
    void SendEnded();

private:
    void SendeStart(const QString &path);
    void SPRxClusterEvent();
    void SPProcessError(quint32 place, quint32 code, const QString &message);
    // The flags of a stop; the controls follow when the send has ended.
    void requestStop();
    void scheduleStep();
    void step();
    // Hands lines to the port until it has enough, or the send waits for
    // something.
    void handOver();
    // The next piece of the file's line under way, with the line end when
    // it ends the line.
    QByteArray nextPiece();
    // False when the write broke the send off.
    bool write(const QByteArray &s, bool continuesLine);
    void watchProgress();
    void checkProgress();
    void breakOff(const QString &reason);
    void finish();
    // What every end of a send does: the file closed, the controls idle.
    void end();

    platform::TSerialPortNG &m_port;
    const TransferSettings &m_settings;
    SendView &m_view;

    bool m_txStartSeen = false;
    bool m_txStopReq = false;
    bool m_running = false;
    bool m_stepQueued = false;
    // A step handed something to the port.
    bool m_wrote = false;
    // A long line is partly written; its rest goes out before anything ends.
    bool m_lineOpen = false;
    bool m_fileEndHanded = false;
    qint64 m_lineCounter = 0;
    QByteArray m_strVOR;
    QByteArray m_strDATEISTART;
    QByteArray m_strDATEIENDE;
    NcLineReader m_file;
    // Without a handshake nothing may hold a write back: a port that puts
    // no character on the line for a while has met a dead line.
    QTimer m_stallWatch;
    quint64 m_watchedCount = 0;
};

} // namespace norvane::station
