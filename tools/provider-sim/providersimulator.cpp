/*
 * Answers every HTTP request on the loopback listener by writing the response itself: paths under
 * /_sim/ go to handleAdmin, any other path goes to the first service whose paths list it, and an
 * unmatched path falls through to missingHandler's 404. For a service request the service builds
 * the reply, the failure switches rewrite it in list order, the changed state is saved, the
 * exchange is logged, and only then is the response written, held back or dropped. Services come
 * from a static registry that SimServiceRegistration objects fill, and the constructor makes one
 * of each factory registered by then. Persistence keeps, per service, the small parts and record
 * keys the file already holds, so saveState appends only differences and writeWholeState folds
 * everything into one snapshot.
 */
#include "provider-sim/providersimulator.h"

#include "provider-sim/simconfig.h"
#include "provider-sim/simgateway.h"
#include "provider-sim/siminbound.h"
#include "provider-sim/simservice.h"
#include "provider-sim/simstatefile.h"
#include "provider-sim/simxml.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamWriter>

#include <algorithm>
#include <map>

namespace {

// Only the text of the status line depends on this; any code not listed still goes out with its
// own number and the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A function-local static, so the map exists whenever a registration object in another translation
// unit runs its constructor, whatever the order of static initialization.
std::map<QByteArray, SimServiceFactory> &registry()
{
    static std::map<QByteArray, SimServiceFactory> services;
    return services;
}

// toObject() of anything that is neither an array nor an object is an empty object, so such a
// value is sent as "{}".
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

} // namespace

SimServiceRegistration::SimServiceRegistration(const char *name, SimServiceFactory make)
{
    // Keyed by name: a second registration under the same name replaces the first factory.
    registry()[QByteArray(name)] = make;
}

// std::map iterates in key order, so every simulator builds its services in the order of their
// names, and serviceFor and service<T>() always search them in that order.
QList<SimServiceFactory> registeredSimServices()
{
    QList<SimServiceFactory> out;
    for (const auto &entry : registry())
        out << entry.second;
    return out;
}

// QXmlStreamWriter escapes the title and text, so a reason holding < or & cannot break the page.
// For example, ("400 Bad Request", "POST expected") gives <html><head><title>400 Bad
// Request</title></head><body><h1>400 Bad Request</h1><p>POST expected</p></body></html>.
QByteArray ProviderSimulator::htmlPage(const QString &title, const QString &text)
{
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("html"));
    w.writeStartElement(QStringLiteral("head"));
    w.writeTextElement(QStringLiteral("title"), title);
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("body"));
    w.writeTextElement(QStringLiteral("h1"), title);
    w.writeTextElement(QStringLiteral("p"), text);
    w.writeEndElement();
    w.writeEndElement();
    return out.toUtf8();
}

QJsonObject ProviderSimulator::LogEntry::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("seq")] = seq;
    o[QStringLiteral("time")] = time.toString(Qt::ISODate);
    o[QStringLiteral("service")] = service;
    o[QStringLiteral("path")] = path;
    o[QStringLiteral("query")] = query;
    o[QStringLiteral("headers")] = QJsonObject{{QStringLiteral("Content-Type"), contentType},
                                               {QStringLiteral("SOAPAction"), soapAction}};
    o[QStringLiteral("body")] = body;
    o[QStringLiteral("passwordOk")] = passwordOk;
    o[QStringLiteral("parsed")] = parsed;
    // Present only when set, so a reader of /_sim/log can test for the key instead of comparing
    // with an empty string.
    if (!switchApplied.isEmpty())
        o[QStringLiteral("switch")] = switchApplied;
    o[QStringLiteral("reply")] = QJsonObject{{QStringLiteral("status"), replyStatus},
                                             {QStringLiteral("body"), replyBody.left(2000)}};
    if (!requestError.isEmpty())
        o[QStringLiteral("requestError")] = requestError;
    o[QStringLiteral("warnings")] = QJsonArray::fromStringList(warnings);
    return o;
}

