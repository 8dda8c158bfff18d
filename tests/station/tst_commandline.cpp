/*
 * Checks the station's command-line rules against a table of argument lists. The arguments are
 * joined without blanks, the first upper-case "/S" or "/E" anywhere in that text sets the send or
 * receive flag and is taken out, and "/M=" and "/D=" values run to the next slash.
 * AbsoluteSendFile is checked separately for how a file to send is placed under the start folder.
 * A last test feeds in a NUL, a replacement character and a very long value.
 */
#include "station/commandline.h"

#include <QtTest>

using norvane::station::AbsoluteSendFile;
using norvane::station::ParseCommandLine;

class TstCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("send");
        QTest::addColumn<bool>("receive");
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("file");

        QTest::newRow("none") << QStringList() << false << false << "" << "";
        QTest::newRow("send with machine, joined")
            << QStringList{"/S", "/M=MILL"} << true << false << "MILL" << "";
        QTest::newRow("blank stand-in")
            << QStringList{"/D=C:\\NC\\a&#&b.nc"} << false << false << "" << "C:\\NC\\a b.nc";
        QTest::newRow("quoted blank kept in one argument")
            << QStringList{"/M=MILL 1"} << false << false << "MILL 1" << "";
        QTest::newRow("unquoted blank splits, joining drops it")
            << QStringList{"/M=MILL", "1"} << false << false << "MILL1" << "";
        QTest::newRow("/E /S") << QStringList{"/E", "/S"} << true << true << "" << "";
        QTest::newRow("/S /E") << QStringList{"/S", "/E"} << true << true << "" << "";
        QTest::newRow("send switch inside machine value")
            << QStringList{"/M=/S"} << true << false << "" << "";
        // Traced: "/E" at the start of "/Eingang" is taken as the receive switch and removed,
        // which leaves "/D=C:ingang/x.nc"; the file value stops at the following slash, so it is
        // "C:ingang".
        QTest::newRow("receive switch inside file value")
            << QStringList{"/D=C:/Eingang/x.nc"} << false << true << "" << "C:ingang";
        QTest::newRow("lower case is no switch")
            << QStringList{"/s", "/e", "/m=MILL", "/d=x"} << false << false << "" << "";
        QTest::newRow("value ends at the next slash")
            << QStringList{"/M=MILL/D=part.nc"} << false << false << "MILL" << "part.nc";
        QTest::newRow("linux path with backslashes")
            << QStringList{"/S/M=\\home\\nc\\Fanuc/D=\\home\\nc\\part.nc"}
            << true << false << "\\home\\nc\\Fanuc" << "\\home\\nc\\part.nc";
        // Once the first "/S" is removed the text reads "/M=A/S", and the machine value stops at
        // the remaining slash, so it is "A".
        QTest::newRow("only the first send switch is removed")
            << QStringList{"/S/M=A/S"} << true << false << "A" << "";
        QTest::newRow("first machine switch counts")
            << QStringList{"/M=A/M=B"} << false << false << "A" << "";
        QTest::newRow("empty values") << QStringList{"/M=", "/D="} << false << false << "" << "";
        // The joined text is "hello/D=x.ncworld": "hello" comes before any switch and is dropped,
        // while "world" follows the file value with no slash between and so becomes part of it.
        QTest::newRow("text outside switches ignored")
            << QStringList{"hello", "/D=x.nc", "world"} << false << false << "" << "x.ncworld";
        // Replacement runs left to right without overlap: the first "&#&" in "a&#&#&b" becomes a
        // blank, and the remaining "#&b" is kept.
        QTest::newRow("blank stand-in overlapping")
            << QStringList{"/D=a&#&#&b"} << false << false << "" << "a #&b";
        QTest::newRow("blank stand-in cannot build a switch")
            << QStringList{"/&#&S"} << false << false << "" << "";
        QTest::newRow("editor hand-over file")
            << QStringList{"/S/M=MILL/D=C:\\Telvar\\Editor.$$$"}
            << true << false << "MILL" << "C:\\Telvar\\Editor.$$$";
    }
    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, send);
        QFETCH(bool, receive);
        QFETCH(QString, machine);
        QFETCH(QString, file);
        const auto options = ParseCommandLine(arguments);
        QCOMPARE(options.CmdS, send);
        QCOMPARE(options.CmdE, receive);
        QCOMPARE(options.CmdM, machine);
        QCOMPARE(options.CmdD, file);
    }

    void relativeFileFromTheStartFolder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("startFolder");
        QTest::addColumn<QString>("absolute");
        // A relative name is placed under the start folder, with backslashes turned into slashes
        // and no doubled separator when the folder already ends in one; a name that starts with a
        // slash or a backslash is returned unchanged.
        QTest::newRow("relative") << "prog.nc" << "/home/nc" << "/home/nc/prog.nc";
        QTest::newRow("relative with backslashes") << "sub\\prog.nc" << "/home/nc/" << "/home/nc/sub/prog.nc";
        QTest::newRow("start folder is the root") << "prog.nc" << "/" << "/prog.nc";
        QTest::newRow("absolute with backslashes") << "\\home\\prog.nc" << "/tmp" << "\\home\\prog.nc";
        QTest::newRow("absolute") << "/home/prog.nc" << "/tmp" << "/home/prog.nc";
        QTest::newRow("none") << "" << "/tmp" << "";
    }
    void relativeFileFromTheStartFolder()
    {
        QFETCH(QString, file);
        QFETCH(QString, startFolder);
        QFETCH(QString, absolute);
        QCOMPARE(AbsoluteSendFile(file, startFolder), absolute);
    }

    void oddInputIsHandledByTheRules()
    {
        // A NUL and a replacement character inside a value are kept as they are, and a value of
        // 200000 characters is not cut short and does not stop the "/S" after it from being found.
        const QString nul(QChar(0));
        auto options = ParseCommandLine({QStringLiteral("/M=a") + nul + QStringLiteral("b\uFFFD")});
        QCOMPARE(options.CmdM, QStringLiteral("a") + nul + QStringLiteral("b\uFFFD"));

        const QString huge = QStringLiteral("/D=") + QString(200000, QLatin1Char('x'));
        options = ParseCommandLine({huge, QStringLiteral("/S")});
        QVERIFY(options.CmdS);
        QCOMPARE(options.CmdD.size(), 200000);
    }
};

QTEST_GUILESS_MAIN(TstCommandLine)
#include "tst_commandline.moc"
