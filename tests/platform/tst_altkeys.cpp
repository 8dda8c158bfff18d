// Alt told from AltGr in key events as the platforms report them.

#include "platform/altkeys.h"

#include <QKeyEvent>
#include <QtTest>

using namespace norvane::platform;

// Lets addColumn and QFETCH carry AltUse values.
Q_DECLARE_METATYPE(AltUse)

class TstAltKeys : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a key event and the expected altUse result with X11 state, plus whether
    // isAltCharacter counts it. AltGr appears in the rows as a group switch, as Ctrl+Alt, or as
    // Alt with an extra native bit.
    void altUse_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("nativeModifiers");  // the X11 state
        QTest::addColumn<QString>("text");
        QTest::addColumn<AltUse>("use");
        QTest::addColumn<bool>("altCharacter");

        const int alt = Qt::AltModifier;
        const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
        QTest::newRow("letter") << int(Qt::Key_P) << 0 << 0u << "p" << AltUse::None << false;
        QTest::newRow("Alt+P") << int(Qt::Key_P) << alt << 0x8u << "p" << AltUse::Alt << true;
        QTest::newRow("Alt+Shift+P") << int(Qt::Key_P) << int(alt | Qt::ShiftModifier) << 0x9u << "P" << AltUse::Alt
                                     << true;
        QTest::newRow("Alt+7") << int(Qt::Key_7) << alt << 0x8u << "7" << AltUse::Alt << true;
        QTest::newRow("Alt+Ö") << int(Qt::Key_Odiaeresis) << alt << 0x8u << "ö" << AltUse::Alt << true;
        QTest::newRow("Alt+F4") << int(Qt::Key_F4) << alt << 0x8u << "" << AltUse::Alt << false;
        QTest::newRow("Alt+Backspace") << int(Qt::Key_Backspace) << alt << 0x8u << "\b" << AltUse::Alt << false;
        // X11 reports this AltGr key with no Qt modifiers at all, so it counts as None.
        QTest::newRow("AltGr+E, X11") << 0x20ac << 0 << 0x80u << "€" << AltUse::None << false;
        QTest::newRow("AltGr+Q as group switch") << int(Qt::Key_At) << int(Qt::GroupSwitchModifier) << 0u << "@"
                                                 << AltUse::AltGr << false;
        QTest::newRow("AltGr+7 as Ctrl+Alt") << int(Qt::Key_BraceLeft) << ctrlAlt << 0xcu << "{" << AltUse::AltGr
                                             << false;
        // Ctrl+Alt on a plain letter still counts as AltGr when it yields a printable "@".
        QTest::newRow("AltGr+Q as Ctrl+Alt on the letter") << int(Qt::Key_Q) << ctrlAlt << 0xcu << "@"
                                                           << AltUse::AltGr << false;
        QTest::newRow("AltGr reported as Alt with level 3")
            << int(Qt::Key_At) << alt << 0x88u << "@" << AltUse::AltGr << false;
        // Ctrl+Alt whose text is a control character counts as None, unlike the AltGr rows above,
        // which yield printable text.
        QTest::newRow("Ctrl+Alt+P, no character") << int(Qt::Key_P) << ctrlAlt << 0xcu << "\x10" << AltUse::None
                                                  << false;
    }
    void altUse()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, nativeModifiers);
        QFETCH(QString, text);
        QFETCH(AltUse, use);
        QFETCH(bool, altCharacter);

        // Scan code and virtual key are 0; only the native modifiers carry the X11 state.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), 0, 0, nativeModifiers, text);
        QCOMPARE(norvane::platform::altUse(event, true), use);
        // Other platforms have no X11 state: only the level-3 case differs.
        const bool level3 = use == AltUse::AltGr && modifiers == Qt::AltModifier;
        QCOMPARE(norvane::platform::altUse(event, false), level3 ? AltUse::Alt : use);
        if (!level3)
            QCOMPARE(isAltCharacter(event), altCharacter);
    }
};

QTEST_MAIN(TstAltKeys)
#include "tst_altkeys.moc"