// reset() runs after every service exists, so each one loads its fixtures; main clears them again
// when --demo is not given.
ProviderSimulator::ProviderSimulator(QObject *parent) : QAbstractHttpServer(parent)
{
    for (SimServiceFactory make : registeredSimServices())
        m_services.push_back(make(*this));
    reset();
}

ProviderSimulator::~ProviderSimulator() = default;

// Only baseUrl reads m_tls; the TLS setup itself belongs to the server.
void ProviderSimulator::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    sslSetup(certificate, key);
    m_tls = true;
}

bool ProviderSimulator::start(quint16 port)
{
    // listen returns the bound port, or 0 on failure; with port 0 it is the free port the system
    // chose, which baseUrl then reports.
    m_port = listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        return false;
    const QList<QTcpServer *> list = servers();
    // The newest server is kept, so stopListening and resumeListening can close and reopen it on
    // the same port.
    m_listener = list.isEmpty() ? nullptr : list.last();
    return true;
}

QUrl ProviderSimulator::baseUrl() const
{
    QUrl u;
    u.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
    // The name, not the address, so that a certificate for "localhost" matches.
    u.setHost(m_tls ? QStringLiteral("localhost") : QStringLiteral("127.0.0.1"));
    u.setPort(m_port);
    return u;
}

// New connections are refused while the listener is closed; connections already taken in stay open
// and are still answered.
void ProviderSimulator::stopListening()
{
    if (m_listener)
        m_listener->close();
}

bool ProviderSimulator::resumeListening()
{
    // An already listening listener counts as success, so a second call is harmless; it is false
    // when there is no listener or the port has been taken meanwhile.
    return m_listener && (m_listener->isListening() || m_listener->listen(QHostAddress::LocalHost, m_port));
}

bool ProviderSimulator::busy()
{
    if (!m_listener)
        return false;
    // Takes in (and hands to the server) a connection the kernel holds for it.
    if (m_listener->isListening() && m_listener->waitForNewConnection(0))
        return true;
    // Sockets that the listener still parents are treated as taken in; any not yet fully
    // unconnected, closing ones included, keep the simulator busy.
    const auto open = m_listener->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    return std::any_of(open.cbegin(), open.cend(),
                       [](const QTcpSocket *s) { return s->state() != QAbstractSocket::UnconnectedState; });
}

QUrl ProviderSimulator::refusedUrl()
{
    // The port was free a moment ago and is released at once, so a connection to it finds nothing
    // listening.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(QStringLiteral("127.0.0.1"));
    u.setPort(port);
    return u;
}

bool ProviderSimulator::setStateFile(const QString &path, QString *error)
{
    // The old file and its bookkeeping go first, so a failed read leaves the simulator in memory
    // only rather than tied to a half-set file.
    m_state.reset();
    m_writtenParts.clear();
    m_writtenRecords.clear();
    m_pendingRecords.clear();
    auto file = std::make_unique<SimStateFile>();
    QJsonObject all;
    bool found = false;
    if (!file->read(path, &all, &found, error))
        return false;
    if (found) {
        // Each service takes its part of the file by name; a service without one gets an empty
        // object.
        for (const auto &s : m_services)
            s->restoreState(all.value(s->name()).toObject());
    }
    // Set before writeWholeState, which writes through m_state; on failure it is dropped again,
    // while what was restored stays in memory.
    m_state = std::move(file);
    // Everything held now in one snapshot, the journal empty: from here on a
    // request writes only what it changed.
    if (!writeWholeState(error)) {
        m_state.reset();
        return false;
    }
    return true;
}

bool ProviderSimulator::writeWholeStateFile(QString *error)
{
    // Without a state file there is nothing to write, which counts as success.
    return !m_state || writeWholeState(error);
}

