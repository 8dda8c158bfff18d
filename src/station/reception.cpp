#include "reception.h"

#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "station/sendloop.h"

#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace norvane::station {

namespace {

constexpr quint8 XON = quint8(platform::TSerialPortNG::XON);
constexpr quint8 XOFF = quint8(platform::TSerialPortNG::XOFF);

const std::array<QByteArray, 256> &debugTexts()
{
    static const std::array<QByteArray, 256> texts = [] {
        std::array<QByteArray, 256> t;
        for (int c = 0; c < 256; ++c)
            t[c] = QByteArray(1, char(c)) + '(' + QByteArray::number(c) + ')';
        return t;
    }();
    return texts;
}

Error cannotCreate(const QString &path)
{
    return Error(QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path));
}

} // namespace

Reception::Reception(TransferSettings &settings, ReceptionView &view)
    : m_settings(settings)
    , m_view(view)
{
}

QByteArray Reception::DebugText(quint8 c)
{
    return debugTexts()[c];
}

void Reception::Show()
{
    m_rxLineCount = 0;
    m_rxSaved = true;
    m_rxReceiving = false;
    m_rxLine.clear();
    m_view.ClearBuffer();
    if (m_settings.RxENDE == 0)
        m_settings.RxENDE = 13;
}

void Reception::StartenClick()
{
    m_status = Status::Waiting;
    m_rxReceiving = true;
    m_rxStopped = false;
    m_view.SetButtonEnabled(RxButton::Speichern, false);
    m_view.SetButtonEnabled(RxButton::Starten, false);
    m_view.SetButtonEnabled(RxButton::Ostrimel, false);
    m_view.SetButtonEnabled(RxButton::Stoppen, true);
    flush();
}

void Reception::StoppenClick()
{
    stop();
    flush();
}

void Reception::stop()
{
    if (bufferHoldsLines()) {
        m_view.SetButtonEnabled(RxButton::Speichern, true);
        m_view.SetButtonEnabled(RxButton::Ostrimel, true);
    }
    m_view.SetButtonEnabled(RxButton::Starten, true);
    m_view.SetButtonEnabled(RxButton::Stoppen, false);
    m_view.SetButtonEnabled(RxButton::Beenden, true);
    m_rxReceiving = false;
    m_rxStopped = true;
    m_status = Status::Stopped;
}

bool Reception::bufferHoldsLines() const
{
    return !m_lines.isEmpty() || m_view.BufferHoldsLines();
}

void Reception::EPRxClusterEvent(platform::TSerialPortNG &port)
{
    if (port.NextClusterSize() < 0)
        return;
    Receive(port.ReadNextClusterAsString());
}

void Reception::EPProcessError(quint32 place, quint32 code, const QString &message)
{
    Q_UNUSED(code);
    if (place != platform::TSerialPortNG::PlaceDevice)
        return;
    // The status bar must not go on saying the port is open: a reception
    // started on it would wait for good.
    if (!m_rxReceiving) {
        m_status = Status::PortLost;
        flush();
        platform::showMessage(message);
        return;
    }
    // Everything that came stays and can be saved: the port is gone, so no
    // later start could continue a partial line, and the next showing would
    // discard it. It becomes the last line, not counted, as a stop byte's
    // line does; unlike there, the buffer is judged with it, so that a
    // partial line alone can be saved too.
    if (!m_rxLine.isEmpty())
        endLine();
    stop();
    m_status = Status::BrokenOff;
    flush();
    platform::showMessage(SendLoop::BrokenOffText + QLatin1Char('\n') + message);
}

void Reception::Receive(QByteArrayView block)
{
    // While stopped, blocks are taken from the port only to be thrown away,
    // so that a new reception gets nothing that arrived before it.
    if (m_rxStopped)
        return;
    prepareDropTable();
    // Nothing can toggle the menu item or load a machine while a block runs.
    const bool debug = m_view.DebugMode();
    const quint8 start = m_settings.RxZSTART;
    const quint8 stopChar = m_settings.RxZSTOP;
    const quint8 endChar = m_settings.RxZENDE;
    const quint8 lineEnd = m_settings.RxENDE;
    const auto *bytes = reinterpret_cast<const quint8 *>(block.data());
    const qsizetype size = block.size();

    for (qsizetype i = 0; i < size; ++i) {
        const quint8 c = bytes[i];
        if (m_dropped[c])
            continue;
        if (!m_rxReceiving) {
            if (start == 0 || c == start) {
                if (debug)
                    m_rxLine += debugTexts()[c];
                m_view.SetButtonEnabled(RxButton::Starten, false);
                m_view.SetButtonEnabled(RxButton::Stoppen, true);
                m_view.SetButtonEnabled(RxButton::Speichern, false);
                m_view.SetButtonEnabled(RxButton::Beenden, false);
                m_rxReceiving = true;
                m_status = Status::Running;
            }
            continue;
        }
        if ((stopChar > 0 && c == stopChar) || (endChar > 0 && c == endChar)) {
            // The stop judges the buffer before the last line goes in, and
            // that line does not count; what follows in the block is dropped.
            stop();
            if (debug)
                m_rxLine += debugTexts()[c];
            endLine();
            m_status = Status::Ended;
            break;
        }
        m_rxSaved = false;
        if (c == lineEnd) {
            if (debug)
                m_rxLine += debugTexts()[c];
            endLine();
            ++m_rxLineCount;
            m_status = Status::Lines;
            continue;
        }
        if (debug) {
            m_rxLine += debugTexts()[c];
            continue;
        }
        qsizetype run = i + 1;
        while (run < size && m_plain[bytes[run]])
            ++run;
        m_rxLine.append(reinterpret_cast<const char *>(bytes + i), run - i);
        i = run - 1;
    }
    flush();
}

