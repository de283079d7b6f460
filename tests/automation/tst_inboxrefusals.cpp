#include "automation/inboxmodel.h"
#include "service/inboundpoll.h"
#include "service/servicejobrig.h"

#include <QTest>

// The inbox page and Pellora's replies in one process: every reply attempt is on
// record, and one the gateway refused is shown as refused, never as sent.
class TestInboxRefusals : public QObject
{
    Q_OBJECT

private slots:
    void replyShownAsItWent_data();
    void replyShownAsItWent();
};

void TestInboxRefusals::replyShownAsItWent_data()
{
    QTest::addColumn<QString>("gateway"); // the gateway's answer to the reply
    QTest::addColumn<QString>("shown");   // what the inbox shows as its reply
    QTest::newRow("taken") << "ID 4711" << "Teşekkürler";
    QTest::newRow("noSavedPassword") << "01" << "[Gönderilemedi: ağ geçidi yanıtı \"01\"]\nTeşekkürler";
    QTest::newRow("noCredit") << "04" << "[Gönderilemedi: ağ geçidi yanıtı \"04\"]\nTeşekkürler";
}

void TestInboxRefusals::replyShownAsItWent()
{
    QFETCH(QString, gateway);
    QFETCH(QString, shown);
    qputenv("TEXTORIA_SECRET_BACKEND", "file");
    ServiceJobRig rig;
    QVERIFY(rig.ok);
    QVERIFY(rig.useInboundAccount());
    ServiceJobRig::setInboundSettings(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Teşekkürler"));
    rig.sim.addSwitch({QStringLiteral("gateway"), 1, QStringLiteral("reply"), gateway, 200, 0});
    for (const char *number : {"905321111111", "905322222222"})
        rig.sim.queueInbound(ServiceJobRig::InboundUser, QString::fromLatin1(number), QStringLiteral("bilgi"));
    InboundPoll(*rig.context, Db::DbConnection()).run();
    InboundPoll(*rig.context, Db::DbConnection()).run();

    QCOMPARE(rig.sentSms().size(), 2); // each once, refused or not
    const auto rows = rig.rows(QStringLiteral("SELECT id FROM int_msgbox ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    for (const Sql::Row &r : rows)
        QCOMPARE(InboxModel::reply(r.first().toLongLong()).value_or(QStringLiteral("<unreadable>")), shown);
    const bool taken = gateway.startsWith(QLatin1String("ID"));
    QCOMPARE(rig.rows(QStringLiteral("SELECT msgid FROM GidenMesaj ORDER BY id")),
             QList<Sql::Row>({{taken ? QStringLiteral("4711") : QString()}, {taken ? QStringLiteral("4711") : QString()}}));
}

QTEST_MAIN(TestInboxRefusals)
#include "tst_inboxrefusals.moc"
