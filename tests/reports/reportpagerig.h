#pragma once

// One report page over a fresh data.mdb and the simulated provider on loopback,
// with a scripted prompt and shell: what every report page test starts from.
#include "controls/zibpager.h"
#include "core/db/sqlutil.h"
#include "provider-sim/providersimulator.h"
#include "reports/frmsmsreport.h"
#include "standins/standincontext.h"
#include "support/testca.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

class ReportPageRig : public StandInContext
{
public:
    // `tls`: the simulator speaks TLS with that certificate, trusted through `ca`.
    explicit ReportPageRig(const TestCa::Issued *tls = nullptr, const QSslCertificate &ca = QSslCertificate())
        : StandInContext(QDateTime(QDate(2024, 3, 2), QTime(12, 0)))
    {
        logIn();
        if (tls)
            sim.setTls(tls->certificate, tls->key);
        started = sim.start(0);
        useProvider(sim.baseUrl(), 5000);
        if (!ca.isNull())
            settings.extraCaCertificates = {ca};
        // The simulator's fixture packages, as the result screen would have logged them.
        logPackage(QStringLiteral("100001"), QStringLiteral("Gruplara SMS Gönder"), QStringLiteral("2024-03-01 10:15:00"));
        logPackage(QStringLiteral("100002"), QStringLiteral("Hızlı SMS"), QStringLiteral("2024-03-02 09:00:00"));
    }

    bool logPackage(const QString &msgid, const QString &type, const QString &when)
    {
        return Sql::exec(db.db(), QStringLiteral("INSERT INTO GidenMesaj (msgid, msgtype, msgbody, msgdate) "
                                                 "VALUES (?, ?, ?, ?)"),
                         {msgid, type, QStringLiteral("metin"), when});
    }
    bool addContact(const QString &gsmNo, const QString &ad, const QString &soyad)
    {
        return Sql::exec(db.db(), QStringLiteral("INSERT INTO TelDef (GsmNo, Ad, Soyad) VALUES (?, ?, ?)"),
                         {gsmNo, ad, soyad});
    }

    frmSMSReport &open()
    {
        page = std::make_unique<frmSMSReport>(ctx);
        page->load();
        return *page;
    }

    template<typename T>
    T *child(const char *name) const
    {
        // The pager's own parts carry names too ("Text1"): skip them.
        T *w = nullptr;
        for (T *c : page->findChildren<T *>(QString::fromLatin1(name))) {
            if (!qobject_cast<zibPager *>(c->parentWidget())) {
                w = c;
                break;
            }
        }
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    QString text(const char *name) const { return child<QLineEdit>(name)->text(); }
    QString pagerText(const char *name) const
    {
        const zibPager *p = child<zibPager>(name);
        return QStringLiteral("%1/%2").arg(p->CurrentPage()).arg(p->TotalPageSize());
    }
    int rows(const char *list) const { return child<QTreeWidget>(list)->topLevelItemCount(); }
    QString cell(const char *list, int row, int column) const
    {
        return child<QTreeWidget>(list)->topLevelItem(row)->text(column);
    }
    // A reply the gateway gives to the next request of an action.
    void replyNext(int action, const QString &body)
    {
        ProviderSimulator::Switch s;
        s.service = QStringLiteral("gateway");
        s.action = action;
        s.kind = QStringLiteral("reply");
        s.param = body;
        sim.addSwitch(s);
    }
    void switchNext(int action, const QString &kind)
    {
        ProviderSimulator::Switch s;
        s.service = QStringLiteral("gateway");
        s.action = action;
        s.kind = kind;
        sim.addSwitch(s);
    }
    // A delivery report of `count` lines "id number status" built by `status(i)`.
    static QString report(int count, const std::function<int(int)> &status)
    {
        QString out;
        for (int i = 0; i < count; ++i)
            out += QStringLiteral("9-%1 9053212%2 %3\n").arg(i + 1).arg(i, 5, 10, QLatin1Char('0')).arg(status(i));
        return out;
    }

    TestDatabase db;
    ProviderSimulator sim;
    bool started = false;
    std::unique_ptr<frmSMSReport> page;
};
