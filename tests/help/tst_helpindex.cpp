/*
 * Tests the help index functions: parsing a line into title and document, splitting text into
 * lines, reading and writing the index file, and preparing the document that a line names. Each
 * test builds its files in its own ScratchDir, and tests that resolve help paths point NORVANE_DIR
 * at it through an EnvGuard. Failures are compared by their text through errorOf, so a test checks
 * both that a call throws Error and the German message it carries. Files are read back with
 * contents, whose "<missing>" marker lets an absent file compare like any other value.
 */
#include "help/helpfiles.h"
#include "help/helpindex.h"
#include "platform/error.h"
#include "support/envguard.h"
#include "support/filerights.h"
#include "support/scratchdir.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace norvane;
using namespace norvane::help;

namespace {

// "<missing>" lets a QCOMPARE tell a file that does not exist from an empty one.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The text of the Error that call throws, or "<no error>".
template <typename F>
QString errorOf(F &&call)
{
    // Only Error is caught; any other exception leaves errorOf and fails the test.
    try {
        call();
    } catch (const Error &e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

class TstHelpIndex : public QObject
{
    Q_OBJECT

private slots:
    // The document name is everything after the first ';' with ".pdf" or ".doc" appended; an empty
    // pdf column means the line names no document.
    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pdf");   // empty: opens nothing
        QTest::addColumn<QString>("word");

        QTest::newRow("no semicolon") << "Title" << "Title" << "" << "";
        // A trailing ';' still names a document, with an empty name, so the file names are just
        // ".pdf" and ".doc".
        QTest::newRow("nothing after the semicolon") << "Title;" << "Title" << ".pdf" << ".doc";
        // Only the first ';' splits; later ones stay in the document name.
        QTest::newRow("further semicolons") << "A;b;c" << "A" << "b;c.pdf" << "b;c.doc";
        QTest::newRow("no title") << ";x" << "" << "x.pdf" << "x.doc";
        QTest::newRow("empty line") << "" << "" << "" << "";
        QTest::newRow("red title") << "-Title;x" << "-Title" << "x.pdf" << "x.doc";
        // Neither title nor document is trimmed.
        QTest::newRow("blanks kept") << " Titel ; Datei " << " Titel " << " Datei .pdf" << " Datei .doc";
    }

    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(QString, pdf);
        QFETCH(QString, word);

        QCOMPARE(ParseHelpIndexLine(line).HelpTitle, title);
        QCOMPARE(HelpDocumentFileName(line, false).value_or(QString()), pdf);
        QCOMPARE(HelpDocumentFileName(line, true).value_or(QString()), word);
        // This holds because a line with a ';' always yields at least ".pdf", so an empty pdf
        // column means exactly no document.
        QCOMPARE(ParseHelpIndexLine(line).HelpDocument.has_value(), !pdf.isEmpty());
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");

        // CR LF counts as one line end, while a lone CR or a lone LF each count as one, so "\n\r"
        // at 644 is two.
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("lone CR and lone LF") << "a\rb\nc" << QStringList{"a", "b", "c"};
        // A line end after the last line adds no empty line, yet "\r\n" alone at 646 gives one
        // empty line, and empty text gives none.
        QTest::newRow("line end after the last line") << "a\r\nb\r\n" << QStringList{"a", "b"};
        QTest::newRow("LF then CR is two line ends") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("empty lines count") << "\r\n\r\na" << QStringList{"", "", "a"};
        QTest::newRow("only a line end") << "\r\n" << QStringList{""};
        QTest::newRow("empty text") << "" << QStringList{};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(SplitHelpIndexLines(text), lines);
    }

    // The bytes are Windows-1252, and the test expects them to come back as Ü, ö, a no-break space
    // and €. An empty line sits in the middle, and there is no line end after "Ende".
    void indexRoundTripsByteForByte()
    {
        test::ScratchDir dir;
        test::EnvGuard programDir("NORVANE_DIR", dir.path().toLocal8Bit());
        const QByteArray bytes = "\xdc" "bersicht;Uebersicht\r\n-St\xf6rung\xa0\x80;St\r\n\r\nEnde";
        const QString path = dir.write("hilfe/norvane.txt", bytes);
        // The topic resolves to hilfe/<topic>.txt below NORVANE_DIR.
        QCOMPARE(HelpFilePath(QStringLiteral("norvane")), path);

        const QString text = ReadHelpIndex(path);
        QCOMPARE(SplitHelpIndexLines(text).first(), QStringLiteral("Übersicht;Uebersicht"));
        QVERIFY(text.contains(QStringLiteral("Störung\u00a0€")));

        // Joined with LF as the editor hands it over; the write turns each LF into CR LF, and the
        // join adds no end after "Ende", so the file must come back byte for byte.
        WriteHelpIndex(path, SplitHelpIndexLines(text).join(QLatin1Char('\n')));
        QCOMPARE(contents(path), bytes);

        // A shorter text replaces the file whole; no tail of the old one stays.
        WriteHelpIndex(path, QStringLiteral("a\nb\n"));
        // The line end after the last line is kept and written as CR LF.
        QCOMPARE(contents(path), QByteArray("a\r\nb\r\n"));
    }

    void indexFailures()
    {
        test::ScratchDir dir;
        const QString missing = dir.path("hilfe/norvane.txt");
        QCOMPARE(errorOf([&] { ReadHelpIndex(missing); }),
                 QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(missing));
        // A folder with the index's name fails to open with the same message as a missing file.
        dir.mkdir("hilfe/ordner.txt");
        QCOMPARE(errorOf([&] { ReadHelpIndex(dir.path("hilfe/ordner.txt")); }),
                 QStringLiteral("Datei %1 kann nicht geöffnet werden").arg(dir.path("hilfe/ordner.txt")));

        // Saving creates the file but not the help directory.
        const QString noDirectory = dir.path("fehlt/norvane.txt");
        QCOMPARE(errorOf([&] { WriteHelpIndex(noDirectory, QStringLiteral("x")); }),
                 QStringLiteral("Datei %1 kann nicht erstellt werden").arg(noDirectory));
        // The failed save leaves nothing behind.
        QVERIFY(!QFile::exists(noDirectory));
    }

    // After an install often only the index is opened up to the operators,
    // not its folder: the save then writes the file in place.
    void indexWritableInAReadOnlyFolder()
    {
        test::ScratchDir dir;
        const QString path = dir.write("hilfe/norvane.txt", "Alt;alt\r\n");
        const QString folder = dir.path("hilfe");
        const auto readOnlyFolder = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::ExeOther;
        const auto writableByAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup
            | QFile::ReadOther | QFile::WriteOther;
        // Nobody must reach the folder to find it read-only.
        QVERIFY(QFile::setPermissions(dir.path(), readOnlyFolder | QFile::WriteOwner));
        // The folder may be read and entered, but not written to; the file itself may be written
        // by anyone.
        QVERIFY(QFile::setPermissions(folder, readOnlyFolder));
        QVERIFY(QFile::setPermissions(path, writableByAll));
        QString error;
        {
            // For this scope the write runs under the rights FileRightsOf sets up. inForce
            // confirms they apply, so the write does not simply succeed as the folder's owner.
            const test::FileRightsOf nobody;
            QVERIFY(test::FileRightsOf::inForce());
            error = errorOf([&] { WriteHelpIndex(path, QStringLiteral("Neu;neu\nZwei")); });
        }
        QCOMPARE(error, QStringLiteral("<no error>"));
        QCOMPARE(contents(path), QByteArray("Neu;neu\r\nZwei"));
        // Only the index is in the folder, hidden files included, so the save wrote the file in
        // place and left no other file beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"norvane.txt"});

        // A write-protected index in that folder stays an error.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        {
            const test::FileRightsOf nobody;
            error = errorOf([&] { WriteHelpIndex(path, QStringLiteral("x")); });
        }
        // Owner write comes back before the comparisons, because a failing QCOMPARE returns early
        // and the scratch folder must still be removable.
        QVERIFY(QFile::setPermissions(folder, readOnlyFolder | QFile::WriteOwner));
        QCOMPARE(error, QStringLiteral("Datei %1 kann nicht erstellt werden").arg(path));
        // The refused write left the earlier text untouched.
        QCOMPARE(contents(path), QByteArray("Neu;neu\r\nZwei"));
    }

