#pragma once

#include "provider-sim/simservice.h"

#include <QDateTime>
#include <QMap>

// The MMS web service (SOAP 1.1 on /mms/mmsws.asmx): accounts with an MMS credit
// and originators, the packets sent, and their per-number reports.
//
// Requests are read strictly: the envelope, one operation element in a
// namespace ending in "/mms/" that the SOAPAction header repeats, and its
// parameters in order; anything else is a bad request. Replies carry the inner
// document as the escaped text of the result element.
//
// Failure switches of this service (besides the simulator's own) replace the
// reply of the operation just handled: soapFault, noResult, emptyResult,
// innerNotXml, innerNoStatus, emptyStatus, "status" (param: the code),
// mismatchedLists, statusAfterDetails, innerDeclaration, and nestedEntities
// (param "outer" or "inner": a DTD whose entities would expand without bound).
// A switch's action picks one operation: 0 getUserInfo, 1 SendMMS, 2 getReport,
// 3 getReportDetails.
class SimMms : public SimService
{
public:
    struct Account
    {
        QString userName;
        QString companyCode;
        QString password;
        QString credit; // as the service writes it; empty: no credit known
        QStringList originators;
        bool locked = false; // every operation answers "01"
    };
    struct Packet
    {
        QString id;
        QString userName;
        QDateTime date; // MDate: when it goes out
        QString subject;
        QStringList numbers;
        QMap<QString, QString> statusOverride; // by number
        QString fileName;
        qsizetype fileBytes = 0;
    };

    static constexpr qsizetype MaxFileBytes = 300 * 1024;

    using SimService::SimService;

    QString name() const override { return QStringLiteral("mms"); }
    QStringList paths() const override { return {QStringLiteral("/mms/mmsws.asmx")}; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
    int action(const LogEntry &entry) const override;
    QStringList switchKinds() const override;
    void applySwitch(const ProviderSimulator::Switch &s, Reply &reply) override;
    void clearState() override;
    void loadFixtures() override;
    QJsonObject savedState() const override;
    QStringList recordKeys() const override;
    QJsonValue savedRecord(const QString &key) const override;
    void restoreState(const QJsonObject &state) override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    void setAccount(const Account &account) { m_accounts.insert(account.userName, account); }
    void addPacket(const Packet &packet);
    const Account *account(const QString &userName) const;
    const Packet *packet(const QString &id) const;
    // The per-number code of a packet's number ("1" not sent, "0" sent); false for an unknown packet.
    bool setStatus(const QString &packetId, const QString &number, const QString &status);

    // The inner document of a reply, kept so that a switch can rewrite it.
    struct Inner
    {
        QString root = QStringLiteral("Result");
        QString status;
        bool hasCredit = false;
        QString credit;
        QStringList originators;
        QString packetId;                       // SendMMS
        QList<Packet> packets;                  // getReport
        QList<QPair<QString, QString>> numbers; // getReportDetails: number, code
    };
    struct InnerForm
    {
        bool statusAfterData = false;
        bool declaration = false;
        bool noStatus = false;
        bool emptyStatus = false;
        bool mismatched = false;
    };

private:
    Inner answer(int op, const QStringList &values, LogEntry &entry);
    Reply soapReply(const QString &innerText, bool withResult = true, const QString &outerDoctype = {}) const;
    QString innerText(const Inner &inner, const InnerForm &form) const;
    QString perNumberStatus(const Packet &p, const QString &number) const;

    QMap<QString, Account> m_accounts;
    QMap<QString, Packet> m_packets;
    QJsonObject m_otherCredit; // from the state file, of accounts not held: written back as read
    int m_nextPacket = 5101;

    // What the last request was, for the switches.
    int m_lastOp = -1;
    QString m_lastNs;
    Inner m_lastInner;
};
