// The received-text editor: bytes kept as they came, the change signal only
// for the operator's edits, appends that do not slow down as the document
// grows, and the bookmark keys.

#include "station/rxeditor.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QtTest>

using norvane::station::RxEditor;

namespace {

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int c = 0; c < 256; ++c) {
        if (c != '\r' && c != '\n')
            bytes += char(c);
    }
    return bytes;
}

QByteArray text(const RxEditor &editor)
{
    return editor.Text();
}

// Milliseconds for count appends of one line each.
qint64 appendTime(RxEditor &editor, int count)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        editor.AppendLines("N10 G01 X12.5 Y-3.25 F400\r\n");
    return clock.elapsed();
}

// Drags data over the editor and drops it at a position of the text, as the
// window system does; the actions that the drag's source is told, at the
// entry and at the drop.
std::pair<int, int> drop(RxEditor &editor, const QMimeData &data, long position,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const auto at = static_cast<unsigned long>(position);
    const QPoint point(int(editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, long(at))) + 1,
                       int(editor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, long(at))) + 2);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    const auto told = [](const QDropEvent &event) {
        return int(event.isAccepted() ? event.dropAction() : Qt::IgnoreAction);
    };
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor.viewport(), &enter);
    QDropEvent dropped(point, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(editor.viewport(), &dropped);
    return {told(enter), told(dropped)};
}

} // namespace

