/*
 * Exercises the automatic replies the inbound poll sends, end to end. Each test seeds the rig
 * database with contact cards, custom field captions and keyword rules, queues messages at the
 * simulated provider, and runs an InboundPoll pass. It then checks what was sent, the outbound log
 * (GidenMesaj), the reply links (int_return), the journal and the notices shown. Qt Test calls
 * init and cleanup around every test function and every data row, so each row starts from a fresh
 * rig and no replies, counts or clock changes carry over.
 */
#include "servicejobrig.h"

#include "service/inboundpoll.h"
#include "service/interactivereplies.h"
#include "service/servicejournal.h"
#include "service/serviceoptions.h"

#include <QSettings>
#include <QTest>

#include <memory>

namespace {
// Every queued message is addressed to this inbound user, the one the rig's inbound account polls.
const QString InboundUser = ServiceJobRig::InboundUser;
// Ten-digit mobile number that init gives a card with a name, a surname and cf01 'A-100'; replies
// to it are expected at this bare form even when the sender writes a 90 prefix.
const QString Known = QStringLiteral("5321234567"); // İsmail Yılmaz's card
} // namespace

// The reply modes: which text goes to whom, and what is written for it.
class TestInteractiveReplies : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keywordReplies_data();
    void keywordReplies();
    void fixedReplyGoesOutAsWritten();
    void sameTextTwiceLinksEachReplyToItsRow();
    void replyOutcomes_data();
    void replyOutcomes();
    void refusalSaidOncePerDay();
    void onlyMobileNumbersAreAnswered_data();
    void onlyMobileNumbersAreAnswered();
    void controlCharactersAndCrInFixedReply();
    void overLongReplyIsRefusedWhole();
    void repliesPerNumberAndDayAreBounded();
    void boundFromPelloraIni_data();
    void boundFromPelloraIni();

private:
    // Stores one message the way the poll does and answers it.
    void receive(const QString &gsmno, const QString &text, const QString &dgType = QStringLiteral("2"));
    // Concatenates the table name into the query, so only fixed table names are passed; count(*)
    // always yields one row, so first().first() is always present.
    int count(const QString &table) { return m_rig->rows(QStringLiteral("SELECT count(*) FROM ") + table).first().first().toInt(); }

    // Owns the database, the simulator, the clock, the gateway and the prompt recorder; rebuilt by
    // init for each row.
    std::unique_ptr<ServiceJobRig> m_rig;
};

void TestInteractiveReplies::init()
{
    // Set before the rig is constructed so that it is already in effect when the rig starts.
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    m_rig = std::make_unique<ServiceJobRig>();
    QVERIFY(m_rig->ok);
    QVERIFY(m_rig->useInboundAccount());
    const QSqlDatabase db = Db::DbConnection();
    // Gives cf01 and cf02 text captions so that mode-1 rules can name a field by its caption
    // instead of its column.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Müşteri No', type = 'Text' WHERE name = 'cf01'")));
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET caption = 'Kimlik', type = 'Text' WHERE name = 'cf02'")));
    // The second card has an empty name and cf01; refusalSaidOncePerDay uses it as a second known
    // number.
    QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad, cf01) VALUES "
                                         "(?, 'İsmail', 'Yılmaz', 'A-100'), ('5339990000', '', 'Boş', '')"),
                      {Known}));
    // Keyword rows, in column order: keyword, mode, field to search, reply template, fallback
    // flag, fallback text. Filling adds a blank before each value, so "Sayın[##Ad##], bilgi"
    // becomes "Sayın İsmail, bilgi".
    const QString rules = QStringLiteral("INSERT INTO int_parametre VALUES (?, ?, ?, ?, ?, ?)");
    const QList<QVariantList> rows{
        {"BILGI", "0", "", "Sayın[##Ad##], bilgi", "0", ""},
        {"KART", "1", "Ad", "Bulundu:[##Soyad##]", "1", "Kart yok"},
        {"MNO", "1", "MÜŞTERİ NO", "Adınız:[##Ad##]", "0", ""},
        {"YOK", "1", "Olmayan", "x", "1", "y"},
        {"KIMLIK", "1", "Kimlik", "x", "1", "y"},
        {"IKI", "2", "", "x", "1", "y"},
        {"UZUN", "0", "", QString(155, QLatin1Char('u')) + QStringLiteral("[##Soyad##]"), "0", ""},
    };
    for (const QVariantList &r : rows)
        QVERIFY(Sql::exec(db, rules, r));
    // The noprm row already exists in the schema; this gives it the text sent when a message's
    // first word matches no keyword.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE int_parametre SET returnmsg = 'Anlaşılmadı', kb = '1', "
                                         "kb_returnmsg = 'Tanınmayan numara' WHERE Parametre = 'noprm'")));
    // Captions point at what they name; "Kimlik" at id, which no custom field may name.
    QVERIFY(Sql::exec(db, QStringLiteral("UPDATE CustomFields SET name = 'id' WHERE caption = 'Kimlik'")));
}

