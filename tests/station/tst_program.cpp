#include "platform/dialogs.h"
#include "platform/instancelock.h"
#include "profiletext.h"
#include "station/main.h"
#include "station/program.h"
#include "support/envguard.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"
#include "support/simulatedmachine.h"
#include "support/warninglog.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

using namespace norvane;
using platform::InstanceLock;

namespace {

QApplication &app()
{
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

QWidget *visibleTopLevel(const QString &title)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    }
    return nullptr;
}

} // namespace

class TstProgram : public QObject
{
    Q_OBJECT

private:
    test::ScratchDir m_runtime;
    test::ScratchDir m_programDir;

private slots:
    void initTestCase()
    {
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("NORVANE_DIR", m_programDir.path().toLocal8Bit());
    }

    void secondStartEndsBeforeAnyWindow()
    {
        InstanceLock first(QStringLiteral("Norvane"));
        QCOMPARE(first.acquire(), InstanceLock::Result::Acquired);

        test::RecordingDialogs dialogs;
        QCOMPARE(station::RunNorvane(app(), {}), 0);
        QCOMPARE(dialogs.shown, QStringList{"error: Norvane ist bereits gestartet!"});
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
        // The guard runs before the title is set.
        QCOMPARE(platform::applicationTitle(), QString());
        // The first instance still holds the name.
        QVERIFY(first.isHeld());
        QCOMPARE(InstanceLock(QStringLiteral("Norvane")).acquire(), InstanceLock::Result::HeldElsewhere);
    }

