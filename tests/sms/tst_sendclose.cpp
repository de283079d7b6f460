// "Gönder" on the result screen as the program is told to end (its main
// window closed): the package's build, on a runner, is stopped with every
// other job, nothing goes out, and nothing untrue is said. The program's end
// is for good, so the test is a process of its own.
#include "controls/tavxpbutton.h"
#include "core/platform/offthread.h"
#include "sms/frmsmsfinal.h"
#include "smstestrig.h"

#include <QtTest>

class TestSendClose : public QObject
{
    Q_OBJECT

private slots:
    void programEndsAsTheSendBegins();
};

void TestSendClose::programEndsAsTheSendBegins()
{
    SmsRig rig;
    frmSMSfinal *s = frmSMSfinal::attachNew(rig.ctx);
    QVERIFY(s);
    s->beginFill(QStringLiteral("Dosyadan SMS Gönder"));
    for (int i = 0; i < 3; ++i)
        s->addToSMS(QString::number(5320000000LL + i), QStringLiteral("a"));
    s->endFill(0);
    OffThread::endEveryJob();
    emit s->findChild<TavXpButton *>(QStringLiteral("TavXpButton2"))->Click();
    QCOMPARE(rig.requests(0), 0);
    for (const QString &text : rig.prompt.texts())
        QVERIFY2(!text.contains(QStringLiteral("Hata")), qPrintable(text));
}

QTEST_MAIN(TestSendClose)
#include "tst_sendclose.moc"
