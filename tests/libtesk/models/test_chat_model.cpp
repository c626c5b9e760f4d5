#include "../support/log_capture.h"
#include "models/chat_link_finder.h"
#include "models/chat_model.h"
#include "models/chat_msg.h"
#include "models/user_model.h"
#include "types/meta_types.h"
#include "utils/constants.h"

#include <QAbstractItemModelTester>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QtTest>

namespace {

ChatMsgInfo message(const QString& id, const QString& sender, const QString& text = QStringLiteral("hi"))
{
    return ChatMsgInfo(id, sender, text, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), {});
}

// Messages sent in batches of {count, text length}.
using Batches = QList<QPair<int, int>>;

ChatMsg* row(const ChatModel& model, int r)
{
    return model.data(model.index(r), ItemModelBase::ObjectRole).value<ChatMsg*>();
}

// The matches of the link pattern itself, by a backtracking engine.
QVector<QPair<int, int>> regexMatches(const QString& text)
{
    QVector<QPair<int, int>> out;
    QRegularExpressionMatchIterator it = constants::linkRegex.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append({ m.capturedStart(), m.capturedLength() });
    }
    return out;
}

QVector<QPair<int, int>> finderMatches(const QString& text)
{
    QVector<QPair<int, int>> out;
    for (const auto& m : ChatLinkFinder::find(text))
        out.append({ m.start, m.length });
    return out;
}

} // namespace

