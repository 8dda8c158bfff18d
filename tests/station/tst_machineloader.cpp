/*
 * Drives LoadMachine, which reads a .mfi machine profile into a TransferSettings and reports to a
 * MachineView, through complete, altered, malformed and randomly generated profiles. Most cases
 * write the profile into a fresh scratch directory and start from settings in which every field
 * differs from the expected lathe values, then compare field by field. ReadOrder and readBefore
 * replay the order in which a load writes fields, so a load that stops at one field can be checked
 * for which fields are new and which are old. Each case also checks the caption shown, the
 * EnableTransfers calls, the dialogs and that the profile is closed again.
 */
#include "config/ncmachine_io.h"
#include "platform/error.h"
#include "platform/runerrors.h"
#include "profiletext.h"
#include "station/machineloader.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace norvane;
using namespace norvane::station;
using norvane::tools::profileFromLines;

namespace {

// Keeps the last caption shown, starting from Keine so an untouched name stays visible, and every
// EnableTransfers value in call order, so a test can see that a load enabled or disabled transfers
// exactly once.
class RecordingView : public MachineView
{
public:
    void ShowMachineName(const QString &name) override { this->name = name; }
    void EnableTransfers(bool enabled) override { this->enabled.append(enabled); }

    QString name = QStringLiteral("Keine");
    QList<bool> enabled;
};

// A lathe as a Fanuc control is set up: 4800 baud 7E2 with XON/XOFF, "%"
// around the file, DC2 and DC4 framing what the machine sends.
const QStringList Lathe{
    "[MASCHINE]", "NAME=Drehmaschine", "STEUERUNG=FANUC 0i-TF", "PORT=COM2", "NUMMER=3",
    "EINGANG=/nc/ein/", "AUSGANG=/nc/aus/", "ESUFFIX=nc", "ASUFFIX=tap",
    "[SENDEN]", "COM=2", "BAUD=4800", "DATA=7", "STOP=2", "PARITY=EVEN", "FLUSS=XOn-XOff",
    "ZSTART=17", "ZSTOP=19", "VOR=0", "NACH=32", "ZVOR=10", "ZNACH=20", "ZDATEISTART=37",
    "ZADATEISTART=1", "ZDATEIENDE=37", "ZADATEIENDE=2", "ENDE=10", "ZSATZ=0", "AUTO=1",
    "[EMPFANG]", "BAUD=9600", "DATA=8", "STOP=1", "PARITY=ODD", "FLUSS=RTS-CTS",
    "ZSTART=18", "ZSTOP=20", "ZFILTER=13,0", "ZENDE=3", "ZAENDE=999", "ZSATZ=0", "ENDE=13", "AUTO=0",
};

// The settings a complete load of Lathe must produce; RxCOM is 2 though EMPFANG has no COM record,
// because a load writes both COM fields from the one value, as secondLoadReplacesTheFirst also
// shows with COM=4.
TransferSettings latheSettings()
{
    TransferSettings s;
    s.mPORT = QStringLiteral("COM2");
    s.mNUMMER = QStringLiteral("3");
    s.mEINGANG = QStringLiteral("/nc/ein/");
    s.mAUSGANG = QStringLiteral("/nc/aus/");
    s.mESUFFIX = QStringLiteral("nc");
    s.mASUFFIX = QStringLiteral("tap");
    s.TxCOM = 2;
    s.TxBAUD = 4800;
    s.TxDATA = 7;
    s.TxSTOP = StopBits::Two;
    s.TxPARITY = Parity::Even;
    s.TxFLUSS = Flow::XonXoff;
    s.TxZSTART = 17;
    s.TxZSTOP = 19;
    s.TxVOR = 0;
    s.TxNACH = 32;
    s.TxZVOR = 10;
    s.TxZNACH = 20;
    s.TxZDATEISTART = 37;
    s.TxZADATEISTART = 1;
    s.TxZDATEIENDE = 37;
    s.TxZADATEIENDE = 2;
    s.TxENDE = 10;
    s.TxAUTO = true;
    s.RxCOM = 2;
    s.RxBAUD = 9600;
    s.RxDATA = 8;
    s.RxSTOP = StopBits::One;
    s.RxPARITY = Parity::Odd;
    s.RxFLUSS = Flow::RtsCts;
    s.RxZSTART = 18;
    s.RxZSTOP = 20;
    s.RxZFILTER = QStringLiteral("13,0");
    s.RxZENDE = 3;
    s.RxENDE = 13;
    s.RxAUTO = false;
    return s;
}

// What an earlier load left: every field differs from the lathe's.
TransferSettings previousSettings()
{
    TransferSettings s;
    s.mPORT = s.mNUMMER = s.mEINGANG = s.mAUSGANG = s.mESUFFIX = s.mASUFFIX = s.RxZFILTER = QStringLiteral("old");
    s.TxCOM = s.RxCOM = s.TxBAUD = s.RxBAUD = s.TxDATA = s.RxDATA = 99;
    // Rows of missingKeysAndWords that expect 77 rely on this value to show that a parity or flow
    // field was left as it was.
    s.TxSTOP = s.RxSTOP = s.TxPARITY = s.RxPARITY = s.TxFLUSS = s.RxFLUSS = 77;
    for (quint8 *code : {&s.TxZSTART, &s.TxZSTOP, &s.TxVOR, &s.TxNACH, &s.TxZVOR, &s.TxZNACH, &s.TxZDATEISTART,
                         &s.TxZADATEISTART, &s.TxZDATEIENDE, &s.TxZADATEIENDE, &s.TxENDE, &s.RxZSTART, &s.RxZSTOP,
                         &s.RxZENDE, &s.RxENDE})
        *code = 99;
    s.TxAUTO = false;
    s.RxAUTO = true;
    return s;
}

// The lathe with its first record equal to record replaced, or removed when
// replacement is empty.
QStringList latheWith(const QString &record, const QString &replacement)
{
    QStringList lines = Lathe;
    // The record is matched as a whole line, so a row picks its section by value: STOP=2 is the
    // SENDEN stop and STOP=1 the EMPFANG one.
    const qsizetype index = lines.indexOf(record);
    Q_ASSERT(index >= 0);
    if (replacement.isEmpty())
        lines.removeAt(index);
    else
        lines[index] = replacement;
    return lines;
}

// The fields in the order a load writes them.
using FieldCopy = void (*)(TransferSettings &, const TransferSettings &);
// Each entry pairs a field's name as text with a function copying only that field, so readBefore
// can replay a load one field at a time.
#define NORVANE_FIELD(f) {#f, [](TransferSettings &to, const TransferSettings &from) { to.f = from.f; }}
// RxCOM follows TxCOM directly, while the other EMPFANG fields come only after TxAUTO.
const QList<QPair<QString, FieldCopy>> ReadOrder{
    NORVANE_FIELD(mPORT), NORVANE_FIELD(mNUMMER), NORVANE_FIELD(mEINGANG), NORVANE_FIELD(mAUSGANG),
    NORVANE_FIELD(mESUFFIX), NORVANE_FIELD(mASUFFIX), NORVANE_FIELD(TxCOM), NORVANE_FIELD(RxCOM),
    NORVANE_FIELD(TxBAUD), NORVANE_FIELD(TxDATA), NORVANE_FIELD(TxSTOP), NORVANE_FIELD(TxPARITY),
    NORVANE_FIELD(TxFLUSS), NORVANE_FIELD(TxZSTART), NORVANE_FIELD(TxZSTOP), NORVANE_FIELD(TxVOR),
    NORVANE_FIELD(TxNACH), NORVANE_FIELD(TxZVOR), NORVANE_FIELD(TxZNACH), NORVANE_FIELD(TxZDATEISTART),
    NORVANE_FIELD(TxZADATEISTART), NORVANE_FIELD(TxZDATEIENDE), NORVANE_FIELD(TxZADATEIENDE),
    NORVANE_FIELD(TxENDE), NORVANE_FIELD(TxAUTO), NORVANE_FIELD(RxBAUD), NORVANE_FIELD(RxDATA),
    NORVANE_FIELD(RxSTOP), NORVANE_FIELD(RxPARITY), NORVANE_FIELD(RxFLUSS), NORVANE_FIELD(RxZSTART),
    NORVANE_FIELD(RxZSTOP), NORVANE_FIELD(RxZFILTER), NORVANE_FIELD(RxZENDE), NORVANE_FIELD(RxENDE),
    NORVANE_FIELD(RxAUTO),
};
#undef NORVANE_FIELD

// The earlier settings with the lathe's fields that a load writes before field.
TransferSettings readBefore(const QString &field)
{
    // For TxBAUD this returns the earlier settings with mPORT through RxCOM taken from the lathe
    // and TxBAUD onward still old.
    TransferSettings settings = previousSettings();
    const TransferSettings lathe = latheSettings();
    for (const auto &[name, copy] : ReadOrder) {
        if (name == field)
            return settings;
        copy(settings, lathe);
    }
    // A name missing from ReadOrder stops the run, so a misspelt field in a test row cannot pass
    // against a wrongly built expectation.
    qFatal("no field %s", qPrintable(field));
}

} // namespace

