#include "machineloader.h"

#include "config/ncmachine_io.h"
#include "config/numbertext.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/runerrors.h"

namespace norvane::station {

namespace {

// The reads of one load. Every value is read into a local first, so that a
// read that throws leaves its field as it was.
class Reads
{
public:
    explicit Reads(config::ProfileReader &profile) : m_profile(profile) {}

    void Section(const char *name) { m_profile.SelectSection(QLatin1String(name)); }

    void Text(const char *key, QString &field)
    {
        QString value;
        m_profile.ReadProfileString(QLatin1String(key), value);
        field = value;
    }

    void Ignored(const char *key)
    {
        QString value;
        Text(key, value);
    }

    bool Strict(const char *key, qint32 &field)
    {
        QString value;
        Text(key, value);
        return StrictInt(value, field);
    }

    // A code or count: one byte. The failure value of a text that is no
    // whole number passes when it fits, as a missing key gives 0.
    void Code(const char *key, quint8 &field)
    {
        qint32 value = 0;
        m_profile.ReadProfileInt(QLatin1String(key), value);
        if (value < 0 || value > 255)
            platform::raiseRangeError();
        field = quint8(value);
    }

    void Flag(const char *key, bool &field)
    {
        bool value = false;
        m_profile.ReadProfileFlag(QLatin1String(key), value);
        field = value;
    }

    // The line parameters that both sections hold, in the same order.
    // False after a StrictInt failure.
    bool Line(qint32 &baud, qint32 &data, quint8 &stop, quint8 &parity, quint8 &flow)
    {
        if (!Strict("BAUD", baud) || !Strict("DATA", data))
            return false;
        QString word;
        Text("STOP", word);
        stop = StopBitsCode(word);
        Text("PARITY", word);
        if (const auto code = ParityCode(word))
            parity = *code;
        Text("FLUSS", word);
        if (const auto code = FlowCode(word))
            flow = *code;
        return true;
    }

private:
    config::ProfileReader &m_profile;
};

// Steps through the sections in the order that decides what a stopped load
// leaves behind. False after a StrictInt failure.
bool ReadSettings(config::ProfileReader &profile, TransferSettings &s)
{
    Reads read(profile);

    read.Section("MASCHINE");
    read.Ignored("NAME");
    read.Ignored("STEUERUNG");
    read.Text("PORT", s.mPORT);
    read.Text("NUMMER", s.mNUMMER);
    read.Text("EINGANG", s.mEINGANG);
    read.Text("AUSGANG", s.mAUSGANG);
    read.Text("ESUFFIX", s.mESUFFIX);
    read.Text("ASUFFIX", s.mASUFFIX);

    read.Section("SENDEN");
    if (!read.Strict("COM", s.TxCOM))
        return false;
    s.RxCOM = s.TxCOM;
    if (!read.Line(s.TxBAUD, s.TxDATA, s.TxSTOP, s.TxPARITY, s.TxFLUSS))
        return false;
    read.Code("ZSTART", s.TxZSTART);
    read.Code("ZSTOP", s.TxZSTOP);
    read.Code("VOR", s.TxVOR);
    read.Code("NACH", s.TxNACH);
    read.Code("ZVOR", s.TxZVOR);
    read.Code("ZNACH", s.TxZNACH);
    read.Code("ZDATEISTART", s.TxZDATEISTART);
    read.Code("ZADATEISTART", s.TxZADATEISTART);
    read.Code("ZDATEIENDE", s.TxZDATEIENDE);
    read.Code("ZADATEIENDE", s.TxZADATEIENDE);
    read.Code("ENDE", s.TxENDE);
    read.Ignored("ZSATZ");
    read.Flag("AUTO", s.TxAUTO);

    read.Section("EMPFANG");
    if (!read.Line(s.RxBAUD, s.RxDATA, s.RxSTOP, s.RxPARITY, s.RxFLUSS))
        return false;
    read.Code("ZSTART", s.RxZSTART);
    read.Code("ZSTOP", s.RxZSTOP);
    read.Text("ZFILTER", s.RxZFILTER);
    read.Code("ZENDE", s.RxZENDE);
    read.Ignored("ZAENDE");
    read.Ignored("ZSATZ");
    read.Code("ENDE", s.RxENDE);
    read.Flag("AUTO", s.RxAUTO);
    return true;
}

} // namespace

bool StrictInt(const QString &Text, qint32 &Value)
{
    const config::NumberText number = config::ConvertNumberText(Text);
    Value = number.value;
    if (!number.ok)
        platform::showMessage(QStringLiteral("Maschinendatei fehlerhaft!"));
    return number.ok;
}

bool LoadMachine(const QString &Name, config::ProfileReader &profile, TransferSettings &settings,
                 MachineView &view)
{
    profile.CloseProfile();
    profile.SetProfileName(Name);
    if (!profile.OpenProfile()) {
        platform::showMessage(QStringLiteral("Fehler beim Öffnen von ") + Name);
        view.EnableTransfers(false);
        return false;
    }
    view.ShowMachineName(Name.mid(platform::lastSeparator(Name) + 1));

    bool complete = false;
    try {
        complete = ReadSettings(profile, settings);
    } catch (...) {
        profile.CloseProfile();
        view.EnableTransfers(false);
        throw;
    }
    profile.CloseProfile();
    view.EnableTransfers(complete);
    return true;
}

} // namespace norvane::station
