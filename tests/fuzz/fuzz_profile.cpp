// Machine profiles as they may come: any bytes, records cut short, lengths
// past the text. The input is the profile file. The reader's operations run
// over it first, then the load that the main window runs; failures may only
// surface as the program's messages and as norvane::Error.

#include "config/ncmachine_io.h"
#include "platform/error.h"
#include "require.h"
#include "station/machineloader.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace norvane;
using norvane::fuzz::require;

namespace {

struct View : station::MachineView
{
    void ShowMachineName(const QString &) override {}
    void EnableTransfers(bool enabled) override
    {
        transfers = enabled;
        ++switched;
    }

    bool transfers = false;
    int switched = 0;
};

// The reader by itself: each kind of read in every section the loader knows,
// and before any section is selected. Few reads: every one scans the file.
void readAll(config::ProfileReader &reader, const QString &file)
{
    static const QStringList sections{"MASCHINE", "SENDEN", "EMPFANG", ""};
    reader.SetProfileName(file);
    for (qsizetype s = -1; s < sections.size(); ++s) {
        if (s >= 0)
            reader.SelectSection(sections[s]);
        try {
            QString text;
            reader.ReadProfileString(QStringLiteral("PORT"), text);
            qint32 number = 0;
            reader.ReadProfileInt(QStringLiteral("BAUD"), number);
            bool flag = false;
            reader.ReadProfileFlag(QStringLiteral("AUTO"), flag);
        } catch (const Error &) {
        }
    }
    require(reader.CloseProfile(), "a profile that was read closes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const test::ScratchDir dir;
    static test::RecordingDialogs dialogs;
    const QString file =
        dir.write(QStringLiteral("machine.mfi"), QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    config::ProfileReader reader;
    readAll(reader, file);

    station::TransferSettings settings;
    View view;
    bool threw = false;
    try {
        station::LoadMachine(file, reader, settings, view);
    } catch (const Error &) {
        threw = true;
    }
    require(!reader.ProfileIsOpen(), "a load closes the profile in every case");
    require(view.switched == 1, "a load switches the transfers once");
    require(!(threw && view.transfers), "a load that throws leaves the transfers off");
    for (const QString &shown : dialogs.takeShown())
        require(shown == QLatin1String("message: Maschinendatei fehlerhaft!"), "no message but the profile's fault");
    return 0;
}
