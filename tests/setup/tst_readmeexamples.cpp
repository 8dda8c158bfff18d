// Every line of the README that starts the program with ./run, run as ./run
// runs it: in a copy of the demo folder, with the simulated machine on COM1,
// the folder as program directory and current directory. Each must open the
// window it promises, without a message, and an example that names a file to
// send must send it.

#include "station/commandline.h"
#include "station/main.h"
#include "station/program.h"
#include "support/envguard.h"
#include "support/modal.h"
#include "support/recordingdialogs.h"
#include "support/scratchdir.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStatusBar>
#include <QtTest>

using namespace norvane;

namespace {

const QString DemoDir = QStringLiteral(NORVANE_DEMO_DIR);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words of a shell command line without expansions: blanks separate,
// single and double quotes group, a backslash outside quotes takes the next
// character as it is, and "#" after a blank starts a comment.
QStringList shellWords(QStringView line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (quote == u'"' && c == u'\\' && i + 1 < line.size() && QStringView(u"\"\\$`").contains(line[i + 1]))
                word += line[++i];
            else
                word += c;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                words << std::exchange(word, QString());
            inWord = false;
            continue;
        }
        if (c == u'#' && !inWord)
            break;
        inWord = true;
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'\\' && i + 1 < line.size())
            word += line[++i];
        else
            word += c;
    }
    if (inWord)
        words << word;
    return words;
}

// The arguments of each README line that starts the program with ./run: in
// code blocks and in code spans, each example once.
QList<QStringList> readmeExamples()
{
    QList<QStringList> examples;
    const QString text = QString::fromUtf8(readFile(QStringLiteral(NORVANE_README)));
    QStringList commands;
    QString prose;
    bool fenced = false;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("```")))
            fenced = !fenced;
        else if (fenced || line.startsWith(QLatin1String("    ")))
            commands << line.trimmed();
        else
            prose += line + u'\n';
    }
    static const QRegularExpression span(QStringLiteral("`([^`]+)`"));
    for (const QRegularExpressionMatch &match : span.globalMatch(prose))
        commands << match.captured(1);
    for (const QString &command : std::as_const(commands)) {
        const QStringList words = shellWords(command);
        if (words.value(0) != QLatin1String("./run"))
            continue;
        if (!examples.contains(words.mid(1)))
            examples << words.mid(1);
    }
    return examples;
}

// What ./run sets up: the demo folder with the simulated machine linked at
// its ttyNC0, here in a copy of its own with the paths of its files moved
// along, so that a demo that runs meanwhile is left alone.
class DemoCopy
{
public:
    DemoCopy()
    {
        QDirIterator it(DemoDir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            const QString relative = QDir(DemoDir).relativeFilePath(entry.filePath());
            // The link and the records of a demo run are no part of the set-up.
            if (entry.isSymLink() || relative.startsWith(QLatin1String("sim")))
                continue;
            if (entry.isDir()) {
                m_dir.mkdir(relative + u'/');
                continue;
            }
            QByteArray bytes = readFile(entry.filePath());
            if (QStringList{"ini", "reg", "dat"}.contains(entry.suffix()))
                bytes.replace(DemoDir.toUtf8() + '/', m_dir.path().toUtf8());
            m_dir.write(relative, bytes);
        }
    }
    ~DemoCopy()
    {
        if (m_machine.state() != QProcess::NotRunning) {
            m_machine.kill();
            m_machine.waitForFinished();
        }
    }

    QString path() const { return m_dir.path(); }

    // The demo's Fanuc lathe on its line, recording what it receives.
    bool startMachine()
    {
        m_machine.start(QStringLiteral(NORVANE_SIMMACHINE),
                        {"--link", m_dir.path("ttyNC0"), "--baud", "4800", "--data", "7", "--parity", "even",
                         "--stop", "2", "--obey-xoff", "--record", received()});
        return m_machine.waitForStarted() && m_machine.waitForReadyRead(5000);
    }
    QString received() const { return m_dir.path("sim-empfangen.nc"); }

private:
    test::ScratchDir m_dir;
    QProcess m_machine;
};

