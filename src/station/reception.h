#pragma once

#include "platform/serialport.h"
#include "station/stationstate.h"
#include "station/transfersettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>

namespace norvane::station {

// The receive window's buttons that a reception switches.
enum class RxButton { Starten, Stoppen, Speichern, Ostrimel, Beenden };

// What a reception drives of its window.
class ReceptionView
{
public:
    virtual ~ReceptionView() = default;
    virtual void SetButtonEnabled(RxButton button, bool enabled) = 0;
    virtual void ShowStatus(const QString &text) = 0;
    // Appends lines to the received text. text holds one or more whole
    // lines, each followed by CR LF: the form the buffer keeps and saves.
    virtual void AppendLines(const QByteArray &text) = 0;
    // Empties the buffer and its undo history.
    virtual void ClearBuffer() = 0;
    virtual bool BufferHoldsLines() const = 0;
    virtual bool DebugMode() const = 0;
};

// Records an NC program that the machine sends. Every byte of a received
// block runs through the profile's receive values: the filter drops it, a
// start character begins a reception, a stop or end character ends it, the
// line-end character ends a line, and while a reception runs everything
// else is data. Lines go to the view once per block, and so does the status
// text, so a block of a hundred thousand lines costs one append and one
// repaint, and how the port grouped the bytes changes nothing.
//
// The flags live as long as the window: RxStopped carries over from one
// showing to the next, the rest is reset by Show().
class Reception
{
public:
    Reception(TransferSettings &settings, ReceptionView &view);

    // The reception's part of the window's show handler: counters, flags and
    // buffer reset, and a line end of 0 made CR in the settings.
    void Show();
    void StartenClick();
    void StoppenClick();
    // Takes the oldest block waiting in the port, as the port's block event does.
    void EPRxClusterEvent(platform::TSerialPortNG &port);
    // The port's error report. A device that went away ends a reception as
    // a stop does, with a partial line written out as the last line, and the
    // operator is told; a reception would otherwise wait on a closed port for
    // good. The status then says that the port is closed. Other reports
    // change nothing.
    void EPProcessError(quint32 place, quint32 code, const QString &message);
    // Runs the rules over one block.
    void Receive(QByteArrayView block);

    // The operator edited the buffer, or the buffer has been saved or its
    // loss confirmed.
    void BufferEdited() { m_rxSaved = false; }
    void MarkSaved() { m_rxSaved = true; }

    const QByteArray &RxLine() const { return m_rxLine; }
    qint32 RxLineCount() const { return m_rxLineCount; }
    bool RxReceiving() const { return m_rxReceiving; }
    bool RxStopped() const { return m_rxStopped; }
    bool RxSaved() const { return m_rxSaved; }

    static inline const QString PortClosedText = QStringLiteral("Com-Port geschlossen");

    // The debug text of a byte: the byte, then its code in brackets, "G(71)".
    static QByteArray DebugText(quint8 c);

private:
    enum class Status { None, Waiting, Running, Lines, Stopped, Ended, BrokenOff, PortLost };

    void stop();
    void endLine();
    void flush();
    void prepareDropTable();
    bool bufferHoldsLines() const;

    TransferSettings &m_settings;
    ReceptionView &m_view;

    QByteArray m_rxLine;
    qint32 m_rxLineCount = 0;
    bool m_rxReceiving = false;
    bool m_rxStopped = false;
    bool m_rxSaved = false;

    // The lines and the status text of the block being received, not yet shown.
    QByteArray m_lines;
    Status m_status = Status::None;

    // Per byte value, whether the receive values drop it; rebuilt when they
    // change.
    struct DropKey
    {
        QString filter;
        quint8 flow = 0;
        std::array<quint8, 4> framing{};
        bool operator==(const DropKey &) const = default;
    };
    DropKey m_dropKey;
    bool m_dropReady = false;
    std::array<bool, 256> m_dropped{};
    // Data that needs no rule of its own while a reception runs.
    std::array<bool, 256> m_plain{};
};

// Writes the received text as the receive window saves it: every line as
// it stands, each followed by CR LF. The text is kept in that form already;
// a last line that the operator typed gets its CR LF here. The file is
// replaced only once it is written whole; on failure the old one stays and
// Error "Datei <path> kann nicht erstellt werden" is thrown.
void SaveReceivedText(const QString &path, QByteArrayView text);

// "Kiro.tmp" in the program directory: the received text for the editor program.
QString HandOverFilePath();

// Where the save dialog starts: the machine's input directory when the
// profile names one that exists, else the inbox. A named directory that
// does not exist is reported to the operator first.
QString SaveStartDirectory(const SuitePaths &suite, const TransferSettings &settings);

// The save dialog's choices, the machine's own extension first.
QStringList SaveNameFilters(const QString &suffix);

} // namespace norvane::station
