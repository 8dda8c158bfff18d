// The install as the README's install section tells it: the program and the
// example station folder into a prefix, a station folder made from the
// example for a group of operators, and the installed program started on it
// by an operator of that group. The build is installed as it is, so that the
// test needs nothing built twice.

#include "help/contactinfo.h"
#include "help/helpfiles.h"
#include "help/helpindex.h"
#include "history/historyfile.h"
#include "platform/error.h"
#include "station/reception.h"
#include "support/envguard.h"
#include "support/filerights.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace norvane;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a command to its end; its output when it failed.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + u' ' + arguments.join(u' ') + u'\n' + QString::fromLocal8Bit(process.readAll());
    return QString();
}

// The program's command line names files with "\": a "/" ends a switch.
QString windowsPath(QString path)
{
    return path.replace(u'/', u'\\');
}

// An operator of the station's group. As root: nobody and the group nogroup,
// a user other than the owner of the folder; otherwise the user running the
// test, whose own group the station gets.
struct Operator
{
    uid_t user = ::geteuid() == 0 ? test::FileRightsOf::Nobody : ::getuid();
    gid_t group = ::geteuid() == 0 ? test::FileRightsOf::NoGroup : ::getgid();
};

// The simulated machine, linked into the station folder under a name such as
// /dev/serial/by-id/ gives a USB adapter.
class Machine
{
public:
    Machine(const QString &link, const QString &record)
    {
        m_process.start(QStringLiteral(NORVANE_SIMMACHINE),
                        {"--link", link, "--baud", "4800", "--data", "7", "--parity", "even", "--stop", "2",
                         "--record", record});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(5000))
            m_device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    ~Machine()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The pseudo-terminal, empty when the machine did not start.
    QString device() const { return m_device; }

private:
    QProcess m_process;
    QString m_device;
};

} // namespace

class TstInstall : public QObject
{
    Q_OBJECT

private:
    test::ScratchDir m_dir;
    const Operator m_operator{};
    QString m_prefix = m_dir.path(QStringLiteral("opt/norvane/"));
    QString m_station = m_dir.path(QStringLiteral("srv/norvane/"));
    QString m_runtime = m_dir.path(QStringLiteral("laufzeit/"));
    QString m_link = m_station + QStringLiteral("usb-Simulated_Machine_%1-if00-port0").arg(::getpid());

    // Starts the installed program as the operator, as the README's
    // launcher does, on the station folder.
    // On Qt's offscreen platform, or, given display, as outside a desktop:
    // no platform chosen, and no display but that one (none when empty).
    void startStation(QProcess &station, const QStringList &arguments,
                      const std::optional<QString> &display = std::nullopt)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NORVANE_DIR"), m_station);
        env.insert(QStringLiteral("NORVANE_REGISTRY"), m_station + QStringLiteral("registry.reg"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        env.insert(QStringLiteral("HOME"), m_runtime);
        if (display) {
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(name));
            if (!display->isEmpty())
                env.insert(QStringLiteral("DISPLAY"), *display);
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        // Standard error in UTF-8, whatever the machine is set to.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        station.setProcessEnvironment(env);
        const QString program = m_prefix + QStringLiteral("bin/norvane");
        if (::geteuid() == 0) {
            station.start(QStringLiteral("setpriv"),
                          QStringList{"--reuid=" + QString::number(m_operator.user),
                                      "--regid=" + QString::number(m_operator.group), "--clear-groups", "--",
                                      program}
                              + arguments);
        } else {
            station.start(program, arguments);
        }
    }

private slots:
    void initTestCase()
    {
        // The operator must reach the prefix and the station folder.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                        | QFile::ExeOther));
        const QString failed = run(QStringLiteral(NORVANE_CMAKE),
                                   {"--install", QStringLiteral(NORVANE_BUILD_DIR), "--prefix", m_prefix});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));