void TestInteractiveReplies::cleanup()
{
    // Destroys the rig and its database before the next init builds a new one.
    m_rig.reset();
}

void TestInteractiveReplies::receive(const QString &gsmno, const QString &text, const QString &dgType)
{
    // Rewritten on every call: dgType selects the reply mode, "1" sending the fixed text below as
    // written and the default "2" using the keyword rules.
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), dgType, QStringLiteral("Merhaba [##Ad##]"));
    m_rig->sim.queueInbound(InboundUser, gsmno, text);
    // A single pass handles everything queued so far, including messages a test queued before
    // calling receive.
    InboundPoll(*m_rig->context, Db::DbConnection()).run();
}

void TestInteractiveReplies::keywordReplies_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dropNoprm");
    QTest::addColumn<QString>("to");    // "" when no SMS goes out
    QTest::addColumn<QString>("reply");

    // A 12-digit sender with the 90 prefix is answered at its 10-digit form, and a lowercase
    // keyword still matches.
    QTest::newRow("keywordLower") << "905321234567" << "bilgi" << false << Known << "Sayın İsmail, bilgi";
    // Dotted Turkish capitals fold to the keyword, and words after the keyword are ignored.
    QTest::newRow("keywordTurkishCapitals") << Known << "BİLGİ lütfen" << false << Known << "Sayın İsmail, bilgi";
    // A leading blank leaves the first word empty, so no keyword matches and noprm answers.
    QTest::newRow("leadingBlankIsNoprm") << Known << " bilgi" << false << Known << "Anlaşılmadı";
    // With the noprm row deleted, unmatched text gets no reply at all.
    QTest::newRow("noNoprmRow") << Known << "merhaba" << true << "" << "";
    QTest::newRow("twelveDigitSender") << "905321234567" << "BILGI" << false << Known << "Sayın İsmail, bilgi";
    // Nine characters is not a mobile number, so nothing is sent.
    QTest::newRow("nineCharacters") << "532123456" << "BILGI" << false << "" << "";
    // An unknown sender in mode 1: "ismail" is matched against Ad regardless of case, and the
    // found card fills Soyad.
    QTest::newRow("cardByNameFolded") << "5559998877" << "kart ismail" << false << "5559998877" << "Bulundu: Yılmaz";
    // The field is found through its caption, and "a-100" matches cf01 'A-100' regardless of case.
    QTest::newRow("cardByCaption") << "5559998877" << "MNO a-100" << false << "5559998877" << "Adınız: İsmail";
    QTest::newRow("fieldNamesNoColumn") << "5559998877" << "YOK x" << false << "" << "";
    // init renames Kimlik's field to id, so the caption names no custom column and nothing is
    // sent.
    QTest::newRow("captionNamesNoCustomColumn") << "5559998877" << "KIMLIK 1" << false << "" << "";
    QTest::newRow("modeTwo") << Known << "IKI" << false << "" << "";
    // Mode 0 needs the sender's own card; this sender has none and the fallback flag is 0, so
    // nothing is sent.
    QTest::newRow("noCardNoFallback") << "5559998877" << "BILGI" << false << "" << "";
    QTest::newRow("noCardFallback") << "5559998877" << "KART veli" << false << "5559998877" << "Kart yok";
    // A mode-1 keyword with no value finds no card and falls back.
    QTest::newRow("modeOneWithoutValue") << "5559998877" << "KART" << false << "5559998877" << "Kart yok";
    // A quote character in the keyword, the number or the value gives no reply, neither a match
    // nor noprm.
    QTest::newRow("apostropheInKeyword") << Known << "BİL'Gİ" << false << "" << "";
    QTest::newRow("apostropheInModeZeroNumber") << "5321'34567" << "BILGI" << false << "" << "";
    QTest::newRow("apostropheInModeOneValue") << "5559998877" << "KART o'neil" << false << "" << "";
    QTest::newRow("injectionInModeOneValue") << "5559998877" << "KART X' OR 'A'='A" << false << "" << "";
    // keywordReplies blanks the noprm text for this tag alone, so an empty reply text must send
    // nothing.
    QTest::newRow("emptyPrefilledNoprm") << Known << "selam" << false << "" << "";
}

