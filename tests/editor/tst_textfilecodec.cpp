#include <QTest>
#include <QTextCodec>

#include "editor/textfilecodec.h"

// Reading bytes as text and back: whatever is found, writing the text again
// gives the bytes that were read.
class TestTextFileCodec : public QObject
{
    Q_OBJECT

private slots:
    void decodeFindsEncodingAndKeepsBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("encoding"); // "single-byte" for any Latin one
        QTest::addColumn<bool>("mark");
        QTest::addColumn<int>("textSize");

        QTest::newRow("valid UTF-8") << QByteArray("a\xc3\xa9") << QByteArray("UTF-8") << false << 2;
        QTest::newRow("UTF-8 mark alone") << QByteArray("\xef\xbb\xbf") << QByteArray("UTF-8") << true << 0;
        // A surrogate encoded in three bytes is no UTF-8 and must not be
        // "repaired" on saving.
        QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80z") << QByteArray("single-byte") << false << 5;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QByteArray("single-byte") << false << 2;
        QTest::newRow("UTF-8 cut at the end") << QByteArray("ab\xe2\x82") << QByteArray("single-byte") << false << 4;
        // An odd byte after a UTF-16 mark: no UTF-16 after all, so every byte
        // is a character; the NUL byte is kept, no longer cut off.
        QTest::newRow("UTF-16 LE mark, odd length")
            << QByteArray("\xff\xfe" "a\0b", 5) << QByteArray("single-byte") << false << 5;
        // The NUL character is kept, no longer cut off with what follows it.
        QTest::newRow("UTF-16 LE with a NUL character")
            << QByteArray("\xff\xfe" "a\0\0\0b\0", 8) << QByteArray("UTF-16LE") << true << 3;
        QTest::newRow("UTF-16 BE, surrogate pair")
            << QByteArray("\xfe\xff\xd8\x3d\xde\x00", 6) << QByteArray("UTF-16BE") << true << 2;
        // Kept as it is, and written back as it was.
        QTest::newRow("UTF-16 BE, lone surrogate")
            << QByteArray("\xfe\xff\xd8\x3d\x00\x41", 6) << QByteArray("UTF-16BE") << true << 2;
        // The NUL byte is kept, no longer cut off with what follows it.
        QTest::newRow("NUL byte in Latin-1") << QByteArray("caf\xe9\0rest", 9) << QByteArray("single-byte") << false
                                             << 9;
        QTest::newRow("NUL bytes in UTF-8") << QByteArray("\0before\0after \xc3\xa9\n", 17) << QByteArray("UTF-8")
                                            << false << 16;
    }

    void decodeFindsEncodingAndKeepsBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, mark);
        QFETCH(int, textSize);

        const TextFileCodec::Decoded decoded = TextFileCodec::decode(bytes);
        QVERIFY(decoded.valid);
        if (encoding == "single-byte")
            QVERIFY2(!TextFileCodec::hasByteOrderMark(decoded.encoding), decoded.encoding.constData());
        else
            QCOMPARE(decoded.encoding, encoding);
        QCOMPARE(decoded.byteOrderMark, mark);
        QCOMPARE(decoded.text.size(), textSize);

        QByteArray again;
        QVERIFY(TextFileCodec::encode(decoded.text, decoded.encoding, decoded.byteOrderMark, &again));
        QCOMPARE(again, bytes);
    }

    void encodeRefusesCharactersWithoutForm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("encodable");

        QTest::newRow("euro in Latin-1") << QString::fromUtf8("5 \u20ac") << QByteArray("ISO-8859-1") << false;
        QTest::newRow("euro in windows-1252") << QString::fromUtf8("5 \u20ac") << QByteArray("windows-1252") << true;
        QTest::newRow("Cyrillic in KOI8-R") << QString::fromUtf8("\u0434\u0430") << QByteArray("KOI8-R") << true;
        QTest::newRow("CJK in KOI8-R") << QString::fromUtf8("\u4e00") << QByteArray("KOI8-R") << false;
        QTest::newRow("lone surrogate in UTF-8") << QString(QChar(0xd800)) << QByteArray("UTF-8") << false;
        QTest::newRow("unknown encoding") << QStringLiteral("a") << QByteArray("no-such-codec") << false;
    }

    void encodeRefusesCharactersWithoutForm()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, encodable);

        QByteArray bytes("untouched");
        QCOMPARE(TextFileCodec::encode(text, encoding, false, &bytes), encodable);
        if (encodable) {
            QVERIFY(!bytes.contains('?'));
            QCOMPARE(TextFileCodec::decodeAs(bytes, encoding).text, text);
        } else {
            QCOMPARE(bytes, QByteArray("untouched"));
        }
    }

    void lineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("majority");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<int>("count");

        QTest::newRow("none") << QStringLiteral("abc") << QStringLiteral("\n") << false << 0;
        QTest::newRow("CRLF") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("\r\n") << false << 2;
        QTest::newRow("LF CR is two ends") << QStringLiteral("a\n\rb") << QStringLiteral("\n") << true << 2;
        QTest::newRow("tie prefers LF") << QStringLiteral("a\r\nb\n") << QStringLiteral("\n") << true << 2;
        QTest::newRow("tie of CRLF and CR") << QStringLiteral("a\r\nb\r") << QStringLiteral("\r\n") << true << 2;
        QTest::newRow("mostly CR") << QStringLiteral("a\rb\rc\n") << QStringLiteral("\r") << true << 3;
        QTest::newRow("paragraph separator") << QString::fromUtf8("a\u2029b\nc\n") << QStringLiteral("\n") << true
                                             << 3;
        QTest::newRow("CR at the very end") << QStringLiteral("a\r") << QStringLiteral("\r") << false << 1;
    }

    void lineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, majority);
        QFETCH(bool, mixed);
        QFETCH(int, count);

        bool isMixed = !mixed;
        QCOMPARE(TextFileCodec::majorityLineEnd(text, &isMixed), majority);
        QCOMPARE(isMixed, mixed);
        const QList<QString> ends = TextFileCodec::lineEnds(text);
        QCOMPARE(ends.size(), count);
        QCOMPARE(ends.join(QString()).size(), text.count(QLatin1Char('\r')) + text.count(QLatin1Char('\n'))
                     + text.count(QChar::ParagraphSeparator));
    }

    // Texts longer than a piece are encoded and read back a piece at a time,
    // and give the bytes one conversion of the whole would: with characters
    // of several bytes, surrogate pairs and an encoding that switches
    // character sets across the places where pieces meet.
    void largeTextsAcrossPieces_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("around"); // the text where the first two pieces meet
        QTest::addColumn<int>("markSize"); // 0 for none
        const QString pair = QString::fromUtf8("\xf0\x9f\x98\x80"); // U+1F600, two UTF-16 units
        QTest::newRow("UTF-8, a pair across") << QByteArray("UTF-8") << QString(pair + pair) << 0;
        QTest::newRow("UTF-8, three-byte characters") << QByteArray("UTF-8") << QString::fromUtf8("\u20ac\u20ac\u20ac") << 3;
        QTest::newRow("UTF-16LE, a pair across") << QByteArray("UTF-16LE") << QString(pair + pair) << 2;
        QTest::newRow("ISO-2022-JP, a switch across") << QByteArray("ISO-2022-JP")
                                                       << QString::fromUtf8("\u65e5\u672cb\u8a9e") << 0;
        QTest::newRow("Latin-1") << QByteArray("ISO-8859-1") << QString::fromUtf8("\u00e9\u00e8") << 0;
    }

    void largeTextsAcrossPieces()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, around);
        QFETCH(int, markSize);
        // Two pieces and a bit, with the special characters where the
        // character pieces and, in UTF-8, the byte pieces meet.
        QString text(2 * TextFileCodec::piece + 100, QLatin1Char('x'));
        for (int at : {TextFileCodec::piece - 1, 2 * TextFileCodec::piece - 2})
            text.replace(at, around.size(), around);
        QTextCodec* codec = QTextCodec::codecForName(encoding);
        QVERIFY(codec);
        QTextCodec::ConverterState whole(QTextCodec::IgnoreHeader);
        const QByteArray expected = codec->fromUnicode(text.constData(), text.size(), &whole);
        QCOMPARE(whole.invalidChars, 0);

        QByteArray bytes;
        QVERIFY(TextFileCodec::encode(text, encoding, markSize > 0, &bytes));
        QCOMPARE(bytes.size(), expected.size() + markSize);
        QVERIFY(bytes.endsWith(expected));
        const TextFileCodec::Decoded decoded = TextFileCodec::decodeAs(bytes, encoding);
        QVERIFY(decoded.valid);
        QVERIFY(!decoded.tooLarge);
        QCOMPARE(decoded.byteOrderMark, markSize > 0);
        QVERIFY(decoded.text == text);
    }
};

QTEST_MAIN(TestTextFileCodec)
#include "tst_textfilecodec.moc"