bool ProviderSimulator::writeWholeState(QString *error)
{
    QJsonObject whole;
    for (const auto &s : m_services) {
        bool all = false;
        // The change marks are emptied because every record goes out in this snapshot anyway.
        s->takeChangedRecords(&all); // all of them are written now
        QJsonObject parts = s->savedState();
        // QJsonObject copies on write, so the hash keeps only the small parts, without the records
        // inserted next.
        m_writtenParts.insert(s->name(), parts);
        QSet<QString> &written = m_writtenRecords[s->name()];
        written.clear();
        for (const QString &key : s->recordKeys()) {
            parts.insert(key, s->savedRecord(key));
            written.insert(key);
        }
        if (!parts.isEmpty())
            whole.insert(s->name(), parts);
    }
    // Emptied before the write, and also when the write fails.
    m_pendingRecords.clear();
    return m_state->writeWhole(whole, error);
}

// Changes are found by comparison. With written {credit:5} and now {credit:4, next:7}, changed is
// {credit:4, next:7}; with written {a:1} and now {}, it is {a:null}.
bool ProviderSimulator::saveState()
{
    if (!m_state)
        return true;
    QJsonObject changes;
    QHash<QString, QJsonObject> parts;
    for (const auto &s : m_services) {
        const QString name = s->name();
        bool all = false;
        QSet<QString> &pending = m_pendingRecords[name];
        // Pending keys pile up across failed saves and are emptied only after a write succeeds.
        pending.unite(s->takeChangedRecords(&all));
        // all means the service cannot name what changed, so every key written before or held now
        // is written again; a vanished record's savedRecord is null and is recorded as gone.
        if (all) {
            // Those written and those held now: the ones gone are written as gone.
            pending.unite(m_writtenRecords.value(name));
            const QStringList held = s->recordKeys();
            pending.unite(QSet<QString>(held.cbegin(), held.cend()));
        }
        QJsonObject changed;
        const QJsonObject now = s->savedState();
        const QJsonObject written = m_writtenParts.value(name);
        for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
            if (written.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
        }
        for (auto it = written.constBegin(); it != written.constEnd(); ++it) {
            if (!now.contains(it.key()))
                changed.insert(it.key(), QJsonValue(QJsonValue::Null));
        }
        for (const QString &key : std::as_const(pending))
            changed.insert(key, s->savedRecord(key)); // null: gone
        if (!changed.isEmpty())
            changes.insert(name, changed);
        parts.insert(name, now);
    }
    if (changes.isEmpty())
        return true;
    QString why;
    // A refused append leaves m_writtenParts and the written keys as they were, so the next save
    // compares against the file and offers the same changes again.
    if (!m_state->append(changes, &why)) {
        // Said on every refused request. A 503 tells the client nothing was taken,
        // so what the request changed is undone: the messages a poll would have
        // handed stay unread, a send takes no credit and leaves no package.
        m_stateFailing = true;
        QJsonObject written;
        QString readWhy;
        // The services go back to what the files hold; taking the change marks afterward keeps
        // this restore from counting as a new change.
        if (m_state->readBack(&written, &readWhy)) {
            for (const auto &s : m_services) {
                bool all = false;
                s->restoreState(written.value(s->name()).toObject());
                s->takeChangedRecords(&all);
            }
            m_pendingRecords.clear();
            QTextStream(stderr) << "provider-sim: " << why << "; the request is answered 503 and what it changed "
                                << "is undone" << Qt::endl;
        } else {
            // What changed then waits for the next write, and no answer that needs it goes out before it is on the disk.
            QTextStream(stderr) << "provider-sim: " << why << "; the request is answered 503, and as " << readWhy
                                << ", nothing it changed is told until the state can be written" << Qt::endl;
        }
        return false;
    }
    // Only services with changes update their bookkeeping; a record written as null leaves the set
    // of written records, and any other is added.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        m_writtenParts.insert(it.key(), parts.value(it.key()));
        QSet<QString> &written = m_writtenRecords[it.key()];
        for (const QString &key : std::as_const(m_pendingRecords[it.key()])) {
            if (it.value().toObject().value(key).isNull())
                written.remove(key);
            else
                written.insert(key);
        }
        m_pendingRecords[it.key()].clear();
    }
    // The recovery is reported once, on the first successful write after a failure.
    if (m_stateFailing) {
        QTextStream(stderr) << "provider-sim: the state file " << m_state->path() << " is written again" << Qt::endl;
        m_stateFailing = false;
    }
    // Kept in the journal already: a fold that fails loses nothing and is tried again later.
    if (m_state->foldDue() && !writeWholeState(&why))
        QTextStream(stderr) << "provider-sim: " << why << "; the journal " << m_state->journalPath()
                            << " keeps every change meanwhile" << Qt::endl;
    return true;
}