void TestInteractiveReplies::keywordReplies()
{
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(bool, dropNoprm);
    QFETCH(QString, to);
    QFETCH(QString, reply);
    if (dropNoprm)
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_parametre WHERE Parametre = 'noprm'")));
    // Keyed to the data tag name; renaming that row would silently change what it tests.
    if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("emptyPrefilledNoprm"))
        QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("UPDATE int_parametre SET returnmsg = '' WHERE Parametre = 'noprm'")));

    receive(sender, text);
    // The message is stored as received, whatever happens to its answer.
    const auto inbox = m_rig->rows(QStringLiteral("SELECT id, gsmno, msg FROM int_msgbox"));
    QCOMPARE(inbox.size(), 1);
    QCOMPARE(inbox.first().at(1).toString(), sender);
    QCOMPARE(inbox.first().at(2).toString(), text);

    // When no reply is expected, nothing may be logged or linked either.
    if (to.isEmpty()) {
        QCOMPARE(m_rig->sentSms(), QList<SentSms>());
        QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
        QCOMPARE(count(QStringLiteral("int_return")), 0);
        return;
    }
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{to, reply}}));
    const auto log = m_rig->rows(QStringLiteral("SELECT msgid, msgtype, msgbody FROM GidenMesaj"));
    QCOMPARE(log.size(), 1);
    // The logged row carries the id the gateway returned, so it must not be empty.
    QVERIFY(!log.first().at(0).toString().isEmpty());
    QCOMPARE(log.first().at(1).toString(), QStringLiteral("Interaktif SMS"));
    QCOMPARE(log.first().at(2).toString(), reply);
    const auto ret = m_rig->rows(QStringLiteral("SELECT g_id, returnmsg FROM int_return"));
    QCOMPARE(ret.size(), 1);
    // int_return.g_id must equal the int_msgbox id of the message being answered.
    QCOMPARE(ret.first().at(0), inbox.first().at(0));
    QCOMPARE(ret.first().at(1).toString(), reply);
}

void TestInteractiveReplies::fixedReplyGoesOutAsWritten()
{
    // Mode "1" sends the fixed text unchanged, placeholder included, and still links it.
    receive(QStringLiteral("905321234567"), QStringLiteral("bilgi"), QStringLiteral("1"));
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{Known, "Merhaba [##Ad##]"}}));
    QCOMPARE(count(QStringLiteral("int_return")), 1);
}

void TestInteractiveReplies::sameTextTwiceLinksEachReplyToItsRow()
{
    // Queued directly, so the one pass inside receive sees two identical messages; each link must
    // point at its own inbox row.
    m_rig->sim.queueInbound(InboundUser, Known, QStringLiteral("BILGI"));
    receive(Known, QStringLiteral("BILGI"));
    const auto links = m_rig->rows(QStringLiteral("SELECT r.g_id, m.id FROM int_return r JOIN int_msgbox m ON m.id = r.g_id "
                                                  "ORDER BY r.id"));
    QCOMPARE(links.size(), 2);
    QCOMPARE(count(QStringLiteral("int_msgbox")), 2);
    QVERIFY(links.at(0).at(0) != links.at(1).at(0));
}

