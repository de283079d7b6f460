#pragma once

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QUrl>

class QTcpSocket;

// A stand-in for the messaging provider on 127.0.0.1: the SMS gateway, the
// configuration service and the inbound-message service, answering from a
// deterministic state, strict about what it accepts, and switchable to every
// failure a client must survive. Every request is logged (passwords masked).
//
// Requests are answered by writing the HTTP response on the socket directly, so
// that a reply can be held back (delay) or withheld (drop) without keeping a
// responder object alive past its connection.
class ProviderSimulator : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct GatewayAccount
    {
        QString userName; // user + "-" + client code, matched whole
        QString password;
        qint64 credit = 0;
        QStringList originators;
        bool locked = false; // Action 4 -> "03", every other action -> "01"
    };
    struct SentMessage
    {
        QString number;
        QString text;
    };
    struct Package
    {
        QString id;
        QString userName;
        QDateTime sent;
        int action = 1;
        QList<SentMessage> messages;
        QHash<QString, int> statusOverride; // by number as sent
    };
    struct InboundMessage
    {
        int id = 0;
        QString gsmno;
        QString msgbody;
        QDateTime date;
    };
    struct InboundAccount
    {
        QString password;
        QList<InboundMessage> unread;
        QList<InboundMessage> read;
    };
    struct ConfigEntry
    {
        QString branding; // reply to action 0
        QString version;  // reply to action 3
    };

    // A failure switch: replaces the normal reply of the next `times` matching
    // requests (0: until cleared). The request is still parsed and logged.
    struct Switch
    {
        QString service;      // gateway, config, inbound, web, or empty for any
        int action = -1;      // gateway or configuration action; -1 for any
        QString kind;         // reply, empty, html500, html500lower, malformed, delay, drop
        QString param;        // reply text, delay in ms
        int status = 200;     // HTTP status for "reply"
        int times = 1;
    };

    struct LogEntry
    {
        int seq = 0;
        QDateTime time;
        QString service;
        QString path;
        QString query;
        QString contentType;
        QString body; // passwords replaced by ***
        bool passwordOk = false;
        QJsonObject parsed;
        QString switchApplied;
        int replyStatus = 0;
        QString replyBody;
        QString requestError;
        QStringList warnings;

        QJsonObject toJson() const;
    };

    static inline const QByteArray Html500Page =
        "<HTML><HEAD><TITLE>500 Internal Server Error</TITLE></HEAD><BODY><H1>Internal Server Error</H1>"
        "<P>simulated failure<BR></BODY></HTML>";

    explicit ProviderSimulator(QObject *parent = nullptr);
    ~ProviderSimulator() override;

    // TLS: call before start(); clients must then trust the certificate's CA.
    void setTls(const QSslCertificate &certificate, const QSslKey &key);
    // Listens on 127.0.0.1; port 0 picks a free one. false when the port is taken.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    // Refused connections: the listener closes until resumeListening().
    void stopListening();
    bool resumeListening();
    // An address on loopback where nothing listens.
    static QUrl refusedUrl();

    // Fixtures back, log and switches cleared, clock real again.
    void reset();
    // No account, package or message at all (the program without --demo).
    void clearState();

    void addSwitch(const Switch &s);
    void clearSwitches();

    QList<LogEntry> log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Entries that were refused as malformed requests.
    int requestErrorCount() const;

    void setGatewayAccount(const GatewayAccount &account);
    const GatewayAccount *gatewayAccount(const QString &userName) const;
    void setInboundAccount(const QString &user, const QString &password);
    void queueInbound(const QString &user, const QString &gsmno, const QString &msgbody);
    void setConfig(const QString &company, const ConfigEntry &entry);
    bool setStatus(const QString &packageId, const QString &number, int status);
    const Package *package(const QString &id) const;
    void setNow(const QDateTime &now) { m_now = now; }
    void setRealTime() { m_now = QDateTime(); }
    QDateTime now() const;

    // The delivery status the simulator reports for a number of a package.
    int deliveryStatus(const Package &p, const QString &number) const;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
    };

    Reply handleGateway(const QByteArray &body, LogEntry &entry);
    Reply handleConfig(const QUrl &url, const QByteArray &body, LogEntry &entry);
    Reply handleInbound(const QByteArray &body, LogEntry &entry);
    Reply handleWebPage(const QUrl &url);
    Reply handleAdmin(const QHttpServerRequest &request);
    Reply badRequest(LogEntry &entry, const QString &why);
    const Switch *takeSwitch(const QString &service, int action);
    void send(QTcpSocket *socket, const Reply &reply);
    void loadFixtures();

    QString nextPackageId();
    QString statusLines(const Package &p, bool undeliveredOnly) const;

    QPointer<QTcpServer> m_listener;
    quint16 m_port = 0;
    bool m_tls = false;

    QMap<QString, GatewayAccount> m_gateway;
    QMap<QString, Package> m_packages;
    int m_nextPackage = 100101;
    QMap<QString, InboundAccount> m_inbound;
    int m_nextInboundId = 7001;
    QHash<QString, ConfigEntry> m_config;
    QList<Switch> m_switches;
    QList<LogEntry> m_log;
    int m_seq = 0;
    QDateTime m_now; // null: real time
};