        // The station folder, as the README makes it: a copy of the example
        // with the paths of main.ini and registry.reg set to where it is,
        // the operators' group on all of it, writable for the group, and
        // new files in its folders taking the group.
        const QString example = m_prefix + QStringLiteral("share/norvane/station");
        QDirIterator it(example, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        m_dir.mkdir(QStringLiteral("srv/norvane/"));
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            const QString copy = m_station + QDir(example).relativeFilePath(entry.filePath());
            QVERIFY(entry.isDir() ? QDir().mkpath(copy) : QFile::copy(entry.filePath(), copy));
        }
        for (const char *name : {"main.ini", "registry.reg"}) {
            QByteArray text = readFile(m_station + name);
            QVERIFY(text.contains(NORVANE_STATION_DIR "/"));
            text.replace(NORVANE_STATION_DIR "/", m_station.toUtf8());
            m_dir.write(QStringLiteral("srv/norvane/") + name, text);
        }
        const QString group = QString::number(m_operator.group);
        for (const QStringList &command : {QStringList{"chgrp", "-R", group, m_station},
                                           QStringList{"chmod", "-R", "g+rwX", m_station},
                                           QStringList{"find", m_station, "-type", "d", "-exec", "chmod", "g+s", "{}", "+"}}) {
            const QString commandFailed = run(command.first(), command.mid(1));
            QVERIFY2(commandFailed.isEmpty(), qPrintable(commandFailed));
        }

        // The operator's own runtime directory, as a login gives it.
        m_dir.mkdir(QStringLiteral("laufzeit/"));
        QCOMPARE(::chown(QFile::encodeName(m_runtime).constData(), m_operator.user, m_operator.group), 0);
        QVERIFY(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void installsProgramAndExample()
    {
        for (const char *program : {"bin/norvane", "bin/mkprofile"})
            QVERIFY2(QFileInfo(m_prefix + program).isExecutable(), program);
        const QString example = m_prefix + QStringLiteral("share/norvane/station/");
        for (const char *file : {"main.ini", "norvane.ini", "contact.ini", "registry.reg", "hilfe/norvane.txt",
                                 "hilfe/_Vorlage.doc"})
            QVERIFY2(QFileInfo(example + file).isFile(), file);
        for (const char *folder : {"maschinen", "eingang", "ausgang"}) {
            QVERIFY2(QFileInfo(example + folder).isDir(), folder);
            QVERIFY(QDir(example + folder).isEmpty());
        }
    }

    // What the help, the product information, "Ostrimel" and the history
    // need of the station folder, done with the operator's rights.
    void operatorUsesTheStationFolder()
    {
        const test::EnvGuard programDir("NORVANE_DIR", m_station.toLocal8Bit());
        const test::EnvGuard registry("NORVANE_REGISTRY", (m_station + "registry.reg").toLocal8Bit());
        const test::FileRightsOf operatorRights(m_operator.user, m_operator.group);
        try {
            const QString index = help::HelpFilePath(QStringLiteral("norvane"));
            const QStringList lines = help::SplitHelpIndexLines(help::ReadHelpIndex(index));
            QVERIFY(!lines.isEmpty());
            for (const QString &line : lines) {
                const auto document = help::PrepareHelpDocument(line, false);
                QVERIFY2(document && QFileInfo(*document).isFile(), qPrintable(line));
            }
            // A Word document made from the template, in the help folder.
            const auto word = help::PrepareHelpDocument(lines.first(), true);
            QVERIFY(word && QFileInfo(*word).isFile());
            help::WriteHelpIndex(index, lines.join(u'\n') + QStringLiteral("\nNotizen;Notizen"));

            QVERIFY(!help::ReadContactInfo().name1.isEmpty());

            station::SaveReceivedText(station::HandOverFilePath(), "N10 G0 X0\r\n");
            QCOMPARE(readFile(m_station + "Kiro.tmp"), QByteArray("N10 G0 X0\r\n"));

            QCOMPARE(history::ReadHistoryDir(), m_station);
            QFile appended(m_station + QStringLiteral("History.dat"));
            QVERIFY(appended.open(QIODevice::Append));
            appended.write("17.12.2026;NC;a.nc;/nc/\r\n17.12.2026;NC;a.nc;/nc/\r\n");
            appended.close();
            history::HistoryFile history;
            QVERIFY(history.Load(m_station, history::HistoryFilter::Alle));
            QCOMPARE(history.Purge(m_station), history::HistoryFile::Rewrite::Written);
        } catch (const Error &e) {
            QFAIL(qPrintable(e.text()));
        }
    }

    // An operator starts the installed program to send a program to the
    // machine without a click: a profile made with the installed mkprofile,
    // the machine's device named in [ports] by a link, open to the group as
    // the dialout group opens a serial port.
    void installedProgramSends()
    {
        QString failed = run(m_prefix + QStringLiteral("bin/mkprofile"),
                             {QStringLiteral(NORVANE_DEMO_SOURCE "/maschinen/FANUC_AUTO.txt"),
                              m_station + QStringLiteral("maschinen/FANUC_AUTO.mfi")});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(QFile::copy(QStringLiteral(NORVANE_DEMO_SOURCE "/nc/cone.ngc"), m_station + "ausgang/cone.ngc"));
        m_dir.write(QStringLiteral("srv/norvane/norvane.ini"),
                    "[main]\nport=0\n[ports]\nCOM1=" + m_link.toLocal8Bit() + "\n");

        const QString record = m_dir.path(QStringLiteral("empfangen.nc"));
        const Machine machine(m_link, record);
        QVERIFY(!machine.device().isEmpty());
        QCOMPARE(::chown(QFile::encodeName(machine.device()).constData(), uid_t(-1), m_operator.group), 0);
        QCOMPARE(::chmod(QFile::encodeName(machine.device()).constData(), 0660), 0);

        QProcess station;
        startStation(station, {"/S/M=" + windowsPath(m_station + "maschinen/FANUC_AUTO") + "/D="
                               + windowsPath(m_station + "ausgang/cone.ngc")});
        QVERIFY(station.waitForStarted());
        const QByteArray program = readFile(m_station + "ausgang/cone.ngc").replace("\r\n", "\n");
        const bool sent = QTest::qWaitFor(
            [&] { return readFile(record).contains(program) || station.state() == QProcess::NotRunning; }, 30000);
        const bool running = station.state() == QProcess::Running;
        station.terminate();
        station.waitForFinished();
        const QString errors = QString::fromLocal8Bit(station.readAllStandardError());
        QVERIFY2(running, qPrintable(errors));
        QVERIFY2(sent && readFile(record).contains(program), qPrintable(errors));
        QVERIFY2(!errors.contains(QLatin1String("lässt sich nicht öffnen")), qPrintable(errors));
    }

    void withoutDisplaySaysSoInGerman_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("lastLine");

        // Started from a terminal without a desktop, or by a service.
        QTest::newRow("no display") << QString()
                                    << "Norvane kann kein Fenster öffnen: keine grafische Oberfläche (DISPLAY und "
                                       "WAYLAND_DISPLAY sind nicht gesetzt).";
        // A display named, and no X server behind it.
        QTest::newRow("display not there") << ":4711"
                                           << "Norvane kann kein Fenster öffnen: keine Verbindung zur grafischen "
                                              "Oberfläche (DISPLAY „:4711“).";
    }