void TestInteractiveReplies::replyOutcomes_data()
{
    // Every reply form of the gateway: what is recorded, what the notice says, and
    // that nothing is sent again at the next tick.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("param");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("notice"); // empty: none
    // Outcomes travel as ints because the data columns are declared as int.
    const int taken = int(SendOutcome::Taken), refused = int(SendOutcome::Refused), unknown = int(SendOutcome::Unknown);
    const QString lost = QStringLiteral("sonucu alınamadı");
    // A reply of "ID 55" is taken, and 55 becomes the logged message id.
    QTest::newRow("taken") << "reply" << "ID 55" << taken << "";
    // Each listed code is a refusal, and its notice quotes the code.
    for (const char *code : {"01", "02", "03", "04", "05"})
        QTest::newRow(code) << "reply" << code << refused << QStringLiteral("ağ geçidi yanıtı \"%1\"").arg(QLatin1String(code));
    // Unreadable, empty, cut or late answers all count as unknown and share one notice.
    QTest::newRow("html500") << "html500" << "" << unknown << lost;
    QTest::newRow("empty") << "empty" << "" << unknown << lost;
    QTest::newRow("garbage") << "reply" << "OK?" << unknown << lost;
    QTest::newRow("cut") << "drop" << "" << unknown << lost;
    // The 1500 ms delay exceeds the 500 ms timeout set in replyOutcomes, so the message leaves but
    // no answer arrives in time.
    QTest::newRow("timeoutAfterSending") << "delay" << "1500" << unknown << lost;
}

void TestInteractiveReplies::replyOutcomes()
{
    QFETCH(QString, kind);
    QFETCH(QString, param);
    QFETCH(int, outcome);
    QFETCH(QString, notice);
    m_rig->provider.timeoutMs = 500;
    // Rebuilt after the timeout is changed so that the new gateway is built with the shorter
    // timeout.
    m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
    // Installs this row's gateway behaviour at the simulator before the poll sends.
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, kind, param, 200, 1});
    receive(Known, QStringLiteral("BILGI"));
    QCOMPARE(m_rig->sentSms().size(), 1);
    // Every attempt is on record: taken, logged with its id and linked; unknown and
    // refused, logged without id and linked; a refused one is marked so (why).
    const auto log = m_rig->rows(QStringLiteral("SELECT msgid, msgbody FROM GidenMesaj"));
    QCOMPARE(log.size(), 1);
    // Only a taken reply has an id; refused and unknown ones are logged with an empty msgid.
    QCOMPARE(log.first().at(0).toString(), outcome == int(SendOutcome::Taken) ? QStringLiteral("55") : QString());
    QCOMPARE(log.first().at(1).toString(), m_rig->sentSms().first().text);
    QCOMPARE(count(QStringLiteral("int_return")), 1);
    // Journal rows refer to the reply by its int_return id as text, hence the CAST in the join.
    const auto refusals = m_rig->rows(QStringLiteral("SELECT j.state FROM PelloraJournal j JOIN int_return r "
                                                     "ON j.ref = CAST(r.id AS TEXT) WHERE j.kind = ?"),
                                      {ServiceJournal::ReplyRefused});
    QCOMPARE(refusals.size(), outcome == int(SendOutcome::Refused) ? 1 : 0);
    if (!refusals.isEmpty())
        QVERIFY2(refusals.first().first().toString().contains(notice), qPrintable(refusals.first().first().toString()));
    QCOMPARE(count(QStringLiteral("PelloraSend")), 0); // settled, whatever the outcome
    QCOMPARE(m_rig->prompt.shown.size(), notice.isEmpty() ? 0 : 1);
    if (!notice.isEmpty())
        QVERIFY2(m_rig->prompt.shown.first().text.contains(notice), qPrintable(m_rig->prompt.shown.first().text));
    // Not sent again at the next tick: its answer is decided.
    InboundPoll(*m_rig->context, Db::DbConnection()).run();
    QCOMPARE(m_rig->sentSms().size(), 1);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ?"), {ServiceJournal::ReplyDue})
                 .first()
                 .first()
                 .toInt(),
             0);
}

void TestInteractiveReplies::refusalSaidOncePerDay()
{
    // The gateway refuses every reply with code 02.
    m_rig->sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), QStringLiteral("02"), 200, 0});
    receive(Known, QStringLiteral("BILGI"));
    receive(QStringLiteral("5339990000"), QStringLiteral("BILGI"));
    QCOMPARE(m_rig->sentSms().size(), 2);
    // Two refusals on the same day produce only one notice.
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    m_rig->clock.advanceSecs(24 * 3600);
    receive(Known, QStringLiteral("BILGI"));
    QCOMPARE(m_rig->prompt.shown.size(), 2); // a new day says it again
}