void Reception::endLine()
{
    m_lines += m_rxLine;
    m_lines += "\r\n";
    // resize keeps the capacity for the next line, clear would not.
    m_rxLine.resize(0);
}

void Reception::flush()
{
    if (!m_lines.isEmpty()) {
        m_view.AppendLines(m_lines);
        m_lines.resize(0);
    }
    const QString count = QString::number(m_rxLineCount);
    switch (std::exchange(m_status, Status::None)) {
    case Status::None:
        break;
    case Status::Waiting:
        m_view.ShowStatus(QStringLiteral("Warte ..."));
        break;
    case Status::Running:
        m_view.ShowStatus(QStringLiteral("Übertragung läuft ..."));
        break;
    case Status::Lines:
        m_view.ShowStatus(QStringLiteral("Zeilen: ") + count);
        break;
    case Status::Stopped:
        m_view.ShowStatus(QStringLiteral("Übertragung gestoppt! Zeilen: ") + count);
        break;
    case Status::Ended:
        m_view.ShowStatus(QStringLiteral("Übertragung beendet! Zeilen: ") + count);
        break;
    case Status::BrokenOff:
        m_view.ShowStatus(SendLoop::BrokenOffText + QStringLiteral(" Zeilen: ") + count + QStringLiteral(" - ")
                          + PortClosedText);
        break;
    case Status::PortLost:
        m_view.ShowStatus(PortClosedText);
        break;
    }
}

void Reception::prepareDropTable()
{
    const DropKey key{m_settings.RxZFILTER,
                      m_settings.RxFLUSS,
                      {m_settings.RxZSTART, m_settings.RxZSTOP, m_settings.RxZENDE, m_settings.RxENDE}};
    if (m_dropReady && key == m_dropKey)
        return;
    const auto [start, stopChar, endChar, lineEnd] = key.framing;
    for (int c = 0; c < 256; ++c) {
        // The filter text has no syntax: a code is dropped when its decimal
        // text occurs in it anywhere, so "10,13" drops 0, 1 and 3 as well.
        bool drop = !key.filter.isEmpty() && key.filter.contains(QString::number(c));
        // Under XON/XOFF the port leaves the handshake characters in the
        // data. They are no part of a program, unless the profile frames
        // its transfers with them.
        if (!drop && key.flow == Flow::XonXoff && (c == XON || c == XOFF))
            drop = c != start && c != stopChar && c != endChar && c != lineEnd;
        m_dropped[c] = drop;
        m_plain[c] = !drop && !(stopChar > 0 && c == stopChar) && !(endChar > 0 && c == endChar) && c != lineEnd;
    }
    m_dropKey = key;
    m_dropReady = true;
}

void SaveReceivedText(const QString &path, QByteArrayView text)
{
    const std::optional<QString> file = platform::fsPath(path);
    if (!file)
        throw cannotCreate(path);
    // Written beside the old file and put in its place only when complete:
    // a full disk or a pulled stick leaves the previous file as it was.
    QSaveFile out(*file);
    if (!out.open(QIODevice::WriteOnly))
        throw cannotCreate(path);
    bool written = out.write(text.data(), text.size()) == text.size();
    if (written && !text.isEmpty() && !text.endsWith("\r\n"))
        written = out.write("\r\n", 2) == 2;
    if (!written || !out.commit())
        throw cannotCreate(path);
}

QString HandOverFilePath()
{
    return platform::programDirectory() + QStringLiteral("Kiro.tmp");
}

QString SaveStartDirectory(const SuitePaths &suite, const TransferSettings &settings)
{
    const auto onDisk = [](const QString &dir) {
        const std::optional<QString> path = platform::fsPath(dir);
        return path ? platform::findCaseInsensitive(*path) : QString();
    };
    if (!settings.mEINGANG.isEmpty()) {
        const QString machineDir = onDisk(settings.mEINGANG);
        if (!machineDir.isEmpty() && QFileInfo(machineDir).isDir())
            return machineDir;
        platform::showMessage(QStringLiteral("Fehler im Maschinenprofil:\n\rVerzeichnis [") + settings.mEINGANG
                              + QStringLiteral("] existiert nicht!"));
    }
    return onDisk(suite.DirInbox);
}

QStringList SaveNameFilters(const QString &suffix)
{
    return {QStringLiteral("Eigene (*.") + suffix + QLatin1Char(')'), QStringLiteral("Alle (*.*)")};
}

} // namespace norvane::station