// The window of the program that a check should look at: the transfer
// window that it opens modally, or else its main window.
QWidget *shownWindow(bool transfer)
{
    if (transfer)
        return QApplication::activeModalWidget();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowTitle() == QLatin1String("Norvane"))
            return w;
    }
    return nullptr;
}

} // namespace

class TstReadmeExamples : public QObject
{
    Q_OBJECT

private:
    test::ScratchDir m_runtime;

private slots:
    void initTestCase()
    {
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        QVERIFY2(QFileInfo(DemoDir + QStringLiteral("/maschinen/FANUC_0I-TF.mfi")).isFile(),
                 "the demo set-up is built with the program");
    }

    void examplesWork_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QList<QStringList> examples = readmeExamples();
        QVERIFY(!examples.isEmpty());
        for (const QStringList &arguments : examples)
            QTest::newRow(qPrintable((QStringList{"./run"} + arguments).join(u' '))) << arguments;
    }
    void examplesWork()
    {
        QFETCH(QStringList, arguments);
        DemoCopy demo;
        QVERIFY(demo.startMachine());
        const test::EnvGuard programDir("NORVANE_DIR", demo.path().toLocal8Bit());
        const test::EnvGuard registry("NORVANE_REGISTRY", (demo.path() + "registry.reg").toLocal8Bit());

        // What the example asks for, by the program's own rules.
        const station::CommandLineOptions cmd = station::ParseCommandLine(arguments);
        const bool transfer = cmd.CmdS || cmd.CmdE;
        const QString machine = cmd.CmdM.sliced(cmd.CmdM.lastIndexOf(u'\\') + 1);
        QString expectedWindow = QStringLiteral("Norvane");
        if (cmd.CmdS)
            expectedWindow = QStringLiteral("Senden an ") + machine;
        else if (cmd.CmdE)
            expectedWindow = QStringLiteral("Empfang von ") + machine;
        // A file to send, in a folder relative to the demo folder.
        const QString program = cmd.CmdS && !cmd.CmdD.isEmpty()
            ? QDir(demo.path()).absoluteFilePath(QString(cmd.CmdD).replace(u'\\', u'/'))
            : QString();

        test::RecordingDialogs dialogs;
        QString window;
        QString machineShown;
        QString status;
        bool sent = false;
        bool late = false;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            QWidget *shown = shownWindow(transfer);
            if (!shown || !shown->isVisible())
                return;
            look.stop();
            window = shown->windowTitle();
            if (!transfer)
                machineShown = qobject_cast<station::TUebertragung *>(shown)->MName->text();
            if (!program.isEmpty()) {
                const QByteArray lines = readFile(program).replace("\r\n", "\n");
                // A message ends the wait: the send will not come.
                sent = !lines.isEmpty() && QTest::qWaitFor([&] {
                    return readFile(demo.received()).contains(lines) || !dialogs.shown.isEmpty();
                }, 30000) && dialogs.shown.isEmpty();
                auto *bar = shown->findChild<QStatusBar *>();
                static_cast<void>(QTest::qWaitFor(
                    [&] { return bar->currentMessage() == QLatin1String("Übertragung beendet"); }, 5000));
                status = bar->currentMessage();
            }
            // A message a moment after the window opened is the example's too.
            QTest::qWait(300);
            shown->close();
        });
        look.start();
        // Whatever happens, the program ends.
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, this, [&] {
            late = true;
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            QApplication::closeAllWindows();
        });
        limit.start(60000);

        const QString startDir = QDir::currentPath();
        QDir::setCurrent(demo.path());
        const int exitCode = station::RunNorvane(*qApp, arguments);
        QDir::setCurrent(startDir);

        QVERIFY(!late);
        QCOMPARE(exitCode, 0);
        QCOMPARE(window, expectedWindow);
        QCOMPARE(dialogs.shown.join(u'\n'), QString());
        if (!transfer)
            QVERIFY(!machineShown.isEmpty() && machineShown != QLatin1String("Keine"));
        if (!program.isEmpty()) {
            QVERIFY2(sent, qPrintable(program + " did not reach the machine"));
            QCOMPARE(status, QStringLiteral("Übertragung beendet"));
        }
    }
};

QTEST_MAIN(TstReadmeExamples)
#include "tst_readmeexamples.moc"
