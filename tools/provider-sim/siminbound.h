#pragma once

#include "provider-sim/simservice.h"

#include <QMap>

// The inbound-message service: an account's unread and read messages.
class SimInbound : public SimService
{
public:
    using InboundAccount = ProviderSimulator::InboundAccount;
    using InboundMessage = ProviderSimulator::InboundMessage;

    using SimService::SimService;

    QString name() const override { return QStringLiteral("inbound"); }
    QStringList paths() const override { return {QStringLiteral("/xmlapi.aspx")}; }
    Reply handle(const SimRequest &request, LogEntry &entry) override;
    // A switch names a list by its action: UnreadAction for "REC UNREAD", ReadAction for "REC READ".
    static constexpr int UnreadAction = 0;
    static constexpr int ReadAction = 1;
    int action(const LogEntry &entry) const override;
    void clearState() override;
    void loadFixtures() override;
    QJsonObject savedState() const override;
    QStringList recordKeys() const override;
    QJsonValue savedRecord(const QString &key) const override;
    void restoreState(const QJsonObject &state) override;
    std::optional<Reply> control(const QString &path, QHttpServerRequest::Method method, const QJsonObject &in) override;

    // How a list is written, as services differ (a switch each, with the list's
    // action, and any number of them together on one request):
    //   datesAbsent      - no date
    //   datesReformatted - the date in another form, without seconds ("2024-03-05T14:22")
    //   datesRestamped   - every date the moment of the listing
    //   idsRenumbered    - each day's messages numbered from 1 in the order they came
    //                      (a message keeps its number in every list; another day's
    //                      message may have it too)
    //   idsAbsent        - no id
    QStringList switchKinds() const override;
    bool combines(const QString &kind) const override { return switchKinds().contains(kind); }
    void applySwitch(const ProviderSimulator::Switch &s, Reply &reply) override;

    void setAccount(const QString &user, const QString &password);
    void queue(const QString &user, const QString &gsmno, const QString &msgbody);
    // Listed messages stay unread, so every poll lists them again.
    void setKeepUnread(bool on) { m_keepUnread = on; }
    // Every SMS the gateway takes for `number` comes back as a message from it to
    // the account `user` (an automatic responder on the other side).
    void setEcho(const QString &number, const QString &user) { m_echo.insert(number, user); }
    void gatewayTook(const QString &number, const QString &text);

private:
    QMap<QString, InboundAccount> m_accounts;
    QMap<QString, QString> m_echo;
    QJsonObject m_otherAccounts; // from the state file, of accounts not held: written back as read
    bool m_keepUnread = false;
    int m_nextId = 7001;
    // The list the request just handled gave, and how it is written.
    struct Rendering
    {
        bool datesAbsent = false, datesReformatted = false, datesRestamped = false, idsRenumbered = false,
             idsAbsent = false;
    };
    QString render(const QString &user, const QList<InboundMessage> &messages, const Rendering &how) const;
    QString m_listedUser;
    QList<InboundMessage> m_listed;
    Rendering m_rendering;
};