    void prepareDocument_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("word");
        QTest::addColumn<QByteArray>("existing");      // the document before, empty: none
        QTest::addColumn<bool>("templatePresent");
        QTest::addColumn<QString>("opened");           // below hilfe/, empty: nothing
        QTest::addColumn<QByteArray>("after");         // the document after, empty: none

        // PDF never makes a copy, even with a template present.
        QTest::newRow("PDF, never a copy") << "T;doc" << false << QByteArray() << true << "doc.pdf" << QByteArray();
        QTest::newRow("Word made from the template")
                << "T;doc" << true << QByteArray() << true << "doc.doc" << QByteArray("template");
        QTest::newRow("existing Word document kept")
                << "T;doc" << true << QByteArray("mine") << true << "doc.doc" << QByteArray("mine");
        // Without a template the Word path is still returned, but no file is created.
        QTest::newRow("no template: opened all the same")
                << "T;doc" << true << QByteArray() << false << "doc.doc" << QByteArray();
        QTest::newRow("no document") << "T" << true << QByteArray() << true << "" << QByteArray();
        // A backslash in the document name is taken as a path separator, so the template lands in
        // hilfe/sub.
        QTest::newRow("backslash is a separator")
                << "T;sub\\doc" << true << QByteArray() << true << "sub/doc.doc" << QByteArray("template");
    }

    void prepareDocument()
    {
        QFETCH(QString, line);
        QFETCH(bool, word);
        QFETCH(QByteArray, existing);
        QFETCH(bool, templatePresent);
        QFETCH(QString, opened);
        QFETCH(QByteArray, after);

        test::ScratchDir dir;
        test::EnvGuard programDir("NORVANE_DIR", dir.path().toLocal8Bit());
        dir.mkdir("hilfe/sub");
        if (templatePresent)
            dir.write("hilfe/_Vorlage.doc", "template");
        // The checked path is the expected document, or hilfe/doc.doc where nothing opens, so that
        // row also confirms no Word file was made.
        const QString document = dir.path("hilfe/") + (opened.isEmpty() ? QStringLiteral("doc.doc") : opened);
        // Only rows that open a document give existing text, so opened is never empty here.
        if (!existing.isEmpty())
            dir.write("hilfe/" + opened, existing);

        const std::optional<QString> result = PrepareHelpDocument(line, word);
        // The result is the full path below hilfe/, or nothing.
        QCOMPARE(result.value_or(QString()), opened.isEmpty() ? QString() : document);
        QCOMPARE(contents(document), after.isEmpty() ? QByteArray("<missing>") : after);
    }
};

QTEST_GUILESS_MAIN(TstHelpIndex)
#include "tst_helpindex.moc"
