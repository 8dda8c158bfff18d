/*
 * Checks the Windows-1252 helpers: conversion between bytes and text at one character per byte,
 * the choice of encoding for configuration files, a question mark for characters the code page
 * lacks, and upper-casing that leaves alone letters whose capital is not in the code page. Each
 * slot feeds table rows to one function and compares the result.
 */
#include "platform/codec.h"

#include <QtTest>

using namespace norvane::platform;

class TstCodec : public QObject
{
    Q_OBJECT

private slots:
    void everyByteSurvivesARoundTrip()
    {
        // All 256 byte values, undefined ones included, must decode to 256 characters and encode
        // back to the same bytes, so any file content survives a round trip.
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = decodeCp1252(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(encodeCp1252(text), all);
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("G01 X10") << QStringLiteral("G01 X10");
        QTest::newRow("umlauts") << QByteArray("\xC4\xD6\xDC\xE4\xF6\xFC\xDF") << QStringLiteral("ÄÖÜäöüß");
        QTest::newRow("euro and quotes") << QByteArray("\x80\x84\x93") << QStringLiteral("€„“");
        // Bytes that the code page leaves undefined decode to the control character of the same
        // number: 0x81 gives U+0081.
        QTest::newRow("undefined byte") << QByteArray("\x81\x9D") << QStringLiteral("\u0081\u009D");
        // The size argument keeps the NUL inside; it decodes to a NUL character rather than ending
        // the text.
        QTest::newRow("nul") << QByteArray("a\0b", 3) << QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b");
    }
    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeCp1252(bytes), text);
    }

    // The one rule for configuration files.
    void decodesTextFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("encoding");
        const int cp1252 = int(TextEncoding::Windows1252);
        const int utf8 = int(TextEncoding::Utf8);
        const int utf16 = int(TextEncoding::Utf16Le);
        // Valid UTF-8 reads as UTF-8, with any leading mark dropped; an FF FE mark selects
        // UTF-16LE; anything else reads as Windows-1252, and a UTF-8 mark in front is dropped
        // there too.
        QTest::newRow("ascii") << QByteArray("port=1") << QStringLiteral("port=1") << utf8;
        QTest::newRow("utf-8") << QByteArray("Fr\xC3\xA4se") << QStringLiteral("Fräse") << utf8;
        QTest::newRow("utf-8, mark dropped") << QByteArray("\xEF\xBB\xBF[a]") << QStringLiteral("[a]") << utf8;
        QTest::newRow("windows-1252") << QByteArray("Fr\xE4se") << QStringLiteral("Fräse") << cp1252;
        QTest::newRow("mark before windows-1252") << QByteArray("\xEF\xBB\xBF" "Fr\xE4se") << QStringLiteral("Fräse")
                                                  << cp1252;
        // C0 AF is an overlong form and so invalid UTF-8; each byte then decodes alone, C0 to À
        // and AF to ¯.
        QTest::newRow("overlong form is no utf-8") << QByteArray("\xC0\xAF") << QStringLiteral("À¯") << cp1252;
        QTest::newRow("utf-8 cut off") << QByteArray("Fr\xC3") << QStringLiteral("FrÃ") << cp1252;
        QTest::newRow("utf-16le") << QByteArray("\xFF\xFE" "F\0\xE4\0\xAC\x20", 8) << QStringLiteral("Fä€") << utf16;
        // An odd last byte of UTF-16 is dropped: "F\0x" after the mark gives "F".
        QTest::newRow("utf-16le, odd last byte") << QByteArray("\xFF\xFE" "F\0x", 5) << QStringLiteral("F") << utf16;
    }
    void decodesTextFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(int, encoding);
        const DecodedText decoded = decodeTextFile(bytes);
        QCOMPARE(decoded.text, text);
        QCOMPARE(int(decoded.encoding), encoding);
    }

    void encodesOutsideTheCodePageAsQuestionMark()
    {
        QCOMPARE(encodeCp1252(QStringLiteral("Ωx€")), QByteArray("?x\x80"));
        // U+0085 does not encode to 0x85, which holds another character in the code page, whereas
        // U+0081 from the undefined position 0x81 does encode back in the round trip above.
        QCOMPARE(encodeCp1252(QStringLiteral("\u0085")), QByteArray("?"));
    }

    void upperCases_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("upper");
        QTest::newRow("ascii") << QStringLiteral("Drill.Mfi") << QStringLiteral("DRILL.MFI");
        QTest::newRow("umlauts") << QStringLiteral("fräse") << QStringLiteral("FRÄSE");
        // ß and µ have no single-character capital inside the code page, so they stay as they are.
        QTest::newRow("sharp s stays") << QStringLiteral("maß") << QStringLiteral("MAß");
        QTest::newRow("micro sign stays") << QStringLiteral("µm") << QStringLiteral("µM");
        // Their capitals come from the 0x80–0x9F range of the code page.
        QTest::newRow("letters above 0x80") << QStringLiteral("ÿšœž") << QStringLiteral("ŸŠŒŽ");
        QTest::newRow("outside the code page") << QStringLiteral("ωx") << QStringLiteral("ωX");
    }
    void upperCases()
    {
        QFETCH(QString, text);
        QFETCH(QString, upper);
        QCOMPARE(upperCp1252(text), upper);
    }
};

QTEST_GUILESS_MAIN(TstCodec)
#include "tst_codec.moc"
