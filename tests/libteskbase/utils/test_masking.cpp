/*
 * Checks how secrets are shortened or cut out of plain values, URLs and free text. Each data slot
 * fills the table for the slot it is named after, which then runs once per row. The shortening
 * rule tested first comes back in the URL tests, where a masked item keeps the head of its value,
 * while cutting free text drops the whole rest of the line.
 */
#include "utils/masking.h"

#include <QtTest>

class TestMasking : public QObject {
    Q_OBJECT

private slots:
    void maskSecret_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("expected");
        // Half the length is kept, rounded down and four at most: 6 gives 3, 5 gives 2, 1 gives 0,
        // and the long token of 24 stops at 4.
        QTest::newRow("six: half") << "abcdef"
                                   << "abc...";
        QTest::newRow("five: half rounded down") << "abcde"
                                                 << "ab...";
        QTest::newRow("one") << "a"
                             << "...";
        // An empty secret still prints the dots, so it looks the same as one of a single
        // character.
        QTest::newRow("empty") << ""
                               << "...";
        QTest::newRow("long token: four at most") << "QUJDREVGR0hJSktMTU5PUA=="
                                                  << "QUJD...";
        // Lengths count UTF-16 units: x, two for the emoji, y and z make 5, and half is 2, which
        // would end inside the emoji. The cut moves back to 1. The lone emoji has 2 units, so its
        // cut moves from 1 to 0.
        QTest::newRow("surrogate pair not split") << QString::fromUtf8("x\xF0\x9F\x98\x80yz") << "x...";
        QTest::newRow("lone emoji") << QString::fromUtf8("\xF0\x9F\x98\x80") << "...";
    }
    void maskSecret()
    {
        QFETCH(QString, secret);
        QFETCH(QString, expected);
        QCOMPARE(utils::maskSecret(secret), expected);
    }

    void maskUrlQueryItems_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        const QString base = "https://svc.example:1100/join";
        QTest::newRow("masked item moves to the end")
            << base + "?token=abcdef&roomid=1" << base + "?roomid=1&token=abc...";
        QTest::newRow("two token items keep their order")
            << base + "?token=aaaaaaaaaa&x=1&token=bbbbbb" << base + "?x=1&token=aaaa...&token=bbb...";
        // The call lists token before tokenhex, and the masked items are appended in that order.
        QTest::newRow("key order decides, not query order")
            << base + "?tokenhex=0011223344&token=abcdef&r=2" << base + "?r=2&token=abc...&tokenhex=0011...";
        // Items that are not masked must not be decoded and encoded again: %2B would turn into a
        // plain plus, which many servers read as a space.
        QTest::newRow("other items keep their encoding")
            << base + "?a=%2B%2F&token=abcdefgh#frag" << base + "?a=%2B%2F&token=abcd...#frag";
        // The value decodes to ABCDEF, and half of it is ABC. Cutting the encoded text of 18
        // characters would have left "%41%".
        QTest::newRow("decoded value is masked") << base + "?token=%41%42%43%44%45%46" << base + "?token=ABC...";
        QTest::newRow("no listed item: unchanged") << base + "?roomid=1&x=%20" << base + "?roomid=1&x=%20";
        QTest::newRow("key is case-sensitive") << base + "?Token=abcdef" << base + "?Token=abcdef";
        QTest::newRow("no query") << base << base;
    }
    void maskUrlQueryItems()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        const QUrl masked = utils::maskUrlQueryItems(QUrl(url), { "token", "tokenhex" });
        // Both sides pass through QUrl and the same format, so a difference comes from the masking
        // and not from the spelling.
        QCOMPARE(masked.toString(QUrl::FullyEncoded), QUrl(expected).toString(QUrl::FullyEncoded));
    }

    void maskKeyValues_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The cut takes everything behind the key, even the harmless x=1, since free text does not
        // tell where a value ends.
        QTest::newRow("link: cut after token=") << "--url=https://h/?roomid=1&token=abc&x=1"
                                                << "--url=https://h/?roomid=1&token=...";
        // Both keys match at position 0, and the longer one, which the call also lists first, has
        // to win.
        QTest::newRow("tokenhex wins at the same position") << "tokenhex=ff00"
                                                            << "tokenhex=...";
        // Nothing follows the key here, not even an equals sign; the dots are still added.
        QTest::newRow("text ending in the key") << "my token"
                                                << "my token...";
        // Position beats list order: token starts at 2 and tokenhex at 10, though the call lists
        // tokenhex first.
        QTest::newRow("earliest key wins") << "a token=1 tokenhex=2"
                                           << "a token=...";
        QTest::newRow("no key: unchanged") << "--console"
                                           << "--console";
        QTest::newRow("case-sensitive") << "TOKEN=abc"
                                        << "TOKEN=abc";
    }
    void maskKeyValues()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(utils::maskKeyValues(text, { "tokenhex", "token" }), expected);
    }

    // What every record of a link or an argument goes through: a key is a key
    // however it is percent-encoded (Qt decodes it before the client reads
    // the token), and a URL's password is a secret too.
    void maskTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain key") << "--url=https://h/?roomid=1&token=abcSECRET"
                                   << "--url=https://h/?roomid=1&token=...";
        // %74 is the letter t. The key comes out decoded, and the rest of the text is cut as with
        // a plain key.
        QTest::newRow("encoded first letter") << "--url=https://h/?%74oken=abcSECRET&x=1"
                                              << "--url=https://h/?token=...";
        QTest::newRow("encoded inner letter") << "https://h/?tok%65n=abcSECRET"
                                              << "https://h/?token=...";
        QTest::newRow("encoded hex key") << "https://h/?tok%65nhex=ffSECRET"
                                         << "https://h/?tokenhex=...";
        QTest::newRow("password") << "--url=https://u:pwSECRET@h/?roomid=1"
                                  << "--url=https://u:...@h/?roomid=1";
        // %40 is an @ inside the password and does not end it; only the literal @ separates it
        // from the host.
        QTest::newRow("password with an encoded @") << "https://u:pw%40SECRET@h/"
                                                    << "https://u:...@h/";
        // Text without a secret must come back character for character, with its percent-encoding
        // untouched.
        QTest::newRow("no secret keeps its spelling") << "https://u@h/?a=%2B%2F"
                                                      << "https://u@h/?a=%2B%2F";
    }
    void maskTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(utils::maskTokens(text), expected);

        // The same link as a URL object, as the service client and the URL printer see it.
        const QUrl url(text.mid(text.indexOf(QLatin1String("http"))));
        if (url.isValid()) {
            const QString masked = utils::maskTokens(url).toString(QUrl::FullyDecoded);
            // Masking may keep up to four characters, such as "abcS" of abcSECRET, so the check
            // looks for the whole marker word, which no masked value can still contain.
            QVERIFY2(!masked.contains(QLatin1String("SECRET")), qPrintable(masked));
        }
    }
};

QTEST_GUILESS_MAIN(TestMasking)
#include "test_masking.moc"
