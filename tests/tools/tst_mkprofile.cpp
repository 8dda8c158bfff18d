/*
 * Runs the mkprofile tool as a separate process on a text file in a scratch folder, with an output
 * file already in place. Each row expects either exit code 0, nothing on standard error and the
 * given records, or exit code 1, one exact error line and the old output left unchanged. records
 * reads a profile as a series of 256-byte blocks: the first byte of each gives the text's length,
 * and the text follows in Windows-1252.
 */
#include "platform/codec.h"
#include "support/scratchdir.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace norvane;

namespace {

// The texts of a profile's records.
QStringList records(const QByteArray &profile)
{
    QStringList texts;
    // A trailing block shorter than 256 bytes is ignored. The length byte is read unsigned, so 255
    // stays 255, and the slice always fits inside its block.
    for (qsizetype at = 0; at + 256 <= profile.size(); at += 256)
        texts << platform::decodeCp1252(profile.sliced(at + 1, static_cast<uchar>(profile[at])));
    return texts;
}

} // namespace

class TstMkProfile : public QObject
{
    Q_OBJECT

private slots:
    // A profile holds Windows-1252. A text that cannot become one exactly is
    // refused with the line at fault, and a profile already there stays as
    // it was.
    void makesAProfileOrRefuses_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("made");  // empty: refused
        QTest::addColumn<QString>("message");

        QTest::newRow("utf-8") << QStringLiteral("[MASCHINE]\nNAME=Fräse €\n").toUtf8()
                               << QStringList{"[MASCHINE]", "NAME=Fräse €"} << "";
        // The byte-order mark and the CR LF endings must both be stripped before the records are
        // made.
        QTest::newRow("utf-8 with mark, crlf") << "\xEF\xBB\xBF" + QStringLiteral("[MASCHINE]\r\nNAME=Säge\r\n").toUtf8()
                                               << QStringList{"[MASCHINE]", "NAME=Säge"} << "";
        QTest::newRow("windows-1252") << QByteArray("[MASCHINE]\r\nNAME=Fr\xE4se\r\n") << QStringList()
                                      << "line 2 is not UTF-8 (a Windows-1252 text? "
                                         "iconv -f WINDOWS-1252 -t UTF-8 converts it)";
        QTest::newRow("a letter that windows-1252 lacks")
            << QStringLiteral("[MASCHINE]\nNAME=Ωmega\n").toUtf8() << QStringList()
            << "line 2 holds \"Ω\" (U+03A9), which Windows-1252 lacks";
        // The wrench is a surrogate pair in QString but must be reported as one code point.
        QTest::newRow("beyond the basic plane") << QStringLiteral("NAME=Fräse 🔧\n").toUtf8() << QStringList()
                                                << "line 1 holds \"🔧\" (U+1F527), which Windows-1252 lacks";
        // "NAME=" plus 251 letters makes 256 bytes, one more than a length byte can count.
        QTest::newRow("too long") << "NAME=" + QByteArray(251, 'x') << QStringList()
                                  << "line 1 is longer than 255 bytes";
    }
    void makesAProfileOrRefuses()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, made);
        QFETCH(QString, message);
        test::ScratchDir dir;
        const QString in = dir.write("fraese.txt", text);
        // Known content already in the output, so a refused run can be checked to leave it
        // unchanged.
        const QByteArray before = "a profile made before";
        const QString out = dir.write("fraese.mfi", before);

        QProcess mkprofile;
        mkprofile.start(QStringLiteral(NORVANE_MKPROFILE), {in, out});
        QVERIFY(mkprofile.waitForFinished(30000));
        QFile result(out);
        QVERIFY(result.open(QIODevice::ReadOnly));
        const QString error = QString::fromUtf8(mkprofile.readAllStandardError());
        if (made.isEmpty()) {
            QCOMPARE(mkprofile.exitCode(), 1);
            // The whole standard error must be exactly "mkprofile: <input path>: <message>" and a
            // newline.
            QCOMPARE(error, QStringLiteral("mkprofile: %1: %2\n").arg(in, message));
            QCOMPARE(result.readAll(), before);
        } else {
            QCOMPARE(mkprofile.exitCode(), 0);
            QCOMPARE(error, QString());
            QCOMPARE(records(result.readAll()), made);
        }
    }
};

// The tool runs as a separate process, so the test needs no GUI.
QTEST_GUILESS_MAIN(TstMkProfile)
#include "tst_mkprofile.moc"