void ProviderSimulator::clearState()
{
    // The state file is left alone, and so is a clock set with followClock; the wall clock rules
    // again unless one is followed.
    for (const auto &s : m_services)
        s->clearState();
    m_switches.clear();
    m_log.clear();
    m_seq = 0;
    m_now = QDateTime();
}

void ProviderSimulator::reset()
{
    clearState();
    for (const auto &s : m_services)
        s->loadFixtures();
}

void ProviderSimulator::answerCurrentVersions()
{
    config().answerCurrentVersions();
}

void ProviderSimulator::addSwitch(const Switch &s)
{
    m_switches.append(s);
}

void ProviderSimulator::removeSwitches(const QStringList &kinds)
{
    // Every switch of a listed kind goes, whatever its service or action.
    m_switches.removeIf([&](const Switch &s) { return kinds.contains(s.kind); });
}

void ProviderSimulator::clearSwitches()
{
    m_switches.clear();
}

int ProviderSimulator::requestErrorCount() const
{
    return int(std::count_if(m_log.cbegin(), m_log.cend(), [](const LogEntry &e) { return !e.requestError.isEmpty(); }));
}

void ProviderSimulator::setLogLimit(int entries)
{
    // At least one entry is always kept; lowering the limit from 500 entries to 200 drops the
    // oldest 300 at once.
    m_logLimit = std::max(1, entries);
    if (m_log.size() > m_logLimit)
        m_log.remove(0, m_log.size() - m_logLimit);
}

void ProviderSimulator::appendLog(const LogEntry &entry)
{
    // Room is made for exactly one entry: 500 kept with a limit of 500 drops the oldest one before
    // the append.
    if (m_log.size() >= m_logLimit)
        m_log.remove(0, m_log.size() - m_logLimit + 1);
    m_log.append(entry);
}

SimGateway &ProviderSimulator::gateway() const
{
    // Each of these three returns the first registered service of that type.
    return *service<SimGateway>();
}

SimConfig &ProviderSimulator::config() const
{
    return *service<SimConfig>();
}

SimInbound &ProviderSimulator::inbound() const
{
    return *service<SimInbound>();
}

void ProviderSimulator::setGatewayAccount(const GatewayAccount &account)
{
    gateway().setAccount(account);
}

const ProviderSimulator::GatewayAccount *ProviderSimulator::gatewayAccount(const QString &userName) const
{
    return gateway().account(userName);
}

void ProviderSimulator::setInboundAccount(const QString &user, const QString &password)
{
    inbound().setAccount(user, password);
}

void ProviderSimulator::queueInbound(const QString &user, const QString &gsmno, const QString &msgbody)
{
    inbound().queue(user, gsmno, msgbody);
}

void ProviderSimulator::setInboundKeepUnread(bool on)
{
    inbound().setKeepUnread(on);
}

void ProviderSimulator::setEchoNumber(const QString &number, const QString &user)
{
    inbound().setEcho(number, user);
}

void ProviderSimulator::setConfig(const QString &company, const ConfigEntry &entry)
{
    config().setEntry(company, entry);
}

bool ProviderSimulator::setStatus(const QString &packageId, const QString &number, int status)
{
    return gateway().setStatus(packageId, number, status);
}

const ProviderSimulator::Package *ProviderSimulator::package(const QString &id) const
{
    return gateway().package(id);
}