    // Not an abort with a core dump: a German line and exit code 1.
    void withoutDisplaySaysSoInGerman()
    {
        QFETCH(QString, display);
        QFETCH(QString, lastLine);
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/.X11-unix/X4711")));

        QProcess station;
        startStation(station, {}, display);
        QVERIFY(station.waitForFinished(30000));
        const QStringList lines
            = QString::fromUtf8(station.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(station.exitStatus() == QProcess::NormalExit, qPrintable(lines.join(u'\n')));
        QCOMPARE(station.exitCode(), 1);
        QCOMPARE(lines.value(lines.size() - 1), lastLine);
        if (display.isEmpty())
            QCOMPARE(lines.size(), 1);
    }

    // The commonest trouble on Linux: the operator may not open the device.
    // The box says "Achtung, keine Verbindung möglich!"; standard error says
    // which device and why.
    void deviceWithoutRightsSaysWhy()
    {
        m_dir.write(QStringLiteral("srv/norvane/norvane.ini"),
                    "[main]\nport=0\n[ports]\nCOM1=" + m_link.toLocal8Bit() + "\n");
        const Machine machine(m_link, m_dir.path(QStringLiteral("nichts.nc")));
        QVERIFY(!machine.device().isEmpty());
        // As root the operator is another user, who has no right to root's
        // pseudo-terminal; otherwise the terminal is closed to everyone.
        if (::geteuid() != 0)
            QCOMPARE(::chmod(QFile::encodeName(machine.device()).constData(), 0), 0);

        QProcess station;
        startStation(station, {"/S/M=" + windowsPath(m_station + "maschinen/FANUC_AUTO")});
        QVERIFY(station.waitForStarted());
        // In German, whatever the locale (C.UTF-8 here).
        const QRegularExpression expected(
            QStringLiteral("^COM1 \\(%1\\) lässt sich nicht öffnen: Zugriff verweigert$")
                .arg(QRegularExpression::escape(m_link)),
            QRegularExpression::MultilineOption);
        QString errors;
        const bool said = QTest::qWaitFor([&] {
            errors += QString::fromUtf8(station.readAllStandardError());
            return errors.contains(expected) || station.state() == QProcess::NotRunning;
        }, 30000);
        station.terminate();
        station.waitForFinished();
        QVERIFY2(said && errors.contains(expected), qPrintable(errors));
    }
};

QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