class TstMachineLoader : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::ScratchDir> m_dir;
    // Kept across all tests; the checks that it is closed after each load guard the next load
    // through the same reader.
    config::ProfileReader m_profile;
    RecordingView m_view;
    TransferSettings m_settings;

    // Loads the records as the profile "m.mfi" over the settings given; the
    // text of an error raised is returned, empty when none.
    QString load(const QStringList &records, const TransferSettings &before = previousSettings())
    {
        // LoadMachine is given the name without .mfi, and the view is then expected to show m.
        m_dir->write("m.mfi", profileFromLines(records));
        m_settings = before;
        m_view = RecordingView();
        // Only Error is caught, so the range error can be compared by its text, while failures
        // reported through a dialog leave the result empty.
        try {
            LoadMachine(m_dir->path("m"), m_profile, m_settings, m_view);
        } catch (const Error &e) {
            return e.text();
        }
        return QString();
    }

private slots:
    // QtTest calls this before every test function, giving each a new directory, a view with no
    // calls recorded and default settings.
    void init()
    {
        m_dir = std::make_unique<test::ScratchDir>();
        m_view = RecordingView();
        m_settings = TransferSettings();
    }

    void completeLoad()
    {
        test::RecordingDialogs dialogs;
        QCOMPARE(load(Lathe), QString());
        QCOMPARE(m_settings, latheSettings());
        QCOMPARE(m_view.name, QStringLiteral("m"));
        QCOMPARE(m_view.enabled, QList<bool>{true});
        QVERIFY(!m_profile.ProfileIsOpen());
        QCOMPARE(dialogs.shown, QStringList());
    }

    void missingKeysAndWords_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");

        // STOP takes exactly 1 or 2; anything else, even 1 with a trailing blank, gives
        // OneAndHalf. A STOP missing from SENDEN takes the EMPFANG value, but one missing from
        // EMPFANG gives OneAndHalf although SENDEN has STOP=2.
        QTest::newRow("stop 1.5") << "STOP=2" << "STOP=1.5" << "TxSTOP" << int(StopBits::OneAndHalf);
        QTest::newRow("stop 1 with blank") << "STOP=2" << "STOP=1 " << "TxSTOP" << int(StopBits::OneAndHalf);
        QTest::newRow("stop missing: taken from EMPFANG") << "STOP=2" << "" << "TxSTOP" << int(StopBits::One);
        QTest::newRow("stop missing everywhere") << "STOP=1" << "" << "RxSTOP" << int(StopBits::OneAndHalf);
        // Parity and flow words match only exactly, case and blanks included; an unknown word, or
        // a PARITY missing from both sections, leaves the field at its earlier 77.
        QTest::newRow("parity Keine") << "PARITY=EVEN" << "PARITY=Keine" << "TxPARITY" << int(Parity::None);
        QTest::newRow("parity MARK") << "PARITY=EVEN" << "PARITY=MARK" << "TxPARITY" << int(Parity::Mark);
        QTest::newRow("parity SPACE") << "PARITY=ODD" << "PARITY=SPACE" << "RxPARITY" << int(Parity::Space);
        QTest::newRow("parity Even unchanged") << "PARITY=EVEN" << "PARITY=Even" << "TxPARITY" << 77;
        QTest::newRow("parity EVEN blank unchanged") << "PARITY=EVEN" << "PARITY=EVEN " << "TxPARITY" << 77;
        QTest::newRow("parity missing everywhere") << "PARITY=ODD" << "" << "RxPARITY" << 77;
        QTest::newRow("flow Keine") << "FLUSS=XOn-XOff" << "FLUSS=Keine" << "TxFLUSS" << int(Flow::None);
        QTest::newRow("flow DSR-DTR") << "FLUSS=RTS-CTS" << "FLUSS=DSR-DTR" << "RxFLUSS" << int(Flow::DsrDtr);
        QTest::newRow("flow xon-xoff unchanged") << "FLUSS=XOn-XOff" << "FLUSS=xon-xoff" << "TxFLUSS" << 77;
        // Codes accept $ and 0x hex as well as decimal, and a trailing blank raises no message; an
        // empty value or one that is no number gives 0, and a code missing from SENDEN is read
        // from EMPFANG, so TxZSTART becomes 18.
        QTest::newRow("code $11") << "ZSTART=17" << "ZSTART=$11" << "TxZSTART" << 17;
        QTest::newRow("code 0x11") << "ZSTART=17" << "ZSTART=0x11" << "TxZSTART" << 17;
        QTest::newRow("code with blank, no message") << "ZSTART=17" << "ZSTART=17 " << "TxZSTART" << 17;
        QTest::newRow("code empty") << "ZSTART=17" << "ZSTART=" << "TxZSTART" << 0;
        QTest::newRow("code 255") << "ZSTART=17" << "ZSTART=255" << "TxZSTART" << 255;
        QTest::newRow("code missing: taken from EMPFANG") << "ZSTART=17" << "" << "TxZSTART" << 18;
        QTest::newRow("code that is no number") << "ZENDE=3" << "ZENDE=Q" << "RxZENDE" << 0;
        QTest::newRow("count missing everywhere") << "ZVOR=10" << "" << "TxZVOR" << 0;
        // AUTO=yes in SENDEN reads as false, not true.
        QTest::newRow("auto from EMPFANG") << "AUTO=0" << "AUTO=1" << "RxAUTO" << 1;
        QTest::newRow("auto yes") << "AUTO=1" << "AUTO=yes" << "TxAUTO" << 0;
    }
    void missingKeysAndWords()
    {
        QFETCH(QString, record);
        QFETCH(QString, replacement);
        QFETCH(QString, field);
        QFETCH(int, value);
        test::RecordingDialogs dialogs;
        QCOMPARE(load(latheWith(record, replacement)), QString());
        QCOMPARE(dialogs.shown, QStringList());
        QCOMPARE(m_view.enabled, QList<bool>{true});

        const TransferSettings s = m_settings;
        // Only the fields some row names are collected, each converted to int so enum and flag
        // fields compare with the row's plain number; the QVERIFY catches a row naming any other
        // field.
        const QHash<QString, int> fields{
            {"TxSTOP", s.TxSTOP}, {"RxSTOP", s.RxSTOP}, {"TxPARITY", s.TxPARITY}, {"RxPARITY", s.RxPARITY},
            {"TxFLUSS", s.TxFLUSS}, {"RxFLUSS", s.RxFLUSS}, {"TxZSTART", s.TxZSTART}, {"TxZVOR", s.TxZVOR}, {"RxZENDE", s.RxZENDE},
            {"TxAUTO", s.TxAUTO}, {"RxAUTO", s.RxAUTO}};
        QVERIFY(fields.contains(field));
        QCOMPARE(fields.value(field), value);
    }

    // previousSettings set RxAUTO to true, so false here shows that a missing AUTO is written as
    // false rather than skipped.
    void autoNowhere()
    {
        QStringList records = latheWith("AUTO=1", "");
        records.removeAll("AUTO=0");
        QCOMPARE(load(records), QString());
        QVERIFY(!m_settings.TxAUTO);
        QVERIFY(!m_settings.RxAUTO);
    }

    void strictIntFailures_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("value");
        // COM, BAUD and DATA are strict: a trailing blank, a decimal point, an empty or missing
        // value, or junk after hex digits fails the load, yet the field still gets what the
        // conversion produced, such as 4800 from 4800.5.
        QTest::newRow("COM with trailing blank") << latheWith("COM=2", "COM=3 ") << "TxCOM" << 3;
        QTest::newRow("no SENDEN header") << latheWith("[SENDEN]", "") << "TxCOM" << 0;
        QTest::newRow("BAUD with a decimal point") << latheWith("BAUD=4800", "BAUD=4800.5") << "TxBAUD" << 4800;
        QTest::newRow("DATA empty") << latheWith("DATA=7", "DATA=") << "TxDATA" << 0;
        QTest::newRow("EMPFANG BAUD missing") << latheWith("BAUD=9600", "") << "RxBAUD" << 0;
        QTest::newRow("EMPFANG DATA hex with junk") << latheWith("DATA=8", "DATA=0x1G") << "RxDATA" << 1;
    }
    void strictIntFailures()
    {
        QFETCH(QStringList, records);
        QFETCH(QString, field);
        QFETCH(int, value);
        test::RecordingDialogs dialogs;
        // A strict failure throws nothing: the load shows one message dialog and the caption,
        // disables transfers and closes the profile.
        QCOMPARE(load(records), QString());
        QCOMPARE(dialogs.shown, QStringList{"message: Maschinendatei fehlerhaft!"});
        QCOMPARE(m_view.name, QStringLiteral("m"));
        QCOMPARE(m_view.enabled, QList<bool>{false});
        QVERIFY(!m_profile.ProfileIsOpen());

        // Fields before the failing one new, the failing one holding the
        // conversion's value, later ones (RxCOM after COM too) old.
        TransferSettings expected = readBefore(field);
        const QHash<QString, qint32 TransferSettings::*> strictFields{
            {"TxCOM", &TransferSettings::TxCOM}, {"TxBAUD", &TransferSettings::TxBAUD},
            {"TxDATA", &TransferSettings::TxDATA}, {"RxBAUD", &TransferSettings::RxBAUD},
            {"RxDATA", &TransferSettings::RxDATA}};
        // The member pointer lets one table set whichever qint32 field failed; for DATA empty,
        // expected holds the lathe's fields up to TxBAUD, TxDATA 0 and the earlier values after
        // it.
        expected.*strictFields.value(field) = value;
        QCOMPARE(m_settings, expected);
    }

    void rangeErrors_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("field");
        // Codes outside 0 to 255, and numbers too large to convert, raise the range error instead
        // of a dialog.
        QTest::newRow("256") << "ZSTART=17" << "ZSTART=256" << "TxZSTART";
        QTest::newRow("-1") << "ZSTART=17" << "ZSTART=-1" << "TxZSTART";
        QTest::newRow("eight hex digits") << "ZNACH=20" << "ZNACH=$80000000" << "TxZNACH";
        QTest::newRow("out of the 32-bit range") << "ENDE=13" << "ENDE=99999999999" << "RxENDE";
    }
    void rangeErrors()
    {
        QFETCH(QString, record);
        QFETCH(QString, replacement);
        QFETCH(QString, field);
        test::RecordingDialogs dialogs;
        // Unlike a strict failure, the range error leaves LoadMachine as an exception, but only
        // after the caption is shown, transfers are disabled and the profile is closed.
        QCOMPARE(load(latheWith(record, replacement)), platform::RangeErrorText);
        QCOMPARE(dialogs.shown, QStringList());  // the caller's handler shows it
        QCOMPARE(m_view.name, QStringLiteral("m"));
        QCOMPARE(m_view.enabled, QList<bool>{false});
        QVERIFY(!m_profile.ProfileIsOpen());
        QCOMPARE(m_settings, readBefore(field));  // the failing field keeps its old value
    }

    void profileThatDoesNotOpen()
    {
        test::RecordingDialogs dialogs;
        m_settings = previousSettings();
        m_view.name = QStringLiteral("Vorher");
        const QString name = m_dir->path("fehlt");
        // The dialog names the path as given, without .mfi; the settings stay untouched and no
        // caption is shown, but transfers are still disabled.
        LoadMachine(name, m_profile, m_settings, m_view);
        QCOMPARE(dialogs.shown, QStringList{"message: Fehler beim Öffnen von " + name});
        QCOMPARE(m_settings, previousSettings());
        QCOMPARE(m_view.name, QStringLiteral("Vorher"));
        QCOMPARE(m_view.enabled, QList<bool>{false});
    }

    void captionKeepsAnExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("slash") << "/sub/Fraese.mfi" << "Fraese.mfi";
        QTest::newRow("backslash") << "\\sub\\Fraese" << "Fraese";
    }
    void captionKeepsAnExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        m_dir->write("sub/Fraese.mfi", profileFromLines(Lathe));
        LoadMachine(m_dir->path().chopped(1) + name, m_profile, m_settings, m_view);
        QCOMPARE(m_view.name, caption);
        QCOMPARE(m_view.enabled, QList<bool>{true});
    }

    void nameWithoutDirectoryIsRelativeToTheCurrentDirectory()
    {
        m_dir->write("Fraese.mfi", profileFromLines(Lathe));
        const QString previous = QDir::currentPath();
        // The working directory is restored before any comparison so a failure cannot leave it
        // changed for later tests.
        QDir::setCurrent(m_dir->path());
        LoadMachine(QStringLiteral("Fraese"), m_profile, m_settings, m_view);
        QDir::setCurrent(previous);
        QCOMPARE(m_view.name, QStringLiteral("Fraese"));
        QCOMPARE(m_settings, latheSettings());
    }

    void readOnlyProfileLoads()
    {
        const QString file = m_dir->write("ro.mfi", profileFromLines(Lathe));
        // With only owner read permission the load still succeeds, so opening the profile must not
        // ask for write access.
        QFile::setPermissions(file, QFile::ReadOwner);
        LoadMachine(m_dir->path("ro"), m_profile, m_settings, m_view);
        QCOMPARE(m_settings, latheSettings());
        QCOMPARE(m_view.enabled, QList<bool>{true});
    }

    void secondLoadReplacesTheFirst()
    {
        QCOMPARE(load(Lathe), QString());
        // The middle load sets TxPARITY to Mark; the third then reads the unknown word gerade and
        // keeps Mark while rewriting every other field, both COM fields taking 4.
        QCOMPARE(load(latheWith("PARITY=EVEN", "PARITY=MARK"), TransferSettings()), QString());
        QStringList second = latheWith("COM=2", "COM=4");
        second[second.indexOf("PARITY=EVEN")] = QStringLiteral("PARITY=gerade");
        QCOMPARE(load(second, m_settings), QString());
        TransferSettings expected = latheSettings();
        expected.TxCOM = expected.RxCOM = 4;
        expected.TxPARITY = Parity::Mark;  // a word outside the table keeps the first machine's
        QCOMPARE(m_settings, expected);
    }

    void demoMachinesLoadCompletely()
    {
        test::RecordingDialogs dialogs;
        // Every .txt profile text in this directory is converted, written as its name with .mfi
        // and loaded; the emptiness check makes sure the directory is really found.
        const QDir texts(QStringLiteral(NORVANE_DEMO_MACHINES));
        const QStringList names = texts.entryList({"*.txt"});
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            QFile text(texts.filePath(name));
            QVERIFY(text.open(QIODevice::ReadOnly));
            const tools::ProfileText profile = tools::profileFromText(text.readAll());
            QCOMPARE(profile.error, QString());
            m_dir->write(name.chopped(4) + ".mfi", profile.bytes);
            m_view = RecordingView();
            // Settings carry over from the previous demo machine, so each load must overwrite
            // them; a failing machine is named in the baud check's message.
            LoadMachine(m_dir->path(name.chopped(4)), m_profile, m_settings, m_view);
            QCOMPARE(m_view.enabled, QList<bool>{true});
            QVERIFY2(m_settings.TxBAUD > 0 && m_settings.RxBAUD > 0, qPrintable(name));
        }
        QCOMPARE(dialogs.shown, QStringList());
    }

    // Thousands of generated profiles: whatever they hold, a load ends with
    // the profile closed and the transfers either enabled after a complete
    // load or disabled, with no error but the range error.
    void generatedProfiles()
    {
        // A new seed on each run, printed with every failure, so a failing round can be replayed
        // by seeding the generator with it.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const QStringList keys{"NAME", "PORT", "NUMMER", "EINGANG", "COM", "BAUD", "DATA", "STOP", "PARITY",
                               "FLUSS", "ZSTART", "ZSTOP", "VOR", "NACH", "ZVOR", "ZNACH", "ZDATEISTART",
                               "ZADATEISTART", "ZDATEIENDE", "ZADATEIENDE", "ENDE", "AUTO", "ZFILTER",
                               "ZENDE", "ZAENDE"};
        const QStringList values{"0", "1", "2", "13", "255", "256", "-1", "$FF", "0x11", "$80000000", "x",
                                 " 9600", "9600 ", "", "EVEN", "Keine", "XOn-XOff", "1.5", "99999999999"};
        const QStringList headers{"[MASCHINE]", "[SENDEN]", "[EMPFANG]", "[senden]", "", "[SENDEN] "};
        test::RecordingDialogs dialogs;
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes;
            // Up to 39 records: two in ten are headers, some malformed, seven in ten key=value
            // records mixing valid and invalid values, and one in ten 256 random bytes.
            const int records = random.bounded(40);
            for (int i = 0; i < records; ++i) {
                const int kind = random.bounded(10);
                if (kind < 2) {
                    bytes += tools::profileRecord(headers[random.bounded(headers.size())]);
                } else if (kind < 9) {
                    bytes += tools::profileRecord(keys[random.bounded(keys.size())] + QLatin1Char('=')
                                                  + values[random.bounded(values.size())]);
                } else {
                    QByteArray junk(256, '\0');
                    for (char &c : junk)
                        c = char(random.bounded(256));
                    bytes += junk;
                }
            }
            bytes += QByteArray(random.bounded(256), '=');  // a partial last record, often empty
            m_dir->write("fuzz.mfi", bytes);
            m_view = RecordingView();
            dialogs.shown.clear();
            QString error;
            try {
                LoadMachine(m_dir->path("fuzz"), m_profile, m_settings, m_view);
            } catch (const Error &e) {
                error = e.text();
            }
            const auto context = qPrintable(QStringLiteral("seed %1 round %2").arg(seed).arg(round));
            // m_profile and m_settings carry across rounds, so a reader left open by one round
            // would reach the next.
            QVERIFY2(!m_profile.ProfileIsOpen(), context);
            // Whatever the profile holds, EnableTransfers is called exactly once and the caption
            // is shown; a disabled load must be explained by the range error or the faulty-file
            // dialog, an enabled one by neither.
            QVERIFY2(m_view.enabled.size() == 1, context);
            QCOMPARE(m_view.name, QStringLiteral("fuzz"));
            if (m_view.enabled.first()) {
                QVERIFY2(error.isEmpty() && dialogs.shown.isEmpty(), context);
            } else {
                QVERIFY2(error == platform::RangeErrorText
                             || dialogs.shown == QStringList{"message: Maschinendatei fehlerhaft!"},
                         context);
            }
        }
    }
};

QTEST_MAIN(TstMachineLoader)
#include "tst_machineloader.moc"
