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
// a write finished, a block arrived, the operator stopped, and events
// waiting in the queue are handled before the next step, so the window stays
// responsive while the process sleeps.
class SendLoop : public QObject
{
    Q_OBJECT

public:
    SendLoop(platform::TSerialPortNG &port, const TransferSettings &settings, SendView &view,
             QObject *parent = nullptr);

    // Starts sending fileName unless a send runs already. Returns at once;
    // SendEnded follows when the send is over.
    void StartenClick(const QString &fileName);
    // Ends a send at its next step and puts the controls back to idle.
    void StoppenClick();
    // A start character that arrived before this showing no longer counts.
    void ForgetStartCharacter() { m_txStartSeen = false; }

    bool Running() const { return m_running; }
    bool TxStartSeen() const { return m_txStartSeen; }
    bool TxStopReq() const { return m_txStopReq; }

    // Followed by the count of lines written, lead-in line included.
    static inline const QString RunningText = QStringLiteral("Übertragung läuft ...");
    static inline const QString NoConnectionText =
        QStringLiteral("Keine Verbindung - Datei wurde nicht gesendet!");
    static inline const QString BrokenOffText = QStringLiteral("Übertragung abgebrochen!");

signals:
    void SendEnded();

private:
    void SendeStart(const QString &fileName);
    void SPRxClusterEvent();
    void SPProcessError(quint32 place, quint32 code, const QString &message);
    void scheduleStep();
    void step();
    // False when the write broke the send off.
    bool write(const QByteArray &s);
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
    qint64 m_lineCounter = 0;
    QByteArray m_strVOR;
    QByteArray m_strDATEISTART;
    QByteArray m_strDATEIENDE;
    NcLineReader m_file;
    // Without a handshake nothing may hold a write back; one that takes
    // longer than its characters need has met a dead line.
    QTimer m_writeDeadline;
};

} // namespace norvane::station