void TestInteractiveReplies::onlyMobileNumbersAreAnswered_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("to"); // "" when no reply goes
    // Paired by index with senders below; the two lists must keep the same length and order.
    const QList<std::pair<const char *, QString>> rows{
        {"bare", Known},
        {"trunkPrefix", Known},
        {"countryPrefix", Known},
        {"plusCountryPrefix", Known},
        {"internationalPrefix", Known},
        // A sender name, or anything but a mobile number: a billed message to a stranger.
        {"senderName", QString()},
        {"senderNameEndingInDigits", QString()},
        {"fortyDigits", QString()},
        {"landLine", QString()},
        {"otherCountry", QString()},
        {"blankInside", QString()}};
    // The fortyDigits sender is 30 digits followed by Known, 40 in all.
    const QStringList senders{Known,
                              QStringLiteral("05321234567"),
                              QStringLiteral("905321234567"),
                              QStringLiteral("+905321234567"),
                              QStringLiteral("00905321234567"),
                              QStringLiteral("ABCDEFGHIJK"),
                              QStringLiteral("BANKA5321234567"),
                              QStringLiteral("1234567890").repeated(3) + Known,
                              QStringLiteral("902125551234"),
                              QStringLiteral("445321234567"),
                              QStringLiteral("532 1234567")};
    // Every sender runs in both modes; the tag's mode1 or mode2 ending is read back by the test.
    for (const char *mode : {"1", "2"}) {
        for (qsizetype i = 0; i < rows.size(); ++i)
            QTest::addRow("%s-mode%s", rows.at(i).first, mode) << senders.at(i) << rows.at(i).second;
    }
}

// Only a sender whose number is a mobile number gets an automatic reply; the
// message is stored either way, and shown without an answer.
void TestInteractiveReplies::onlyMobileNumbersAreAnswered()
{
    QFETCH(QString, sender);
    QFETCH(QString, to);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    receive(sender, QStringLiteral("BILGI"), tag.endsWith(QLatin1String("mode1")) ? QStringLiteral("1") : QStringLiteral("2"));
    // The message is stored exactly as sent, even when it gets no answer.
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT gsmno FROM int_msgbox")), QList<Sql::Row>({{sender}}));
    QCOMPARE(m_rig->sentSms().size(), to.isEmpty() ? 0 : 1);
    if (!to.isEmpty())
        QCOMPARE(m_rig->sentSms().first().number, to);
    QCOMPARE(count(QStringLiteral("int_return")), to.isEmpty() ? 0 : 1);
    QCOMPARE(count(QStringLiteral("GidenMesaj")), to.isEmpty() ? 0 : 1);
    // A sender refused for its form raises no notice.
    QVERIFY(m_rig->prompt.shown.isEmpty());
}

void TestInteractiveReplies::controlCharactersAndCrInFixedReply()
{
    // The fixed reply as a user may have pasted it: control characters, a lone CR, CR LF.
    const QString written = QStringLiteral("Bir") + QChar(0x01) + QStringLiteral(" iki") + QChar(0x0b)
                            + QStringLiteral("\rüç") + QChar(0) + QChar(0x1f) + QStringLiteral(" dört\r\nbeş");
    // Control characters 0x01, 0x0b, 0x00 and 0x1f are dropped, while the lone CR and CR LF stay;
    // for example "Bir" + 0x01 + " iki" becomes "Bir iki".
    const QString carried = QStringLiteral("Bir iki\rüç dört\r\nbeş");
    m_rig->sim.queueInbound(InboundUser, Known, QStringLiteral("merhaba"));
    // Settings are written after queueing, but before the poll, which is all that matters.
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), written);
    InboundPoll(*m_rig->context, Db::DbConnection()).run();
    // The request parsed (the simulator read it) and carried the text as written, CR included.
    QCOMPARE(m_rig->sim.requestErrorCount(), 0);
    QCOMPARE(m_rig->sentSms(), QList<SentSms>({{Known, carried}}));
    // What is recorded is exactly what went out.
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT returnmsg FROM int_return")).first().first().toString(), carried);
    QCOMPARE(m_rig->rows(QStringLiteral("SELECT msgbody FROM GidenMesaj")).first().first().toString(), carried);
}

