#pragma once

#include <optional>

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class SimService;
class SimGateway;
class SimConfig;
class SimInbound;
class SimStateFile;

// A stand-in for the messaging provider on 127.0.0.1: one object per service
// (the SMS gateway, the configuration service, the inbound-message service, the MMS web service, the
// web client page; each in a file of its own, see simservice.h), answering from
// a deterministic state, strict about what it accepts, and switchable to every
// failure a client must survive. Every request is logged (passwords masked); the
// log keeps the latest entries only, and a request body over the size limit is
// refused unread by any service.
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
        QString service;      // gateway, config, inbound, mms, web, or empty for any
        int action = -1;      // gateway or configuration action; -1 for any
        QString kind;         // reply, empty, html500, html500lower, malformed, delay, drop, dropEvery, cut
        QString param;        // reply text, delay in ms, n of dropEvery
        int status = 200;     // HTTP status for "reply"
        int times = 1;
        int seen = 0;         // matching requests so far (dropEvery counts them)
    };

    struct LogEntry
    {
        int seq = 0;
        QDateTime time;
        QString service;
        QString path;
        QString query;
        QString contentType;
        QString soapAction;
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

    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;

        static Reply text(const QString &text) { return {200, "text/plain; charset=utf-8", text.toUtf8()}; }
    };

    // Bounds that keep a long run or a hostile client from filling the memory.
    static constexpr qint64 DefaultRequestLimit = 32LL * 1024 * 1024; // bytes of one request body
    static constexpr int DefaultLogLimit = 500;                       // entries kept (the latest)
    static constexpr int LogReplyLimit = 2000;                        // bytes of a reply kept in the log
    static constexpr int MaxRefusedMs = 60000;                        // longest pause of the "refused" switch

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
    // Whether a connection waits to be taken in or one taken in is still open.
    // The simulator answers on its owner's thread, so what a client wrote while
    // that thread was busy is read only when its events turn again: a test that
    // ends a client waits until this is false before it moves the simulated world
    // on, so that what the client sent is answered by the world it was sent to.
    bool busy();

    // Keeps what the clients change (packages and their reports, credit, inbound
    // and MMS messages) in the file at `path`, so that a restarted simulator
    // answers as the one before: read now when it exists (with its journal, see
    // SimStateFile), written anew whole, and then after every request that changed
    // something only what it changed, on the disk before the request is answered.
    // A request whose changes cannot be written (a full disk) is answered 503,
    // said on stderr and undone (the state goes back to what the files hold), so
    // no package number is told that a restart could give again, and a client
    // told 503 finds nothing of its request taken. Accounts and passwords are not written; the file's data goes to the
    // accounts held now. false, with the reason, when an existing file cannot be
    // read (or is no regular file) or the state cannot be written: nothing is
    // taken from it and it is never written over.
    // Without a state file everything stays in memory.
    bool setStateFile(const QString &path, QString *error = nullptr);
    // Puts the whole state in the state file and empties its journal, as the
    // program does when it is told to end: the file alone then holds everything,
    // to be copied, or deleted to start afresh. false, with the reason, when it
    // cannot be written; the journal then keeps every change as before.
    bool writeWholeStateFile(QString *error);

    // Fixtures back, log and switches cleared, clock real again.
    void reset();
    // No account, package or message at all (the program without --demo).
    void clearState();

    void addSwitch(const Switch &s);
    void clearSwitches();
    // The switches of `kinds` go; the others stay.
    void removeSwitches(const QStringList &kinds);
    // The switches still waiting for a request.
    qsizetype switchesLeft() const { return m_switches.size(); }

    QList<LogEntry> log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // Entries that were refused as malformed requests.
    int requestErrorCount() const;
    // Requests with a longer body are answered 413 and not read further.
    void setRequestLimit(qint64 bytes) { m_requestLimit = bytes; }
    // The log keeps this many of the latest entries.
    void setLogLimit(int entries);

    // The service of type T, or null.
    template <class T> T *service() const
    {
        for (const auto &s : m_services) {
            if (auto *t = dynamic_cast<T *>(s.get()))
                return t;
        }
        return nullptr;
    }
    // The version check of every client code answers with the version its
    // branding names, so a demo login is not asked to update at every start.
    void answerCurrentVersions();

    void setGatewayAccount(const GatewayAccount &account);
    const GatewayAccount *gatewayAccount(const QString &userName) const;
    void setInboundAccount(const QString &user, const QString &password);
    void queueInbound(const QString &user, const QString &gsmno, const QString &msgbody);
    // Listed inbound messages stay unread (every poll lists them again).
    void setInboundKeepUnread(bool on);
    // Every SMS the gateway takes for `number` comes back as an inbound message from it to `user`.
    void setEchoNumber(const QString &number, const QString &user);
    void setConfig(const QString &company, const ConfigEntry &entry);
    bool setStatus(const QString &packageId, const QString &number, int status);
    const Package *package(const QString &id) const;
    void setNow(const QDateTime &now) { m_now = now; }
    void setRealTime() { m_now = QDateTime(); }
    // In-process tests: the simulator's clock is read from `clock` (a test's own clock,
    // shifted as the test's provider would be); none: back to setNow or real time.
    void followClock(std::function<QDateTime()> clock) { m_follow = std::move(clock); }
    QDateTime now() const;

    // The delivery status the simulator reports for a number of a package.
    int deliveryStatus(const Package &p, const QString &number) const;

    // Replies to control requests (/_sim/...).
    static Reply controlDone();
    static Reply controlError(const QString &why, int status = 400);
    // A 400 reply that names what was wrong with the request, noted in the entry.
    static Reply badRequest(LogEntry &entry, const QString &why);
    // A small HTML page (for errors and the web client).
    static QByteArray htmlPage(const QString &title, const QString &text);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    Reply handleAdmin(const QHttpServerRequest &request);
    // The first switch at or after *from that matches, counted as used once; *from
    // moves past it, so one request takes each switch at most once (a switch
    // without end would otherwise be taken again and again).
    std::optional<Switch> takeSwitch(const QString &service, int action, int *from);
    void send(QTcpSocket *socket, const Reply &reply, bool cut = false);
    void appendLog(const LogEntry &entry);
    // Writes to the state file what changed since it was last written; false
    // (said on stderr) when it could not be written: what changed is undone, the
    // state read back from the files (or, when they cannot be read, it waits).
    bool saveState();
    bool writeWholeState(QString *error);
    SimService *serviceFor(const QString &path) const;
    SimGateway &gateway() const;
    SimConfig &config() const;
    SimInbound &inbound() const;

    QPointer<QTcpServer> m_listener;
    quint16 m_port = 0;
    bool m_tls = false;

    std::vector<std::unique_ptr<SimService>> m_services;
    QList<Switch> m_switches;
    QList<LogEntry> m_log;
    int m_seq = 0;
    qint64 m_requestLimit = DefaultRequestLimit;
    int m_logLimit = DefaultLogLimit;
    QDateTime m_now; // null: real time
    std::function<QDateTime()> m_follow;
    std::unique_ptr<SimStateFile> m_state;
    QHash<QString, QJsonObject> m_writtenParts;       // by service: its small parts as the file holds them
    QHash<QString, QSet<QString>> m_writtenRecords;   // by service: the records the file holds
    QHash<QString, QSet<QString>> m_pendingRecords;   // by service: changed, not yet written
    bool m_stateFailing = false;
};