int ProviderSimulator::deliveryStatus(const Package &p, const QString &number) const
{
    return gateway().deliveryStatus(p, number);
}

QDateTime ProviderSimulator::now() const
{
    // A followed clock comes first, then a time set with setNow, then the wall clock.
    if (m_follow)
        return m_follow();
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
}

// With [A times 1, B times 0] and *from 0: A matches, is removed, B moves to 0 and *from stays 0;
// B matches, never ends, and *from becomes 1; the third call finds nothing and *from becomes 2.
std::optional<ProviderSimulator::Switch> ProviderSimulator::takeSwitch(const QString &service, int action, int *from)
{
    for (int i = *from; i < m_switches.size(); ++i) {
        Switch &s = m_switches[i];
        if (!s.service.isEmpty() && s.service != service)
            continue;
        if (s.action >= 0 && s.action != action)
            continue;
        ++s.seen;
        // Copied before the count drops, so the caller sees the switch as it matched.
        const Switch taken = s;
        if (s.times > 0 && --s.times == 0)
            m_switches.removeAt(i); // the next switch moves to i
        else
            ++i;
        *from = i;
        return taken;
    }
    *from = int(m_switches.size());
    return std::nullopt;
}

ProviderSimulator::Reply ProviderSimulator::badRequest(LogEntry &entry, const QString &why)
{
    entry.requestError = why;
    return {400, "text/html; charset=utf-8", htmlPage(QStringLiteral("400 Bad Request"), why)};
}

ProviderSimulator::Reply ProviderSimulator::controlDone()
{
    return {200, "application/json", json(QJsonObject{{QStringLiteral("ok"), true}})};
}

ProviderSimulator::Reply ProviderSimulator::controlError(const QString &why, int status)
{
    return {status, "application/json", json(QJsonObject{{QStringLiteral("error"), why}})};
}

void ProviderSimulator::send(QTcpSocket *socket, const Reply &reply, bool cut)
{
    // A delayed reply finds a socket the client already closed (the QPointer is then null) or one
    // no longer connected; nothing is written then.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // The simulator's clock, as a server tells its own time (in GMT).
    head += "Date: " + QLocale::c().toString(now().toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1()
            + "\r\n";
    // Always the full body length, so a cut reply leaves the client short of what was announced.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // Cut: the head announces the whole body, half of it comes, and the connection closes.
    socket->write(head + (cut ? reply.body.left(reply.body.size() / 2) : reply.body));
    // Every reply closes its connection, matching the Connection: close header.
    socket->disconnectFromHost();
}

void ProviderSimulator::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    send(socket, {404, "text/html; charset=utf-8", htmlPage(QStringLiteral("404 Not Found"), QString())});
}

SimService *ProviderSimulator::serviceFor(const QString &path) const
{
    // The path must match one listed exactly; the first service in registry order wins.
    for (const auto &s : m_services) {
        if (s->paths().contains(path))
            return s.get();
    }
    return nullptr;
}