class TestChatModel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerSharedMetaTypes();
        QMetaType::registerConverter<ChatMsg*, QString>([](ChatMsg* m) { return m ? m->id() : QString(); });
    }

    void init() { LogCapture::start(flog::level::warning); }

    void html_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("html");
        QTest::newRow("www link in text") << "see www.example.com now"
                                          << R"(see <a href="http://www.example.com">www.example.com</a> now)";
        QTest::newRow("link alone, query and fragment")
            << "https://ex.com/a?b=1&c=2#frag"
            << R"(<a href="https://ex.com/a?b=1&c=2#frag">https://ex.com/a?b=1&amp;c=2#frag</a>)";
        QTest::newRow("markup and line feeds") << "<b>x</b> & \"q\"\nline2"
                                               << "&lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;<br/>line2";
        QTest::newRow("bare address is a mail link")
            << "write to user@host.example now"
            << R"(write to <a href="mailto:user@host.example">user@host.example</a> now)";
        QTest::newRow("bare address with a path is text") << "user@host.example/x?y=1"
                                                          << "user@host.example/x?y=1";
        QTest::newRow("bare address with a port is text") << "user@host.example:80"
                                                          << "user@host.example:80";
        QTest::newRow("mail link opens as mail") << "write mailto:a@b.com now"
                                                 << R"(write <a href="mailto:a@b.com">mailto:a@b.com</a> now)";
        QTest::newRow("upper-case mail scheme") << "MAILTO:a@b.com?subject=x"
                                                << R"(<a href="MAILTO:a@b.com?subject=x">MAILTO:a@b.com?subject=x</a>)";
        QTest::newRow("mail link keeps address, subject and body")
            << "mailto:a@b.com?subject=Hi&attach=/etc/passwd&body=see%20you&bcc=e@v.il&cc=x@y.z&to=q@r.s"
            << R"(<a href="mailto:a@b.com?subject=Hi&body=see%20you">)"
               R"(mailto:a@b.com?subject=Hi&amp;attach=/etc/passwd&amp;body=see%20you&amp;bcc=e@v.il&amp;cc=x@y.z&amp;to=q@r.s</a>)";
        QTest::newRow("mail field names in any case")
            << "mailto:a@b.com?SUBJECT=x&Attach=y&Body=z"
            << R"(<a href="mailto:a@b.com?SUBJECT=x&Body=z">mailto:a@b.com?SUBJECT=x&amp;Attach=y&amp;Body=z</a>)";
        QTest::newRow("mail link with nothing to keep") << "mailto:a@b.com?attach=x"
                                                        << R"(<a href="mailto:a@b.com">mailto:a@b.com?attach=x</a>)";
        QTest::newRow("mail link without its question mark")
            << "mailto:a@b.com&attach=x"
            << R"(<a href="mailto:a@b.com">mailto:a@b.com&amp;attach=x</a>)";
        QTest::newRow("mail link loses port, path and fragment")
            << "mailto:a@b.com:25/p?body=x#attach=y"
            << R"(<a href="mailto:a@b.com?body=x">mailto:a@b.com:25/p?body=x#attach=y</a>)";
        QTest::newRow("override and pop dropped")
            << QString::fromUtf8("rtl: \u202Eevil.exe\u202C end") << "rtl: evil.exe end";
        QTest::newRow("embeddings, isolates and marks dropped")
            << QString::fromUtf8("a\u202Ab\u202Bc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck")
            << "abcdefghijk";
        QTest::newRow("right-to-left letters stay") << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u0645")
                                                    << QString::fromUtf8("\u05E9\u05DC\u05D5\u05DD \u0645");
        QTest::newRow("override inside a link")
            << QString::fromUtf8("www.exa\u202Emple.com") << R"(<a href="http://www.example.com">www.example.com</a>)";
        QTest::newRow("script") << "<script>alert(1)</script>"
                                << "&lt;script&gt;alert(1)&lt;/script&gt;";
        QTest::newRow("file link stays text") << "file://evil/x.exe"
                                              << "file://evil/x.exe";
        QTest::newRow("smb link stays text") << "open smb://host/share now"
                                             << "open smb://host/share now";
        QTest::newRow("upper-case web scheme") << "HTTPS://Ex.com"
                                               << R"(<a href="HTTPS://Ex.com">HTTPS://Ex.com</a>)";
        QTest::newRow("attribute cannot be left")
            << "http://x.com/\"onmouseover=alert(1)"
            << R"(<a href="http://x.com/">http://x.com/</a>&quot;onmouseover=alert(1))";
        QTest::newRow("two links, line feed between")
            << "http://a.de\nwww.b.de"
            << R"(<a href="http://a.de">http://a.de</a><br/><a href="http://www.b.de">www.b.de</a>)";
        QTest::newRow("non-ASCII around a link") << "Grüße: www.straße.de"
                                                 << R"(Grüße: <a href="http://www.stra">www.stra</a>ße.de)";
        QTest::newRow("empty") << ""
                               << "";
    }
    void html()
    {
        QFETCH(QString, text);
        QFETCH(QString, html);
        QCOMPARE(ChatMsg::textToHtml(text), html);
    }

    // The finder must give exactly the pattern's matches, on text where the
    // pattern's alternatives and their backtracking meet.
    void finderAgreesWithThePattern_data()
    {
        QTest::addColumn<QString>("text");
        const char* samples[] = { "http://user@host.com:80/p/a?q=1#f", "mailto:x@y.z", "ab:c", "abc:", "abc://",
            "abc://@", "abc://u@", "abc://u@h", "abc:u@@h", "www.", "www.x", "wwww.x", "x@", "@x", "a;b@c:d", "abc:-x",
            "ftp://a:1:2", "www.a.b:x", "a.b/c?d#e!f\\g=h", "abc:/x", "abc://:x", "http://a.b/c~d*e%f+g", "é@x.y",
            "über:x", "x_y@z", "a:b:c:d@e", "1ab:c", "ab1:c", "http://h/p?q=a@b#x=y", "x@y..z" };
        for (const char* s : samples)
            QTest::newRow(s) << QString::fromUtf8(s);
    }
    void finderAgreesWithThePattern()
    {
        QFETCH(QString, text);
        QCOMPARE(finderMatches(text), regexMatches(text));
    }

    // Which alternative matched, and where the host ends: the link's target
    // depends on both.
    void finderKinds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("hostLength");
        QTest::addColumn<int>("length");
        QTest::newRow("scheme") << "http://u@h.de:8/p?q#f" << int(ChatLinkFinder::Kind::Scheme) << 13 << 21;
        QTest::newRow("scheme without slashes") << "mailto:a@b.c?x=1" << int(ChatLinkFinder::Kind::Scheme) << 12 << 16;
        QTest::newRow("www") << "www.x.org/p" << int(ChatLinkFinder::Kind::Www) << 9 << 11;
        QTest::newRow("address") << "a;b@c.d" << int(ChatLinkFinder::Kind::Address) << 7 << 7;
        QTest::newRow("address with a tail") << "a@c.d/x" << int(ChatLinkFinder::Kind::Address) << 5 << 7;
        // The letters and the colon do not lead to a host: the user part does.
        QTest::newRow("letters, colon, at") << "abc:@x" << int(ChatLinkFinder::Kind::Address) << 6 << 6;
    }
    void finderKinds()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(int, hostLength);
        QFETCH(int, length);
        const auto matches = ChatLinkFinder::find(text);
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches[0].start, 0);
        QCOMPARE(int(matches[0].kind), kind);
        QCOMPARE(matches[0].hostLength, hostLength);
        QCOMPARE(matches[0].length, length);
    }

    void finderAgreesWithThePatternOnRandomText()
    {
        // Characters that start, continue or end some part of the pattern,
        // plus a few that end every part.
        const QString alphabet = QStringLiteral("abwW.:/@-_1#?=&;%!\\~*+$, \nßé");
        QRandomGenerator rng(20240506);
        for (int n = 0; n < 20000; ++n) {
            QString text;
            const int len = rng.bounded(1, 24);
            for (int i = 0; i < len; ++i)
                text += alphabet.at(rng.bounded(alphabet.size()));
            if (rng.bounded(4) == 0)
                text.insert(rng.bounded(text.size() + 1), QStringLiteral("www."));
            if (rng.bounded(4) == 0)
                text.insert(rng.bounded(text.size() + 1), QStringLiteral("http://"));
            const auto expected = regexMatches(text);
            if (finderMatches(text) != expected)
                QFAIL(qPrintable(QStringLiteral("differs on \"%1\"").arg(text)));
        }
    }

    // Long runs of letters are what a backtracking engine takes quadratic
    // time on; the result must still be the plain escaped text, with a link
    // where there is one. (Its speed is measured in bench/.)
    void longTexts()
    {
        const QString letters(100000, QLatin1Char('a'));
        QCOMPARE(ChatMsg::textToHtml(letters), letters);
        const QString withLink = letters + QStringLiteral(" www.x.de <");
        const QString anchored = letters + QStringLiteral(" <a href=\"http://www.x.de\">www.x.de</a> &lt;");
        QCOMPARE(ChatMsg::textToHtml(withLink), anchored);
        // The pattern itself needs quadratic time here, so the comparison stays small.
        const QString colons = QString(QStringLiteral("abc:")).repeated(2500);
        QCOMPARE(finderMatches(colons), regexMatches(colons));
    }

    void modelAndMessages()
    {
        UserModel users;
        UserInfo ann;
        ann.name = QStringLiteral("Ann");
        ann.initials = QStringLiteral("AN");
        users.userUpdate(QStringLiteral("u1"), ann, {});

        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy size(&model, &ChatModel::sizeChanged);
        model.addChatMsg(message(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("<i>hey</i>")));
        model.addChatMsg(message(QStringLiteral("m2"), QStringLiteral("u2")));
        QCOMPARE(size.count(), 2);
        QCOMPARE(model.roleNames(), (QHash<int, QByteArray> { { 257, "chat" } }));

        ChatMsg* first = row(model, 0);
        QCOMPARE(first->fromDisplayName(), QStringLiteral("Ann"));
        QCOMPARE(first->initials(), QStringLiteral("AN"));
        QCOMPARE(first->text(), QStringLiteral("<i>hey</i>"));
        QCOMPARE(first->html(), QStringLiteral("&lt;i&gt;hey&lt;/i&gt;"));
        QCOMPARE(first->fromUserId(), QStringLiteral("u1"));
        QCOMPARE(first->messageType(), 0);
        QCOMPARE(first->contentType(), 0);
        QVERIFY(first->first() && first->last());
        QCOMPARE(first->parent(), nullptr);
        QCOMPARE(QQmlEngine::objectOwnership(first), QQmlEngine::CppOwnership);

        // A sender unknown when the message arrived keeps showing as its id.
        ChatMsg* second = row(model, 1);
        QCOMPARE(second->fromDisplayName(), QStringLiteral("u2"));
        QCOMPARE(second->initials(), QString());
        UserInfo bo;
        bo.name = QStringLiteral("Bo");
        users.userUpdate(QStringLiteral("u2"), bo, {});
        QCOMPARE(row(model, 1)->fromDisplayName(), QStringLiteral("u2"));

        QSignalSpy firstChanged(second, &ChatMsg::firstChanged);
        second->setFirst(true);
        second->setFirst(false);
        QCOMPARE(firstChanged.count(), 1);
    }

    void duplicateIdIsDropped()
    {
        LogCapture& log = LogCapture::start(flog::level::warning);
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addChatMsg(message(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("first")));
        QSignalSpy size(&model, &ChatModel::sizeChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.addChatMsg(message(QStringLiteral("m1"), QStringLiteral("u1"), QStringLiteral("second")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(size.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(row(model, 0)->text(), QStringLiteral("first"));
        const auto warnings = log.withMessage("chat message already exists in ChatModel");
        QCOMPARE(int(warnings.size()), 1);
        QCOMPARE(warnings.front().field("existingMsg"),
            QStringLiteral("ChatMsg[id=m1,from=u1,text=first,time=2024-05-06 07:08:09]"));
        QCOMPARE(warnings.front().field("newMsg"),
            QStringLiteral("ChatMsg[id=m1,from=u1,text=second,time=2024-05-06 07:08:09]"));
        QVERIFY(warnings.front().field("obj").startsWith(QStringLiteral("ChatModel(0x")));

        // Messages without an id collide after the first.
        model.addChatMsg(message(QString(), QStringLiteral("u1")));
        model.addChatMsg(message(QString(), QStringLiteral("u1")));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(log.count("chat message already exists in ChatModel"), 2);
    }

    // What arrived together is one insertion: one block of rows, one
    // sizeChanged, duplicates (of a row or within the block) dropped.
    void aBatchIsOneInsertion()
    {
        LogCapture& log = LogCapture::start(flog::level::warning);
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addChatMsg(message(QStringLiteral("m0"), QStringLiteral("u1")));
        QSignalSpy size(&model, &ChatModel::sizeChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QList<ChatMsgInfo> batch;
        for (int i = 1; i <= 100; ++i)
            batch << message(QStringLiteral("m%1").arg(i), QStringLiteral("u1"));
        batch.insert(50, message(QStringLiteral("m0"), QStringLiteral("u1"), QStringLiteral("again")));
        batch << message(QStringLiteral("m7"), QStringLiteral("u1"), QStringLiteral("twice"));
        model.addChatMsgs(batch);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.at(0).at(2).toInt(), 100);
        QCOMPARE(size.count(), 1);
        QCOMPARE(model.rowCount(), 101);
        for (int r = 0; r <= 100; ++r)
            QCOMPARE(row(model, r)->id(), QStringLiteral("m%1").arg(r));
        QCOMPARE(row(model, 7)->text(), QStringLiteral("hi"));
        QCOMPARE(log.count("chat message already exists in ChatModel"), 2);

        // A batch of duplicates only changes nothing.
        model.addChatMsgs({ message(QStringLiteral("m1"), QStringLiteral("u1")) });
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(size.count(), 1);
    }

    // The chat keeps its newest kMaxMsgs messages, however they arrive; the
    // oldest go as one block, their objects released.
    void boundKeepsTheNewest_data()
    {
        QTest::addColumn<QList<int>>("batches");
        const int max = ChatModel::kMaxMsgs;
        QTest::newRow("one at a time past the bound") << QList<int> { max - 2, 1, 1, 1, 1, 1 };
        QTest::newRow("a batch past the bound") << QList<int> { max - 2, 5 };
        QTest::newRow("one batch larger than the bound") << QList<int> { 7, max + 10 };
    }
    void boundKeepsTheNewest()
    {
        QFETCH(QList<int>, batches);
        LogCapture& log = LogCapture::start(flog::level::info);
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int sent = 0;
        QPointer<ChatMsg> oldest;
        for (const int n : batches) {
            QList<ChatMsgInfo> batch;
            for (int i = 0; i < n; ++i)
                batch << message(QStringLiteral("m%1").arg(sent++), QStringLiteral("u1"));
            model.addChatMsgs(batch);
            if (!oldest)
                oldest = row(model, 0);
        }
        QCOMPARE(model.rowCount(), ChatModel::kMaxMsgs);
        QCOMPARE(model.size(), ChatModel::kMaxMsgs);
        QCOMPARE(row(model, 0)->id(), QStringLiteral("m%1").arg(sent - ChatModel::kMaxMsgs));
        QCOMPARE(row(model, ChatModel::kMaxMsgs - 1)->id(), QStringLiteral("m%1").arg(sent - 1));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!oldest);
        QCOMPARE(log.count("chat keeps its newest messages, dropping the oldest"), 1);
        // A message dropped long ago is no duplicate any more; the oldest goes for it.
        model.addChatMsg(message(QStringLiteral("m0"), QStringLiteral("u1")));
        QCOMPARE(model.rowCount(), ChatModel::kMaxMsgs);
        QCOMPARE(row(model, ChatModel::kMaxMsgs - 1)->id(), QStringLiteral("m0"));

        // Emptied, the chat logs its next first drop again.
        model.clearMsgs();
        QList<ChatMsgInfo> refill;
        for (int i = 0; i <= ChatModel::kMaxMsgs; ++i)
            refill << message(QStringLiteral("n%1").arg(i), QStringLiteral("u1"));
        model.addChatMsgs(refill);
        QCOMPARE(model.rowCount(), ChatModel::kMaxMsgs);
        QCOMPARE(log.count("chat keeps its newest messages, dropping the oldest"), 2);
    }

    // A text past the limit is kept cut where a character ends, with an
    // ellipsis that shows it goes on: never half a surrogate pair, never a
    // letter without its marks. `kept` is how much of the text stays.
    void cutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kept");
        const int max = kMaxChatMsgChars;
        const QString a(max, QLatin1Char('a'));
        QTest::newRow("short") << QStringLiteral("hello") << 5;
        QTest::newRow("at the limit") << a << max;
        QTest::newRow("one past the limit") << a + QLatin1Char('b') << max - 1;
        QTest::newRow("far past the limit") << QString(1000000, QLatin1Char('x')) << max - 1;
        // U+1F600 as a surrogate pair at the last kept place and the one after.
        QTest::newRow("pair across the cut")
            << a.left(max - 2) + QString::fromUtf8("\xF0\x9F\x98\x80") + "zz" << max - 2;
        QTest::newRow("pair just before the cut")
            << a.left(max - 3) + QString::fromUtf8("\xF0\x9F\x98\x80") + "zzz" << max - 1;
        // "e" and a combining acute accent across the cut.
        QTest::newRow("mark across the cut") << a.left(max - 2) + QString::fromUtf8("e\xCC\x81") + "zz" << max - 2;
        // One letter carrying marks past the limit: nothing of it fits.
        QTest::newRow("one letter with endless marks") << QStringLiteral("e") + QString(max + 5, QChar(0x0301)) << 0;
    }
    void cutText()
    {
        QFETCH(QString, text);
        QFETCH(int, kept);
        const QString cut = cutChatText(text);
        if (kept == text.size()) {
            QCOMPARE(cut, text);
            return;
        }
        QCOMPARE(cut, text.left(kept) + QChar(0x2026));
        QVERIFY(cut.size() <= kMaxChatMsgChars);
        QCOMPARE(cut.capacity(), cut.size());
        // Cut again, a cut text stays as it is.
        QCOMPARE(cutChatText(cut), cut);
    }

    // Past the weight of its strings, as past its count, the chat drops its
    // oldest messages, and every message a row holds is cut to the limit.
    // Each batch is {count, text length}; messages are numbered in order, so
    // the rows must be the newest `rows` of them.
    void boundByWeight_data()
    {
        QTest::addColumn<Batches>("batches");
        QTest::addColumn<int>("rows");
        // A message "m00000" from "u1" with two letters weighs 1,176 bytes:
        // the fixed 384 of its info and 768 of its row, and two bytes for
        // each of the ten characters of its id, sender and text and the two
        // of its HTML. At the text limit its text and HTML take 20,000 each:
        // 41,168, and 8,388,608 / 41,168 leaves room for 203 of them.
        QTest::newRow("many small, bounded by count") << Batches { { 6000, 2 } } << kMaxChatMsgs;
        QTest::newRow("few huge") << Batches { { 250, kMaxChatMsgChars } } << 203;
        Batches oneAtATime;
        for (int i = 0; i < 250; ++i)
            oneAtATime.append({ 1, kMaxChatMsgChars });
        QTest::newRow("huge one at a time") << oneAtATime << 203;
        QTest::newRow("over the cap weigh as at it") << Batches { { 250, 50000 } } << 203;
        QTest::newRow("one over the cap") << Batches { { 1, 1000000 } } << 1;
        // 4,000 small ones weigh 4,704,000; 89 huge ones fit beside them.
        QTest::newRow("huge, then small") << Batches { { 300, kMaxChatMsgChars }, { 4000, 2 } } << 4089;
        // The small ones are older than every huge one that had to go.
        QTest::newRow("small, then huge") << Batches { { 4000, 2 }, { 300, kMaxChatMsgChars } } << 203;
        QTest::newRow("small, then huge in one batch") << Batches { { 4000, 2 }, { 300, kMaxChatMsgChars } } << 203;
    }
    void boundByWeight()
    {
        QFETCH(Batches, batches);
        QFETCH(int, rows);
        const bool oneBatch = QByteArray(QTest::currentDataTag()).endsWith("one batch");
        LogCapture& log = LogCapture::start(flog::level::info);
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int sent = 0;
        QList<ChatMsgInfo> all;
        QPointer<ChatMsg> oldest;
        QString oldestId;
        for (const auto& batch : batches) {
            QList<ChatMsgInfo> infos;
            for (int i = 0; i < batch.first; ++i) {
                infos << message(QStringLiteral("m%1").arg(sent++, 5, 10, QLatin1Char('0')), QStringLiteral("u1"),
                    QString(batch.second, QLatin1Char('a')));
            }
            all += infos;
            if (!oneBatch)
                model.addChatMsgs(infos);
            if (!oldest && model.rowCount() > 0) {
                oldest = row(model, 0);
                oldestId = oldest->id();
            }
        }
        if (oneBatch)
            model.addChatMsgs(all);
        QCOMPARE(model.rowCount(), rows);
        qint64 weight = 0;
        for (int r = 0; r < rows; ++r) {
            ChatMsg* msg = row(model, r);
            QCOMPARE(msg->id(), all.at(sent - rows + r).id);
            QVERIFY(msg->text().size() <= kMaxChatMsgChars);
            QCOMPARE(msg->html().size(), msg->text().size());
            weight += msg->weight();
        }
        QCOMPARE(model.weight(), weight);
        QVERIFY2(weight <= ChatModel::kMaxBytes || rows == 1, qPrintable(QString::number(weight)));
        // Only as many went as had to: the next older would not have fitted.
        if (rows < sent && rows < ChatModel::kMaxMsgs) {
            ChatMsg older(QString(), QString(), all.at(sent - rows - 1));
            QVERIFY(weight + older.weight() > ChatModel::kMaxBytes);
        }
        const ChatMsg* newest = row(model, rows - 1);
        if (all.last().text.size() > kMaxChatMsgChars) {
            QVERIFY(newest->text().endsWith(QChar(0x2026)));
            QVERIFY(newest->html().endsWith(QChar(0x2026)));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A row that had to go is released.
        if (!oldestId.isEmpty() && oldestId < all.at(sent - rows).id)
            QVERIFY(!oldest);
        QCOMPARE(log.count("chat keeps its newest messages, dropping the oldest"), rows < sent ? 1 : 0);
    }

    // A message weighs a fixed amount, another for each receiver, and two
    // bytes for each character its texts hold or have room for: every text
    // counts, the receivers' too, and an empty receiver still costs its slot.
    // Strings are made as the event stream makes them, from the wire's UTF-8.
    void weightCountsEveryText_data()
    {
        QTest::addColumn<int>("textChars");
        QTest::addColumn<int>("receivers");
        QTest::addColumn<int>("receiverChars");
        QTest::addColumn<qint64>("weight");
        // "msg-1" from "sender-1": 13 characters besides the text.
        QTest::newRow("short message to the room") << 20 << 1 << 6 << qint64(384 + 2 * 33 + 64 + 2 * 6);
        QTest::newRow("no receivers") << 2 << 0 << 0 << qint64(384 + 2 * 15);
        QTest::newRow("empty text") << 0 << 0 << 0 << qint64(384 + 2 * 13);
        QTest::newRow("text at the limit")
            << kMaxChatMsgChars << 1 << 6 << qint64(384 + 2 * (13 + kMaxChatMsgChars) + 64 + 2 * 6);
        QTest::newRow("most receivers, empty") << 2 << kMaxChatReceivers << 0 << qint64(384 + 2 * 15 + 16 * 64);
        QTest::newRow("most receivers, one character")
            << 2 << kMaxChatReceivers << 1 << qint64(384 + 2 * 15 + 16 * (64 + 2));
        QTest::newRow("most receivers, longest") << 2 << kMaxChatReceivers << kMaxChatReceiverChars
                                                 << qint64(384 + 2 * 15 + 16 * (64 + 2 * kMaxChatReceiverChars));
    }
    void weightCountsEveryText()
    {
        QFETCH(int, textChars);
        QFETCH(int, receivers);
        QFETCH(int, receiverChars);
        QFETCH(qint64, weight);
        QStringList names;
        for (int r = 0; r < receivers; ++r)
            names.append(QString::fromStdString(std::string(std::size_t(receiverChars), 'r')));
        ChatMsgInfo info(QString::fromStdString("msg-1"), QString::fromStdString("sender-1"),
            cutChatText(QString::fromStdString(std::string(std::size_t(textChars), 'a'))),
            QDateTime::fromMSecsSinceEpoch(1700000000000), names);
        QCOMPARE(info.weight(), weight);
        QCOMPARE(kChatMsgFixedBytes, qint64(384));
        QCOMPARE(kChatReceiverFixedBytes, qint64(64));

        // A row adds its HTML and its own fixed cost.
        const ChatMsg msg(info.sender, QString(), info);
        QCOMPARE(msg.weight(), weight + 2 * textChars + 768);
    }

    // What a text keeps room for weighs as what it holds: a string decoded
    // from UTF-8 keeps room for a character a byte, and three-byte
    // characters take a third of it.
    void roomInTextsWeighs()
    {
        const ChatMsgInfo plain(QStringLiteral("id"), QStringLiteral("s"), QStringLiteral("text"), QDateTime(), {});
        for (QString ChatMsgInfo::*field : { &ChatMsgInfo::id, &ChatMsgInfo::sender, &ChatMsgInfo::text }) {
            ChatMsgInfo roomy = plain;
            (roomy.*field).reserve(1000);
            QCOMPARE(roomy, plain);
            QCOMPARE(roomy.weight(), plain.weight() + 2 * ((roomy.*field).capacity() - (plain.*field).size()));
            QVERIFY(roomy.weight() >= plain.weight() + 2 * (1000 - 4));
        }
        ChatMsgInfo withReceiver = plain;
        withReceiver.receivers << QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
        QCOMPARE(withReceiver.receivers.first().size(), 3);
        QVERIFY(withReceiver.weight()
            >= plain.weight() + kChatReceiverFixedBytes + 2 * withReceiver.receivers.first().capacity());
    }

    // However heavy, the newest message stays: the chat never shows nothing
    // for having got one message.
    void newestStaysHoweverHeavy()
    {
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addChatMsg(message(QStringLiteral("small"), QStringLiteral("u1")));
        const QString heavyId(ChatModel::kMaxBytes / 2, QLatin1Char('i'));
        model.addChatMsg(message(heavyId, QStringLiteral("u1")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(row(model, 0)->id(), heavyId);
        model.addChatMsg(message(QStringLiteral("next"), QStringLiteral("u1")));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(row(model, 0)->id(), QStringLiteral("next"));
        QCOMPARE(model.weight(), row(model, 0)->weight());
        model.clearMsgs();
        QCOMPARE(model.weight(), 0);
    }

    void clearing()
    {
        UserModel users;
        ChatModel model(&users);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy size(&model, &ChatModel::sizeChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.clearMsgs();
        QCOMPARE(size.count(), 1);
        QCOMPARE(removed.count(), 0);

        model.addChatMsg(message(QStringLiteral("m1"), QStringLiteral("u1")));
        model.addChatMsg(message(QStringLiteral("m2"), QStringLiteral("u1")));
        QPointer<ChatMsg> m1 = row(model, 0);
        size.clear();
        model.clearMsgs();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(size.count(), 1);
        QVERIFY(m1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m1);
        // A message with an id seen before the clearing is new again.
        model.addChatMsg(message(QStringLiteral("m1"), QStringLiteral("u1")));
        QCOMPARE(model.rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestChatModel)
#include "test_chat_model.moc"
