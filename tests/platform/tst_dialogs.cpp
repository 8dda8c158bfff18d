/*
 * Checks the message boxes: how MessageBoxes sets up title, icon and buttons for each kind of
 * message, which button Enter and Escape choose, the full stop exceptionText adds to a message,
 * and that guarded() shows a thrown exception and returns. The setUp helpers are checked on boxes
 * never shown; question() is answered by a key press queued with pressInNextBox before the box
 * opens; guarded() is checked through RecordingDialogs, whose shown list holds what would have
 * appeared. initTestCase sets the title that plain and exception boxes carry.
 */
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/messageboxes.h"
#include "support/recordingdialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace norvane;
using namespace norvane::platform;

namespace {

QStringList buttonTexts(const QMessageBox &box)
{
    QStringList texts;
    for (const QAbstractButton *b : box.buttons())
        texts << b->text();
    // Sorted, so the comparison does not depend on the order in which the box lays out its
    // buttons.
    texts.sort();
    return texts;
}

// Answers the next modal message box with a key press once it is shown.
void pressInNextBox(Qt::Key key)
{
    // A zero timer fires once control returns to an event loop, here the loop the modal box runs
    // after it opens, so by then the box is the active modal widget.
    QTimer::singleShot(0, [key] {
        QWidget *box = QApplication::activeModalWidget();
        QVERIFY(box);
        QTest::keyClick(box, key);
    });
}

} // namespace

class TstDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all slots; plain and exception boxes must show this title.
    void initTestCase() { setApplicationTitle(QStringLiteral("Norvane")); }

    void plainMessage()
    {
        QMessageBox box;
        MessageBoxes::setUpMessage(box, QStringLiteral("Maschinendatei fehlerhaft!"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Norvane"));
        QCOMPARE(box.icon(), QMessageBox::NoIcon);
        QCOMPARE(box.text(), QStringLiteral("Maschinendatei fehlerhaft!"));
        QCOMPARE(buttonTexts(box), QStringList{"OK"});
    }

    void errorBox()
    {
        QMessageBox box;
        MessageBoxes::setUpErrorBox(box, QStringLiteral("Norvane ist bereits gestartet!"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Fehler"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(buttonTexts(box), QStringList{"&Abbrechen"});
        // The single Abbrechen button is also the one that Escape triggers.
        QCOMPARE(box.escapeButton(), box.buttons().first());
    }

    void question()
    {
        QMessageBox box;
        MessageBoxes::setUpQuestion(box, QStringLiteral("Trotzdem?"));
        QCOMPARE(box.windowTitle(), QStringLiteral("Warnung"));
        QCOMPARE(buttonTexts(box), (QStringList{"&Ja", "&Nein"}));
        QCOMPARE(box.defaultButton()->text(), QStringLiteral("&Ja"));
        QCOMPARE(box.escapeButton()->text(), QStringLiteral("&Nein"));
    }

    void questionAnswers_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yes");
        // Return picks the default button Ja; Escape picks the escape button Nein.
        QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape answers no") << int(Qt::Key_Escape) << false;
    }
    void questionAnswers()
    {
        QFETCH(int, key);
        QFETCH(bool, yes);
        MessageBoxes boxes;
        pressInNextBox(Qt::Key(key));
        QCOMPARE(boxes.question(QStringLiteral("Trotzdem?")), yes);
    }

    void exceptionBox()
    {
        QMessageBox box;
        MessageBoxes::setUpException(box, QStringLiteral("Fehler bei Bereichsprüfung."));
        QCOMPARE(box.windowTitle(), QStringLiteral("Norvane"));
        QCOMPARE(box.icon(), QMessageBox::Critical);
        QCOMPARE(buttonTexts(box), QStringList{"OK"});
    }

    // A full stop is added after a letter (umlauts included), a digit or a slash; none is added
    // after a quote, a full stop or an exclamation mark, and an empty message stays empty.
    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Fehler bei Bereichsprüfung" << "Fehler bei Bereichsprüfung.";
        QTest::newRow("digit") << "E/A-Fehler 5" << "E/A-Fehler 5.";
        QTest::newRow("closing quote") << "für 'Main'" << "für 'Main'";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("exclamation") << "Halt!" << "Halt!";
        QTest::newRow("slash") << "a/" << "a/.";
        QTest::newRow("umlaut") << "Größe ä" << "Größe ä.";
        QTest::newRow("empty") << "" << "";
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(exceptionText(message), shown);
    }

    void guardedShowsTheExceptionAndGoesOn()
    {
        // Both an Error and a std::runtime_error are shown as "exception: " plus their text, the
        // second with a full stop since it ends in a letter; the third call running shows that
        // neither escaped guarded().
        test::RecordingDialogs dialogs;
        bool after = false;
        guarded([] { throw Error(QStringLiteral("Ungültiger Datentyp für 'Main'")); });
        guarded([] { throw std::runtime_error("Cannot start x: No such file or directory"); });
        guarded([&] { after = true; });
        QVERIFY(after);
        QCOMPARE(dialogs.shown,
                 (QStringList{"exception: Ungültiger Datentyp für 'Main'",
                              "exception: Cannot start x: No such file or directory."}));
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