bool ProviderSimulator::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QUrl url = request.url();
    const QString path = url.path();
    if (path.startsWith(QLatin1String("/_sim/"))) {
        Reply reply = handleAdmin(request);
        // Control requests change state too (reset, account and service controls), so they are
        // saved before their reply just like service requests.
        if (!saveState())
            reply = controlError(QStringLiteral("the state file cannot be written"), 503);
        send(socket, reply);
        return true;
    }
    SimService *service = serviceFor(path);
    if (!service)
        return false; // missingHandler: 404

    LogEntry entry;
    // Only service requests take a number, so /_sim/log?since=N lists what came after entry N.
    entry.seq = ++m_seq;
    entry.time = now();
    entry.path = path;
    entry.service = service->name();
    entry.contentType = QString::fromUtf8(request.value("Content-Type"));
    entry.soapAction = QString::fromUtf8(request.value("SOAPAction"));
    entry.query = SimXml::maskQueryPassword(url);

    Reply reply;
    int action = -1;
    // For an oversized body the action stays -1, so only switches for any action match it.
    if (request.body().size() > m_requestLimit) {
        // Neither read by a service nor kept: the log notes its size only.
        entry.body = QStringLiteral("(%1 bytes, over the limit of %2)").arg(request.body().size()).arg(m_requestLimit);
        entry.requestError = QStringLiteral("request body over the limit");
        reply = {413, "text/html; charset=utf-8", htmlPage(QStringLiteral("413 Payload Too Large"), entry.requestError)};
    } else {
        entry.body = SimXml::maskPasswords(QString::fromUtf8(request.body()));
        const SimRequest req{url, path, request.method(), request.body(), request.value("Content-Type"),
                             request.value("SOAPAction")};
        // A postOnly service answers a request that is not POST with 400 without handling it.
        reply = service->postOnly() && !req.isPost() ? badRequest(entry, QStringLiteral("POST expected"))
                                                     : service->handle(req, entry);
        action = service->action(entry);
    }

    QPointer<QTcpSocket> target(socket);
    qint64 delayMs = 0;
    bool drop = false;
    bool cut = false;
    // A delay switch holds the reply and lets the next switch decide its content.
    int next = 0;
    // A reply switch ends the loop at the first one applied, while delays add up: delay 300, delay
    // 200, then empty gives an empty 200 after 500 ms.
    for (auto s = takeSwitch(entry.service, action, &next); s; s = takeSwitch(entry.service, action, &next)) {
        // dropEvery n: the reply of every n-th matching request is withheld; the others pass on.
        if (s->kind == u"dropEvery" && s->seen % std::max(1, s->param.toInt()) != 0)
            continue;
        entry.switchApplied += (entry.switchApplied.isEmpty() ? QString() : QStringLiteral(",")) + s->kind;
        if (s->kind == u"delay") {
            delayMs += s->param.toLongLong();
            continue;
        }
        if (s->kind == u"reply")
            reply = {s->status, "text/plain; charset=utf-8", s->param.toUtf8()};
        else if (s->kind == u"empty")
            reply = {200, "text/plain; charset=utf-8", {}};
        else if (s->kind == u"html500")
            reply = {500, "text/html", Html500Page};
        else if (s->kind == u"html500lower")
            reply = {500, "text/html", Html500Page.toLower()};
        else if (s->kind == u"malformed")
            reply.body = reply.body.isEmpty() ? QByteArray("<messages><message><gsmno>90532")
                                              : reply.body.left(qMax<qsizetype>(1, reply.body.size() / 2));
        else if (s->kind == u"drop" || s->kind == u"dropEvery")
            drop = true;
        else if (s->kind == u"cut")
            cut = true;
        else {
            service->applySwitch(*s, reply);
            // A service kind it declares as combining lets later switches apply to the same reply.
            if (service->combines(s->kind))
                continue;
        }
        break;
    }
    // Before the reply: a client that has its answer finds it kept. A package
    // number that could not be kept is never told, so never handed out twice.
    if (!saveState()) {
        entry.switchApplied.clear();
        reply = {503, "text/html; charset=utf-8",
                 htmlPage(QStringLiteral("503 Service Unavailable"), QStringLiteral("the state cannot be written"))};
        drop = cut = false;
        delayMs = 0;
    }
    // A dropped reply is logged with status 0, since nothing reaches the client.
    entry.replyStatus = drop ? 0 : reply.status;
    entry.replyBody = QString::fromUtf8(reply.body.left(LogReplyLimit));
    appendLog(entry);

    if (drop) {
        // abort resets the connection at once, without a response.
        socket->abort();
    } else if (delayMs > 0) {
        // The reply is captured by value and the socket through a QPointer, so a client that gave
        // up before the delay ran out gets nothing written.
        QTimer::singleShot(delayMs, this, [this, target, reply, cut] { send(target, reply, cut); });
    } else {
        send(socket, reply, cut);
    }
    return true;
}

