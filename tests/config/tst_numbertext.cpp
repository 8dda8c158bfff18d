/*
 * Tests ConvertNumberText, which returns a value and an ok flag. The rows fix the grammar: leading
 * spaces but not tabs, an optional sign for decimal only, and hex after $, 0x, 0X, x or X.
 * Conversion stops at the first bad character; ok is false and the value keeps the digits read so
 * far. Out-of-range text fails with a value no character code can take.
 */
#include "config/numbertext.h"

#include <QtTest>

using norvane::config::ConvertNumberText;

class TstNumberText : public QObject
{
    Q_OBJECT

private slots:
    void converts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("ok");

        // Failing rows still fix the value: "1a" keeps 1, "0x1G" keeps 1, "9.6" keeps 9, but "- 5"
        // and "\tab42" give 0.
        QTest::newRow("decimal") << "42" << 42 << true;
        QTest::newRow("leading blanks") << "  42" << 42 << true;
        QTest::newRow("leading tab") << "\t42" << 0 << false;
        QTest::newRow("trailing blank") << "42 " << 42 << false;
        QTest::newRow("plus") << "+7" << 7 << true;
        QTest::newRow("minus") << "-7" << -7 << true;
        QTest::newRow("minus zero") << "-0" << 0 << true;
        QTest::newRow("leading zeros") << "007" << 7 << true;
        QTest::newRow("sign then blank") << "- 5" << 0 << false;
        // The partial value drops the sign: "-5x" yields 5, not -5.
        QTest::newRow("minus 5 x") << "-5x" << 5 << false;
        QTest::newRow("sign admits no hex") << "-0x10" << 0 << false;
        QTest::newRow("sign before dollar") << "-$10" << 0 << false;
        QTest::newRow("decimal point") << "9.6" << 9 << false;

        QTest::newRow("dollar") << "$0D" << 13 << true;
        QTest::newRow("0x") << "0x0D" << 13 << true;
        QTest::newRow("0X") << "0X1f" << 31 << true;
        QTest::newRow("x") << "x1f" << 31 << true;
        QTest::newRow("X") << "X1F" << 31 << true;
        QTest::newRow("hex then junk") << "0x1G" << 1 << false;
        QTest::newRow("dollar alone") << "$" << 0 << false;
        QTest::newRow("0x alone") << "0x" << 0 << false;
        QTest::newRow("hex leading zeros") << "0x0000000011" << 17 << true;
        // Eight hex digits fill all 32 bits and are taken as int's bit pattern, so $FFFFFFFF is -1
        // and 0x80000000 is INT_MIN, while decimal 2147483648 fails.
        QTest::newRow("eight hex digits negative") << "$FFFFFFFF" << -1 << true;
        QTest::newRow("eight hex digits 8") << "0x80000000" << int(0x80000000u) << true;

        QTest::newRow("empty") << "" << 0 << false;
        QTest::newRow("blanks only") << "   " << 0 << false;
        QTest::newRow("letters") << "abc" << 0 << false;
        QTest::newRow("1a") << "1a" << 1 << false;

        QTest::newRow("max") << "2147483647" << 2147483647 << true;
        // The minimum is accepted although its magnitude is one above the maximum.
        QTest::newRow("min") << "-2147483648" << int(-2147483648LL) << true;
    }
    void converts()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, ok);
        // Both fields are compared, so the partial value of a failed parse is part of what is
        // tested.
        const auto number = ConvertNumberText(text);
        QCOMPARE(number.value, value);
        QCOMPARE(number.ok, ok);
    }

    // Out-of-range numbers fail with a value that no character code takes.
    void outOfRangeGivesNoCharacterCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("just above max") << "2147483648";
        QTest::newRow("just below min") << "-2147483649";
        QTest::newRow("nine hex digits") << "0x100000000";
        QTest::newRow("long digit run") << QString(400, QLatin1Char('9'));
        QTest::newRow("long hex run") << QStringLiteral("$") + QString(400, QLatin1Char('F'));
        QTest::newRow("long run then junk") << QString(40, QLatin1Char('7')) + QLatin1Char('x');
    }
    void outOfRangeGivesNoCharacterCode()
    {
        QFETCH(QString, text);
        const auto number = ConvertNumberText(text);
        QVERIFY(!number.ok);
        // Only the range is fixed; the exact failing value is left open.
        QVERIFY(number.value < 0 || number.value > 255);
    }
};

QTEST_GUILESS_MAIN(TstNumberText)
#include "tst_numbertext.moc"
