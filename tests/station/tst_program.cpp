#include "platform/dialogs.h"
#include "platform/instancelock.h"
#include "profiletext.h"
#include "station/program.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QApplication>
#include <QFile>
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
};

QTEST_MAIN(TstProgram)
#include "tst_program.moc"