class TstRxEditor : public QObject
{
    Q_OBJECT

private slots:
    // Every byte comes out as it went in, and shows as its Windows-1252
    // character; control bytes and the five bytes that the code page leaves
    // undefined show as symbols.
    void keepsEveryByte()
    {
        RxEditor editor;
        QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS),
                 long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE));
        QCOMPARE(editor.eolMode(), QsciScintilla::EolWindows);
        QVERIFY(!editor.lexer());
        const QByteArray bytes = allByteValues() + "\r\n" + allByteValues() + "\r\n";
        editor.AppendLines(allByteValues() + "\r\n");
        editor.AppendLines(allByteValues() + "\r\n");
        QCOMPARE(text(editor), bytes);
        QCOMPARE(editor.lines(), 3);  // two lines and the empty one after the last CR LF

        editor.AppendLines("\x80\x82\x83\x84\x85\x8a\x99\x9f \xa0\xe4\xff\r\n");
        QCOMPARE(editor.text(2), QStringLiteral("€‚ƒ„…Š™Ÿ \u00a0äÿ\r\n"));
        const auto shown = [&editor](const QByteArray &character) {
            char symbol[16] = {};
            editor.SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, character.constData(), symbol);
            return QByteArray(symbol);
        };
        QCOMPARE(shown("\x01"), QByteArray("SOH"));
        QCOMPARE(shown("\x1f"), QByteArray("US"));
        editor.AppendLines("\x81\x8d\x8f\x90\x9d\r\n");
        QCOMPARE(editor.text(3), QStringLiteral("\u0081\u008d\u008f\u0090\u009d\r\n"));
        for (const QChar undefined : editor.text(3).chopped(2))
            QCOMPARE(shown(QString(undefined).toUtf8()), "x" + QByteArray::number(undefined.unicode(), 16).toUpper());
        QCOMPARE(shown("€"), QByteArray());
        QCOMPARE(shown("ä"), QByteArray());
    }

    // Typed, composed and pasted text is stored in Windows-1252. A text with
    // a character that the code page lacks is refused whole rather than
    // stored as "?".
    void storesWindows1252_data()
    {
        QTest::addColumn<QString>("input");  // "key", "compose", "preedit" or "paste"
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QByteArray>("stored");  // empty: refused
        QTest::newRow("key €") << "key" << "€" << QByteArray("\x80");
        QTest::newRow("key „") << "key" << "„" << QByteArray("\x84");
        QTest::newRow("key ä") << "key" << "ä" << QByteArray("\xe4");
        QTest::newRow("key Ω") << "key" << "Ω" << QByteArray();
        QTest::newRow("composed ™Ž") << "compose" << "™Ž" << QByteArray("\x99\x8e");
        QTest::newRow("composed aΩ") << "compose" << "aΩ" << QByteArray();
        QTest::newRow("composing ä") << "preedit" << "ä" << QByteArray("\xe4");
        QTest::newRow("composing Ω") << "preedit" << "Ω" << QByteArray();
        QTest::newRow("pasted –—") << "paste" << "–—" << QByteArray("\x96\x97");
        QTest::newRow("pasted X→Y") << "paste" << "X→Y" << QByteArray();
    }
    void storesWindows1252()
    {
        QFETCH(QString, input);
        QFETCH(QString, characters);
        QFETCH(QByteArray, stored);

        RxEditor editor;
        editor.AppendLines("N10\r\n");
        editor.setCursorPosition(0, 1);
        QSignalSpy changed(&editor, &RxEditor::changed);
        if (input == "key") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, characters);
            QApplication::sendEvent(&editor, &press);
        } else if (input == "compose") {
            QInputMethodEvent composed;
            composed.setCommitString(characters);
            QApplication::sendEvent(&editor, &composed);
        } else if (input == "preedit") {
            // What an input method shows while the operator composes.
            QInputMethodEvent composing(characters, {});
            QApplication::sendEvent(&editor, &composing);
        } else {
            QApplication::clipboard()->setText(characters);
            editor.paste();
        }
        QCOMPARE(text(editor), "N" + stored + "10\r\n");
        QCOMPARE(changed.isEmpty(), stored.isEmpty());
    }

    void programChangesAreNoEdits()
    {
        RxEditor editor;
        QSignalSpy changed(&editor, &RxEditor::changed);
        editor.AppendLines("N10\r\n");
        editor.setCursorPosition(0, 3);
        QTest::keyClicks(&editor, "X");
        QCOMPARE(changed.count(), 1);
        editor.AppendLines("N20\r\n");
        QCOMPARE(text(editor), QByteArray("N10X\r\nN20\r\n"));
        // A line typed at the end stays a line of its own.
        editor.setCursorPosition(2, 0);
        QTest::keyClicks(&editor, "Y");
        editor.AppendLines("N30\r\n");
        QCOMPARE(text(editor), QByteArray("N10X\r\nN20\r\nY\r\nN30\r\n"));
        QCOMPARE(changed.count(), 2);
        // The operator's typing is undone, the program's appends are not.
        editor.undo();
        editor.undo();
        QCOMPARE(text(editor), QByteArray("N10\r\nN20\r\n\r\nN30\r\n"));
        QVERIFY(!editor.isUndoAvailable());
        QCOMPARE(changed.count(), 4);
        editor.ClearAll();
        QVERIFY(editor.IsEmpty());
        editor.undo();
        QVERIFY(editor.IsEmpty());
        QCOMPARE(changed.count(), 4);
    }

    void operatorEdits_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("fires");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("typing") << "type" << true << QByteArray("N1X0\r\nN20\r\n");
        QTest::newRow("line break is CR LF") << "return" << true << QByteArray("N1\r\n0\r\nN20\r\n");
        QTest::newRow("delete") << "delete" << true << QByteArray("N1\r\nN20\r\n");
        QTest::newRow("backspace") << "backspace" << true << QByteArray("N0\r\nN20\r\n");
        QTest::newRow("cut") << "cut" << true << QByteArray("\r\nN20\r\n");
        QTest::newRow("paste") << "paste" << true << QByteArray("N1\xe4\x80" "0\r\nN20\r\n");
        QTest::newRow("undo") << "undo" << true << QByteArray("N10\r\nN20\r\n");
        QTest::newRow("redo") << "redo" << true << QByteArray("N1X0\r\nN20\r\n");
        QTest::newRow("copy") << "copy" << false << QByteArray("N10\r\nN20\r\n");
        QTest::newRow("select all") << "selectall" << false << QByteArray("N10\r\nN20\r\n");
        QTest::newRow("caret") << "caret" << false << QByteArray("N10\r\nN20\r\n");
    }
    void operatorEdits()
    {
        QFETCH(QString, edit);
        QFETCH(bool, fires);
        QFETCH(QByteArray, result);

        RxEditor editor;
        editor.AppendLines("N10\r\nN20\r\n");
        editor.setCursorPosition(0, 2);
        if (edit == "undo" || edit == "redo") {
            QTest::keyClicks(&editor, "X");
            editor.undo();
        }
        QSignalSpy changed(&editor, &RxEditor::changed);
        if (edit == "type")
            QTest::keyClicks(&editor, "X");
        else if (edit == "return")
            QTest::keyClick(&editor, Qt::Key_Return);
        else if (edit == "delete")
            QTest::keyClick(&editor, Qt::Key_Delete);
        else if (edit == "backspace")
            QTest::keyClick(&editor, Qt::Key_Backspace);
        else if (edit == "cut") {
            editor.setSelection(0, 0, 0, 3);
            editor.cut();
        } else if (edit == "paste") {
            QApplication::clipboard()->setText(QStringLiteral("ä€"));
            editor.paste();
        } else if (edit == "undo")
            editor.redo(), changed.clear(), editor.undo();
        else if (edit == "redo")
            editor.redo();
        else if (edit == "copy") {
            editor.setSelection(0, 0, 0, 3);
            editor.copy();
        } else if (edit == "selectall")
            editor.selectAll();
        else if (edit == "caret")
            QTest::keyClick(&editor, Qt::Key_Down);
        QCOMPARE(changed.count() > 0, fires);
        QCOMPARE(text(editor), result);
    }

    // Alt with a character key is for the window's mnemonics and menus, and
    // Ctrl and Super make a key a command: the editor types neither,
    // whatever text the layout gives the key (Cyrillic with Ctrl under a
    // Russian layout, Greek or arrows with AltGr held too). AltGr alone
    // types; Alt with an editing key keeps its meaning.
    void modifiedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("result");
        const QByteArray unchanged("N10\r\n");
        QTest::newRow("Alt+P") << int(Qt::Key_P) << int(Qt::AltModifier) << "p" << unchanged;
        QTest::newRow("Alt+Shift+X") << int(Qt::Key_X) << int(Qt::AltModifier | Qt::ShiftModifier) << "X"
                                     << unchanged;
        QTest::newRow("Alt+7") << int(Qt::Key_7) << int(Qt::AltModifier) << "7" << unchanged;
        QTest::newRow("Ctrl+F, Russian layout") << 0x410 << int(Qt::ControlModifier) << "а" << unchanged;
        QTest::newRow("Ctrl+Greek Omega") << 0x3a9 << int(Qt::ControlModifier) << "Ω" << unchanged;
        QTest::newRow("Ctrl+AltGr+Shift+Q")
            << int(Qt::Key_Q) << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::GroupSwitchModifier) << "Ω"
            << unchanged;
        QTest::newRow("Super+AltGr+I") << 0x2192 << int(Qt::MetaModifier | Qt::GroupSwitchModifier) << "→"
                                       << unchanged;
        QTest::newRow("Super+E") << int(Qt::Key_E) << int(Qt::MetaModifier) << "e" << unchanged;
        QTest::newRow("Ctrl+Ä") << int(Qt::Key_Adiaeresis) << int(Qt::ControlModifier) << "ä" << unchanged;
        QTest::newRow("AltGr+Q as X11 reports it")
            << int(Qt::Key_At) << int(Qt::GroupSwitchModifier) << "@" << QByteArray("N1@0\r\n");
        QTest::newRow("AltGr+7 as Ctrl+Alt")
            << int(Qt::Key_BraceLeft) << int(Qt::ControlModifier | Qt::AltModifier) << "{"
            << QByteArray("N1{0\r\n");
        QTest::newRow("Alt+Backspace undoes") << int(Qt::Key_Backspace) << int(Qt::AltModifier) << "\b"
                                              << QByteArray("N10\r\n");
        QTest::newRow("Ctrl+Backspace deletes a word") << int(Qt::Key_Backspace) << int(Qt::ControlModifier)
                                                       << "\b" << QByteArray("0\r\n");
    }
    void modifiedKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, typed);
        QFETCH(QByteArray, result);

        RxEditor editor;
        editor.AppendLines("N10\r\n");
        editor.setCursorPosition(0, 2);
        if (key == Qt::Key_Backspace && modifiers == Qt::AltModifier)
            QTest::keyClicks(&editor, "X");
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), typed);
        QApplication::sendEvent(&editor, &press);
        QCOMPARE(text(editor), result);
    }

    // A drag that carries files (a file manager's) inserts nothing and is
    // refused as such: a source told that a move was taken would delete the
    // file. Text is dropped as it is pasted.
    void drops_data()
    {
        QTest::addColumn<bool>("files");
        QTest::addColumn<int>("modifiers");  // of the drag; Shift moves
        QTest::addColumn<int>("told");       // the action the source is told
        QTest::addColumn<QByteArray>("result");
        const QByteArray unchanged("N10\r\n");
        QTest::newRow("file, copied") << true << int(Qt::NoModifier) << int(Qt::IgnoreAction) << unchanged;
        QTest::newRow("file, moved") << true << int(Qt::ShiftModifier) << int(Qt::IgnoreAction) << unchanged;
        QTest::newRow("text, copied") << false << int(Qt::NoModifier) << int(Qt::CopyAction)
                                      << QByteArray("X\x80N10\r\n");
        QTest::newRow("text, moved") << false << int(Qt::ShiftModifier) << int(Qt::MoveAction)
                                     << QByteArray("X\x80N10\r\n");
    }
    void drops()
    {
        QFETCH(bool, files);
        QFETCH(int, modifiers);
        QFETCH(int, told);
        QFETCH(QByteArray, result);

        RxEditor editor;
        editor.AppendLines("N10\r\n");
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QMimeData data;
        if (files)
            data.setUrls({QUrl::fromLocalFile(QStringLiteral("/home/nc/teil.nc"))});
        else
            data.setText(QStringLiteral("X€"));
        QCOMPARE(drop(editor, data, 0, Qt::KeyboardModifiers(modifiers)), std::pair(told, told));
        QCOMPARE(text(editor), result);
    }

    // The clipboard carries the family's code page.
    void copiesInWindows1252()
    {
        RxEditor editor;
        editor.AppendLines("\x80 \xe4\r\n");
        editor.setSelection(0, 0, 0, 3);
        editor.copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("€ ä"));
    }

    // Copy and paste inside the editor keep NUL bytes, whichever way they
    // go: the menu's, the keys (Ctrl+C and Ctrl+V by their key under a
    // Russian layout, Ctrl+Insert and Shift+Insert), cut, and the line cut.
    // Other programs read blanks in their place, as before.
    void nulBytesSurviveCopyAndPaste_data()
    {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("paste");
        QTest::addColumn<QByteArray>("result");
        const QByteArray copied("N1\0X\r\nN2\r\nN1\0X", 14);
        QTest::newRow("copy(), paste()") << "copy()" << "paste()" << copied;
        QTest::newRow("Ctrl+C, Ctrl+V, Russian layout") << "Ctrl+C" << "Ctrl+V" << copied;
        QTest::newRow("Ctrl+Insert, Shift+Insert") << "Ctrl+Insert" << "Shift+Insert" << copied;
        QTest::newRow("cut(), paste()") << "cut()" << "paste()" << QByteArray("\r\nN2\r\nN1\0X", 10);
        QTest::newRow("Ctrl+L cuts the line") << "Ctrl+L" << "Ctrl+V" << QByteArray("N2\r\nN1\0X\r\n", 10);
    }
    void nulBytesSurviveCopyAndPaste()
    {
        QFETCH(QString, copy);
        QFETCH(QString, paste);
        QFETCH(QByteArray, result);

        RxEditor editor;
        editor.AppendLines(QByteArray("N1\0X\r\nN2\r\n", 10));
        editor.setSelection(0, 0, 0, 4);
        const auto press = [&editor](int key, Qt::KeyboardModifiers modifiers, const QString &typed = {}) {
            QKeyEvent event(QEvent::KeyPress, key, modifiers, typed);
            QApplication::sendEvent(&editor, &event);
        };
        if (copy == "copy()")
            editor.copy();
        else if (copy == "cut()")
            editor.cut();
        else if (copy == "Ctrl+C")
            press(Qt::Key_C, Qt::ControlModifier, QStringLiteral("с"));
        else if (copy == "Ctrl+Insert")
            press(Qt::Key_Insert, Qt::ControlModifier);
        else if (copy == "Ctrl+L")
            press(Qt::Key_L, Qt::ControlModifier, QStringLiteral("д"));
        QVERIFY(!QApplication::clipboard()->text().contains(QChar(0)));
        editor.SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        if (paste == "paste()")
            editor.paste();
        else if (paste == "Ctrl+V")
            press(Qt::Key_V, Qt::ControlModifier, QStringLiteral("м"));
        else
            press(Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(text(editor), result);
    }

    // Appending costs the same in a long document as in a short one; with
    // Scintilla's modification notifications on it grows with the document.
    void appendsDoNotSlowDown()
    {
        RxEditor editor;
        appendTime(editor, 200);  // warm up
        editor.ClearAll();
        const qint64 shortDocument = appendTime(editor, 2000);
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += "N10 G01 X12.5 Y-3.25 F400\r\n";
        for (int i = 0; i < 300; ++i)
            editor.AppendLines(block);
        const qint64 longDocument = appendTime(editor, 2000);
        QVERIFY2(longDocument <= 4 * shortDocument + 50,
                 qPrintable(QStringLiteral("%1 ms against %2 ms").arg(longDocument).arg(shortDocument)));
    }

    void bookmarks()
    {
        RxEditor editor;
        editor.AppendLines("N10\r\nN20 G0\r\nN30\r\n");
        editor.setCursorPosition(1, 4);
        QTest::keyClick(&editor, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor.BookmarkLine(3), std::optional<int>(1));
        editor.setCursorPosition(2, 0);
        QTest::keyClick(&editor, Qt::Key_3, Qt::ControlModifier);
        int line = 0, column = 0;
        editor.getCursorPosition(&line, &column);
        QCOMPARE(line, 1);
        QCOMPARE(column, 4);

        // With Shift the digit keys give symbols; the key's position still counts.
        editor.setCursorPosition(0, 0);
        QKeyEvent sectionKey(QEvent::KeyPress, Qt::Key_section, Qt::ControlModifier | Qt::ShiftModifier, 12, 0, 0,
                             QStringLiteral("§"));
        QApplication::sendEvent(&editor, &sectionKey);
        QCOMPARE(editor.BookmarkLine(3), std::optional<int>(0));
        QApplication::sendEvent(&editor, &sectionKey);
        QCOMPARE(editor.BookmarkLine(3), std::nullopt);
        QCOMPARE(text(editor), QByteArray("N10\r\nN20 G0\r\nN30\r\n"));

        QTest::keyClick(&editor, Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier);
        editor.ClearAll();
        QCOMPARE(editor.BookmarkLine(7), std::nullopt);
    }
};

QTEST_MAIN(TstRxEditor)
#include "tst_rxeditor.moc"
