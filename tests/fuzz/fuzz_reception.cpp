// The reception state machine over any stream and any receive values.
//
// Input: start, stop, end and line-end character, a flags byte (bits 0-1
// the flow-control code, bit 2 debug mode), a cut mark, an event mark, the
// filter's length (0..7) and text, then the stream. In the stream the event
// mark followed by a byte is an operator event between blocks (byte % 4:
// Starten, Stoppen, the window shown again, debug mode toggled); the cut mark
// ends a block. The stream runs twice, once cut only at the events and once
// cut at the cut marks as well: how the port groups the bytes may change
// nothing.

#include "require.h"
#include "station/reception.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <variant>

using namespace norvane;
using namespace norvane::station;
using norvane::fuzz::require;

namespace {

constexpr qsizetype HeaderSize = 8;

enum class Event { Starten, Stoppen, Show, ToggleDebug };
using Step = std::variant<QByteArray, Event>;

struct View : ReceptionView
{
    void SetButtonEnabled(RxButton button, bool enabled) override { buttons[int(button)] = enabled ? '+' : '-'; }
    void ShowStatus(const QString &text) override { status = text; }
    void AppendLines(const QByteArray &lines) override
    {
        require(lines.endsWith("\r\n"), "the buffer gets whole lines");
        text += lines;
    }
    void ClearBuffer() override { text.clear(); }
    bool BufferHoldsLines() const override { return !text.isEmpty(); }
    bool DebugMode() const override { return debug; }

    QByteArray buttons = "+---+";
    QString status;
    QByteArray text;
    bool debug = false;
};

struct Outcome
{
    QByteArray text;
    QByteArray rxLine;
    qint32 lineCount;
    QString status;
    QByteArray buttons;
    bool receiving;
    bool stopped;
    bool saved;
    bool operator==(const Outcome &) const = default;
};

Outcome receive(const TransferSettings &profile, bool debug, const QList<Step> &steps)
{
    TransferSettings settings = profile;
    View view;
    view.debug = debug;
    Reception rx(settings, view);
    rx.Show();
    for (const Step &step : steps) {
        if (const auto *block = std::get_if<QByteArray>(&step)) {
            rx.Receive(*block);
            continue;
        }
        switch (std::get<Event>(step)) {
        case Event::Starten:
            rx.StartenClick();
            break;
        case Event::Stoppen:
            rx.StoppenClick();
            break;
        case Event::Show:
            rx.Show();
            break;
        case Event::ToggleDebug:
            view.debug = !view.debug;
            break;
        }
        require(!(rx.RxReceiving() && rx.RxStopped()), "never receiving and stopped at once");
    }
    return {view.text, rx.RxLine(), rx.RxLineCount(), view.status, view.buttons,
            rx.RxReceiving(), rx.RxStopped(), rx.RxSaved()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < HeaderSize)
        return 0;
    TransferSettings profile;
    profile.RxZSTART = data[0];
    profile.RxZSTOP = data[1];
    profile.RxZENDE = data[2];
    profile.RxENDE = data[3];
    profile.RxFLUSS = data[4] & 3;
    const bool debug = data[4] & 4;
    const char cut = char(data[5]);
    const char event = char(data[6]);
    const qsizetype filterSize = qMin<qsizetype>(data[7] & 7, qsizetype(size) - HeaderSize);
    profile.RxZFILTER = QString::fromLatin1(reinterpret_cast<const char *>(data) + HeaderSize, filterSize);
    const QByteArray stream(reinterpret_cast<const char *>(data) + HeaderSize + filterSize,
                            qsizetype(size) - HeaderSize - filterSize);

    QList<Step> whole{QByteArray()};
    QList<Step> split{QByteArray()};
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == event) {
            if (++i == stream.size())
                break;
            const Event e = Event(quint8(stream[i]) % 4);
            whole << e << QByteArray();
            split << e << QByteArray();
        } else if (c == cut) {
            split << QByteArray();
        } else {
            std::get<QByteArray>(whole.last()) += c;
            std::get<QByteArray>(split.last()) += c;
        }
    }
    require(receive(profile, debug, whole) == receive(profile, debug, split),
            "the grouping of the bytes into blocks changes nothing");
    return 0;
}