    void runsUntilTheMainWindowCloses()
    {
        test::RecordingDialogs dialogs;
        bool sawMainWindow = false;
        InstanceLock::Result lockWhileRunning = InstanceLock::Result::Acquired;
        QTimer::singleShot(0, [&] {
            QVERIFY(visibleTopLevel(QStringLiteral("Norvane")));
            sawMainWindow = true;
            QCOMPARE(platform::applicationTitle(), QStringLiteral("Norvane"));
            lockWhileRunning = InstanceLock(QStringLiteral("Norvane")).acquire();
            visibleTopLevel(QStringLiteral("Norvane"))->close();
        });
        QCOMPARE(station::RunNorvane(app(), {}), 0);
        QVERIFY(sawMainWindow);
        QCOMPARE(lockWhileRunning, InstanceLock::Result::HeldElsewhere);
        QVERIFY(dialogs.shown.isEmpty());
        // Released at the end, so the next start runs.
        QCOMPARE(InstanceLock(QStringLiteral("Norvane")).acquire(), InstanceLock::Result::Acquired);
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void automaticTransferEndsWithItsWindow_data()
    {
        QTest::addColumn<QString>("transferSwitch");
        QTest::addColumn<QString>("window");
        QTest::newRow("send") << "/S" << "Senden an MILL";
        QTest::newRow("receive") << "/E" << "Empfang von MILL";
    }
    void automaticTransferEndsWithItsWindow()
    {
        QFETCH(QString, transferSwitch);
        QFETCH(QString, window);
        test::RecordingDialogs dialogs;
        QString caption;
        test::whenModalShown([&](QWidget *modal) {
            caption = modal->windowTitle();
            modal->close();
        });
        m_programDir.write("MILL.mfi", tools::profileFromLines({"[SENDEN]", "COM=1", "BAUD=9600", "DATA=8",
                                                                "[EMPFANG]", "BAUD=9600", "DATA=8"}));
        // No port: the station must not reach for a device of this machine.
        m_programDir.write("norvane.ini", "[main]\r\nport=5\r\n");
        // The send window lists the outbox; a missing one would be reported.
        m_programDir.write("main.ini", "[path]\r\noutbox=" + m_programDir.path().toUtf8() + "\r\n");
        // The machine is looked for in the current directory.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(m_programDir.path());
        const int exitCode = station::RunNorvane(app(), {transferSwitch + QStringLiteral("/M=MILL")});
        QDir::setCurrent(previous);
        QCOMPARE(exitCode, 0);
        QCOMPARE(caption, window);
        QVERIFY(dialogs.shown.isEmpty());
    }

    // A station folder copied from a DOS or Windows station, its names in
    // capitals; main.ini saved by a Linux editor as UTF-8, with an umlaut in
    // the machine directory, and norvane.ini by Notepad as UTF-8 with a mark.
    void stationCopiedFromWindows()
    {
        test::ScratchDir station;
        const test::EnvGuard programDir("NORVANE_DIR", station.path().toLocal8Bit());
        const QString machines = station.mkdir(QStringLiteral("maschinen_Fräse/"));
        const QByteArray profile = tools::profileFromLines({"[SENDEN]", "COM=1", "BAUD=9600", "DATA=8",
                                                            "[EMPFANG]", "BAUD=9600", "DATA=8"});
        for (const QString &name : {QStringLiteral("FRAESE.MFI"), QStringLiteral("DREHE.MFI"), QStringLiteral("Säge.mfi")})
            station.write(QStringLiteral("maschinen_Fräse/") + name, profile);
        station.write("MAIN.INI", QStringLiteral("[path]\nmachine=%1\n").arg(machines).toUtf8());
        station.write("NORVANE.INI", "\xEF\xBB\xBF" + QStringLiteral("[main]\r\nmaschine=%1DREHE\r\n").arg(machines).toUtf8());

        test::RecordingDialogs dialogs;
        test::WarningLog log;
        QStringList listed;
        QString machine;
        bool sendEnabled = false;
        QTimer::singleShot(0, [&] {
            auto *main = qobject_cast<station::TUebertragung *>(visibleTopLevel(QStringLiteral("Norvane")));
            if (!main)
                return;
            for (int i = 0; i < main->Maschinenliste->count(); ++i)
                listed << main->Maschinenliste->item(i)->text();
            machine = main->MName->text();
            sendEnabled = main->Senden->isEnabled();
            main->close();
        });
        QCOMPARE(station::RunNorvane(app(), {}), 0);
        QCOMPARE(listed, (QStringList{"DREHE", "FRAESE", "SÄGE"}));
        QCOMPARE(machine, QStringLiteral("DREHE"));
        QVERIFY(sendEnabled);
        QCOMPARE(dialogs.shown, QStringList());
        QCOMPARE(log.lines, QStringList());
    }

    // "/S" with a relative "/D=": the file in the folder the program was
    // started in goes out. The operator closes the window during the send;
    // the program ends only when the file end has left the port, also when
    // the machine holds it back at the very end.
    void automaticSendEndsWhenTheFileEndHasLeft()
    {
        const QByteArray program = "G0 X0 Z5\nG1 X10 F100\nG1 Z-2\nM30\n";
        const QByteArray fileEnd(200, '%');
        const QByteArray stream = "\n" + program + fileEnd + "\n";
        test::SimulatedMachine machine;
        QVERIFY(machine.start({"--baud", "9600", "--xoff-after", QString::number(stream.size() - 60),
                               "--xoff-hold", "1000"}));
        machine.dir.write("main.ini", "[path]\r\noutbox=" + machine.dir.mkdir("ausgang/").toUtf8() + "\r\n");
        test::ScratchDir startFolder;
        startFolder.write("FAST.mfi", tools::profileFromLines({"[SENDEN]", "COM=1", "BAUD=9600", "DATA=8",
                                                               "FLUSS=XOn-XOff", "ZDATEIENDE=37",
                                                               "ZADATEIENDE=200", "ENDE=10", "AUTO=1",
                                                               "[EMPFANG]", "BAUD=9600", "DATA=8"}));
        startFolder.write("prog.nc", program);

        test::RecordingDialogs dialogs;
        const QString previous = QDir::currentPath();
        QDir::setCurrent(startFolder.path());
        // The operator closes the send window while the program goes out,
        // or after a while when it never does.
        QTimer closeBox;
        closeBox.setInterval(5);
        QDeadlineTimer patience(10000);
        connect(&closeBox, &QTimer::timeout, &closeBox, [&closeBox, &patience] {
            auto *sendWindow = QApplication::activeModalWidget();
            const auto *status = sendWindow ? sendWindow->findChild<QStatusBar *>() : nullptr;
            if (status
                && (status->currentMessage().startsWith(QStringLiteral("Übertragung läuft"))
                    || patience.hasExpired())) {
                closeBox.stop();
                sendWindow->close();
            }
        });
        closeBox.start();
        const int exitCode = station::RunNorvane(app(), {QStringLiteral("/S/M=FAST/D=prog.nc")});
        QDir::setCurrent(previous);
        QCOMPARE(exitCode, 0);
        QCOMPARE(dialogs.shown, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(machine.recorded().size(), stream.size(), 5000);
        QCOMPARE(machine.recorded(), stream);
    }
};

QTEST_MAIN(TstProgram)
#include "tst_program.moc"