void TestInteractiveReplies::overLongReplyIsRefusedWhole()
{
    receive(Known, QStringLiteral("UZUN")); // 155 + " Yılmaz" = 162 characters
    QCOMPARE(m_rig->sentSms(), QList<SentSms>());
    QCOMPARE(count(QStringLiteral("GidenMesaj")), 0);
    QCOMPARE(count(QStringLiteral("int_return")), 0);
    // The over-long reply is not split; a single notice names its length.
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY(m_rig->prompt.shown.first().text.contains(QStringLiteral("162 karakter")));
}

void TestInteractiveReplies::repliesPerNumberAndDayAreBounded()
{
    // Seven messages from the 90-prefixed form count against the same number as the bare form.
    for (int i = 0; i < 7; ++i)
        m_rig->sim.queueInbound(InboundUser, QStringLiteral("90") + Known, QStringLiteral("BILGI %1").arg(i));
    // receive queues an eighth message from another number, so all eight are stored and answered
    // in one pass.
    receive(QStringLiteral("905559998877"), QStringLiteral("KART veli")); // another number is not held back
    QCOMPARE(count(QStringLiteral("int_msgbox")), 8);
    // Known is answered up to the default bound, and the other number once.
    QCOMPARE(m_rig->sentSms().size(), ServiceOptions::DefaultRepliesPerNumberPerDay + 1);
    QCOMPARE(count(QStringLiteral("int_return")), ServiceOptions::DefaultRepliesPerNumberPerDay + 1);
    // The bound raises a single notice, which names the held-back number.
    QCOMPARE(m_rig->prompt.shown.size(), 1);
    QVERIFY(m_rig->prompt.shown.first().text.contains(Known));

    // Deleting the inbox and a restart do not reset the count; one notice a day.
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_msgbox")));
    QVERIFY(Sql::exec(Db::DbConnection(), QStringLiteral("DELETE FROM int_return")));
    // A new gateway stands in for a restart; the day's count must survive it and the emptied
    // tables.
    m_rig->gateway = std::make_unique<Pellora::Gateway>(m_rig->provider, m_rig->buffers);
    receive(Known, QStringLiteral("BILGI"));
    QCOMPARE(m_rig->sentSms().size(), ServiceOptions::DefaultRepliesPerNumberPerDay + 1);
    QCOMPARE(count(QStringLiteral("int_msgbox")), 1);
    QCOMPARE(m_rig->prompt.shown.size(), 1);

    // The next calendar day answers again.
    m_rig->clock.set(QDateTime(QDate(2026, 3, 3), QTime(0, 0, 1)));
    receive(Known, QStringLiteral("BILGI"));
    // The new day answers exactly one more.
    QCOMPARE(m_rig->sentSms().size(), ServiceOptions::DefaultRepliesPerNumberPerDay + 2);
}

void TestInteractiveReplies::boundFromPelloraIni_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("answered");
    // A missing file, a non-number and a negative value all read as 5.
    QTest::newRow("missingFile") << QByteArray() << 5;
    QTest::newRow("two") << QByteArray("[General]\nRepliesPerNumberPerDay=2\n") << 2;
    // A key with no section header is still read; zero answers nothing.
    QTest::newRow("zero") << QByteArray("RepliesPerNumberPerDay=0\n") << 0;
    QTest::newRow("notANumber") << QByteArray("RepliesPerNumberPerDay=çok\n") << 5;
    QTest::newRow("negative") << QByteArray("RepliesPerNumberPerDay=-3\n") << 5;
}

void TestInteractiveReplies::boundFromPelloraIni()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, answered);
    // An empty ini means no file is written.
    if (!ini.isEmpty()) {
        QFile f(m_rig->files.options());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    // The parsed bound is checked directly before it is checked through the poll.
    QCOMPARE(ServiceOptions::read(m_rig->files.options()).repliesPerNumberPerDay, answered);
    // Seven messages in all, more than any bound here, so the sent count equals the bound.
    for (int i = 0; i < 6; ++i)
        m_rig->sim.queueInbound(InboundUser, Known, QStringLiteral("BILGI"));
    receive(Known, QStringLiteral("BILGI"));
    QCOMPARE(m_rig->sentSms().size(), answered);
}

// Runs without a GUI application; the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestInteractiveReplies)
#include "tst_interactivereplies.moc"