ProviderSimulator::Reply ProviderSimulator::handleAdmin(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    const auto method = request.method();
    // A missing or non-object body parses as an empty object, so every field below falls back to
    // its default.
    const QJsonObject in = QJsonDocument::fromJson(request.body()).object();
    using M = QHttpServerRequest::Method;

    if (path == u"/_sim/reset" && method == M::Post) {
        reset();
        return controlDone();
    }
    if (path == u"/_sim/log" && method == M::Get) {
        // Without since it is 0, and every entry is listed.
        const int since = QUrlQuery(request.url()).queryItemValue(QStringLiteral("since")).toInt();
        QJsonArray list;
        for (const LogEntry &e : std::as_const(m_log)) {
            if (e.seq > since)
                list.append(e.toJson());
        }
        return {200, "application/json", json(list)};
    }
    if (path == u"/_sim/log" && method == M::Delete) {
        clearLog();
        return controlDone();
    }
    if (path == u"/_sim/switch" && method == M::Delete) {
        clearSwitches();
        return controlDone();
    }
    if (path == u"/_sim/switch" && method == M::Post) {
        Switch s;
        s.service = in.value(QStringLiteral("service")).toString();
        s.action = in.value(QStringLiteral("action")).toInt(-1);
        s.kind = in.value(QStringLiteral("switch")).toString();
        // Through QVariant a JSON number becomes text too: {"param": 5000} gives "5000".
        s.param = in.value(QStringLiteral("param")).toVariant().toString();
        s.status = in.value(QStringLiteral("status")).toInt(200);
        s.times = in.value(QStringLiteral("times")).toInt(1);
        // refused is never stored as a switch; it acts on the listener alone.
        if (s.kind == u"refused") {
            // Nothing can answer while the listener is closed, so it reopens by
            // itself, after a pause that must be a time it can wait.
            bool numeric = true;
            const int ms = s.param.isEmpty() ? 10000 : s.param.toInt(&numeric);
            if (!numeric || ms < 0 || ms > MaxRefusedMs)
                return controlError(QStringLiteral("refused takes a pause of 0 to %1 ms").arg(MaxRefusedMs));
            // Deferred to the event loop, so this control request is answered before the listener
            // closes.
            QTimer::singleShot(0, this, [this, ms] {
                stopListening();
                QTimer::singleShot(ms, this, [this] { resumeListening(); });
            });
            return controlDone();
        }
        static const QStringList kinds = {QStringLiteral("reply"), QStringLiteral("empty"), QStringLiteral("html500"),
                                          QStringLiteral("html500lower"), QStringLiteral("malformed"),
                                          QStringLiteral("delay"), QStringLiteral("drop"), QStringLiteral("dropEvery"),
                                          QStringLiteral("cut")};
        // A service kind counts when a service it names declares it, or any service does when none
        // is named.
        const bool serviceKind = std::any_of(m_services.cbegin(), m_services.cend(), [&s](const auto &service) {
            return (s.service.isEmpty() || service->name() == s.service) && service->switchKinds().contains(s.kind);
        });
        if (!kinds.contains(s.kind) && !serviceKind)
            return controlError(QStringLiteral("unknown switch"));
        addSwitch(s);
        return controlDone();
    }
    if (path == u"/_sim/clock" && method == M::Post) {
        const QString when = in.value(QStringLiteral("now")).toString();
        if (when == u"real")
            setRealTime();
        else
            setNow(QDateTime::fromString(when, Qt::ISODate));
        return controlDone();
    }
    if (path == u"/_sim/refused-url" && method == M::Get)
        return {200, "application/json", json(QJsonObject{{QStringLiteral("url"), refusedUrl().toString()}})};
    // Each service is asked in registry order; the first that gives a reply answers.
    for (const auto &s : m_services) {
        if (std::optional<Reply> r = s->control(path, method, in))
            return *r;
    }
    // Reached only when no service took the account request, so it is answered as a bad kind, not
    // an unknown path.
    if (path == u"/_sim/account")
        return controlError(QStringLiteral("unknown kind"));
    return controlError(QStringLiteral("unknown control request"), 404);
}
