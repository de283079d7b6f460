#include "provider-sim/providersimulator.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

const QString GatewayService = QStringLiteral("gateway");
const QString ConfigService = QStringLiteral("config");
const QString InboundService = QStringLiteral("inbound");
const QString WebService = QStringLiteral("web");

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

QString maskPasswords(const QString &body)
{
    static const QRegularExpression re(QStringLiteral("(<(PassWord|Password)>)(.*?)(</\\2>)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    QString out = body;
    out.replace(re, QStringLiteral("\\1***\\4"));
    return out;
}

// The query as received, with the value of any password parameter masked: the
// web client's address once carried the password, and an old client may still send it.
QString maskQueryPassword(const QUrl &url)
{
    QUrlQuery query(url);
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    for (auto &item : items) {
        if (item.first.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            item.second = QStringLiteral("***");
    }
    QStringList parts;
    for (const auto &item : std::as_const(items))
        parts << item.first + QLatin1Char('=') + item.second;
    return parts.join(QLatin1Char('&'));
}

QByteArray htmlPage(const QString &title, const QString &text)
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

// The national ten digits of a number as sent, or empty when it is none.
QString nationalNumber(const QString &number)
{
    QString n = number;
    if (n.size() == 12 && n.startsWith(QLatin1String("90")))
        n = n.mid(2);
    static const QRegularExpression re(QStringLiteral("^5\\d{9}$"));
    return re.match(n).hasMatch() ? n : QString();
}

int messageCost(const QString &text)
{
    return text.size() <= 160 ? 1 : int(std::ceil(text.size() / 153.0));
}

bool isIsoDateForm(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(s).hasMatch();
}

// One child of the request root: a text value, or for <Messages> its messages.
struct Field
{
    QString name;
    QString text;
    QList<ProviderSimulator::SentMessage> messages;
};

// Reads <Root><A>..</A><B>..</B>...</Root> strictly. Empty root name on failure.
QString readFlatDocument(const QByteArray &body, QList<Field> *fields, QString *error)
{
    QXmlStreamReader xml(body);
    QString root;
    if (!xml.readNextStartElement()) {
        *error = QStringLiteral("not well-formed: ") + xml.errorString();
        return {};
    }
    root = xml.name().toString();
    while (xml.readNextStartElement()) {
        Field f;
        f.name = xml.name().toString();
        if (f.name == u"Messages") {
            while (xml.readNextStartElement()) {
                if (xml.name() != u"Message") {
                    *error = QStringLiteral("unexpected element in Messages: ") + xml.name().toString();
                    return {};
                }
                ProviderSimulator::SentMessage m;
                bool body = false, number = false;
                while (xml.readNextStartElement()) {
                    if (xml.name() == u"Mesgbody" && !body && !number) {
                        m.text = xml.readElementText();
                        body = true;
                    } else if (xml.name() == u"Number" && body && !number) {
                        m.number = xml.readElementText();
                        number = true;
                    } else {
                        *error = QStringLiteral("unexpected element in Message: ") + xml.name().toString();
                        return {};
                    }
                }
                if (!body || !number) {
                    *error = QStringLiteral("Message needs Mesgbody then Number");
                    return {};
                }
                f.messages << m;
            }
        } else {
            f.text = xml.readElementText();
        }
        if (xml.hasError())
            break;
        fields->append(f);
    }
    // Anything after the root element is an error as well.
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    if (xml.hasError()) {
        *error = QStringLiteral("not well-formed: ") + xml.errorString();
        return {};
    }
    return root;
}

} // namespace

QJsonObject ProviderSimulator::LogEntry::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("seq")] = seq;
    o[QStringLiteral("time")] = time.toString(Qt::ISODate);
    o[QStringLiteral("service")] = service;
    o[QStringLiteral("path")] = path;
    o[QStringLiteral("query")] = query;
    o[QStringLiteral("headers")] = QJsonObject{{QStringLiteral("Content-Type"), contentType}};
    o[QStringLiteral("body")] = body;
    o[QStringLiteral("passwordOk")] = passwordOk;
    o[QStringLiteral("parsed")] = parsed;
    if (!switchApplied.isEmpty())
        o[QStringLiteral("switch")] = switchApplied;
    o[QStringLiteral("reply")] = QJsonObject{{QStringLiteral("status"), replyStatus},
                                             {QStringLiteral("body"), replyBody.left(2000)}};
    if (!requestError.isEmpty())
        o[QStringLiteral("requestError")] = requestError;
    o[QStringLiteral("warnings")] = QJsonArray::fromStringList(warnings);
    return o;
}

ProviderSimulator::ProviderSimulator(QObject *parent) : QAbstractHttpServer(parent)
{
    reset();
}

ProviderSimulator::~ProviderSimulator() = default;

void ProviderSimulator::setTls(const QSslCertificate &certificate, const QSslKey &key)
{
    sslSetup(certificate, key);
    m_tls = true;
}

bool ProviderSimulator::start(quint16 port)
{
    m_port = listen(QHostAddress::LocalHost, port);
    if (m_port == 0)
        return false;
    const QList<QTcpServer *> list = servers();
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

void ProviderSimulator::stopListening()
{
    if (m_listener)
        m_listener->close();
}

bool ProviderSimulator::resumeListening()
{
    return m_listener && (m_listener->isListening() || m_listener->listen(QHostAddress::LocalHost, m_port));
}

QUrl ProviderSimulator::refusedUrl()
{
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

void ProviderSimulator::clearState()
{
    m_gateway.clear();
    m_packages.clear();
    m_inbound.clear();
    m_config.clear();
    m_switches.clear();
    m_log.clear();
    m_seq = 0;
    m_nextPackage = 100101;
    m_nextInboundId = 7001;
    m_now = QDateTime();
}

void ProviderSimulator::reset()
{
    clearState();
    loadFixtures();
}

void ProviderSimulator::loadFixtures()
{
    const QStringList demoOrig = {QStringLiteral("DEMO"), QStringLiteral("FIRMA")};
    setGatewayAccount({QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"), 1500, demoOrig});
    setGatewayAccount({QStringLiteral("poor-DEMO01"), QStringLiteral("poor123"), 2, {QStringLiteral("DEMO")}});
    setGatewayAccount({QStringLiteral("noorig-DEMO01"), QStringLiteral("noorig123"), 100, {}});
    setGatewayAccount({QStringLiteral("locked-DEMO01"), QStringLiteral("locked123"), 0, {}, true});
    setGatewayAccount({QStringLiteral("o'neil&co-T<1>"), QStringLiteral("p&<>'\""), 50, {QStringLiteral("A&B")}});
    setGatewayAccount({QStringLiteral("şule-İZMİR"), QStringLiteral("çğış"), 50, {QStringLiteral("ŞİRKET")}});

    Package p1;
    p1.id = QStringLiteral("100001");
    p1.userName = QStringLiteral("demo-DEMO01");
    p1.sent = QDateTime(QDate(2024, 3, 1), QTime(10, 15));
    p1.action = 0;
    for (int i = 0; i < 10; ++i)
        p1.messages << SentMessage{QStringLiteral("532123456%1").arg(i), QStringLiteral("Bahar kampanyasi basladi")};
    m_packages.insert(p1.id, p1);
    Package p2;
    p2.id = QStringLiteral("100002");
    p2.userName = QStringLiteral("demo-DEMO01");
    p2.sent = QDateTime(QDate(2024, 3, 2), QTime(9, 0));
    p2.action = 1;
    p2.messages << SentMessage{QStringLiteral("5321234560"), QStringLiteral("Merhaba Ali")}
                << SentMessage{QStringLiteral("5551112233"), QStringLiteral("Sayın Ayşe Hanım, randevunuz yarın.")};
    m_packages.insert(p2.id, p2);

    m_config.insert(QStringLiteral("DEMO01"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>Demo+Bayi+Ltd%2E</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><About>Demo+Bayi+%2D+Toplu+SMS+Hizmetleri</About>"
                                    "<AboutImage>jpg</AboutImage></ClientConfigRoot>"),
                     QStringLiteral("3.6")});
    m_config.insert(QStringLiteral("İZMİR"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>%DDzmir+%DDleti%FEim</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><About>%DDzmir</About><AboutImage>jpg</AboutImage>"
                                    "</ClientConfigRoot>"),
                     QStringLiteral("3.5")});
    m_config.insert(QStringLiteral("NOABT"),
                    {QStringLiteral("<ClientConfigRoot><ClientName>Eksik</ClientName><Version>3.5</Version>"
                                    "<MainImage>jpg</MainImage><AboutImage>jpg</AboutImage></ClientConfigRoot>"),
                     QStringLiteral("3.6")});
    m_config.insert(QStringLiteral("BADXML"), {QStringLiteral("<ClientConfigRoot><ClientName>x"), QStringLiteral("err")});

    setInboundAccount(QStringLiteral("inbox"), QStringLiteral("inbox123"));
    setInboundAccount(QStringLiteral("inbox2"), QStringLiteral("inbox456"));
    const QDateTime t1(QDate(2024, 3, 5), QTime(14, 22, 10));
    m_inbound[QStringLiteral("inbox")].unread
        << InboundMessage{m_nextInboundId++, QStringLiteral("905321234567"), QStringLiteral("BILGI Ahmet"), t1}
        << InboundMessage{m_nextInboundId++, QStringLiteral("905551112233"), QStringLiteral("Merhaba, saat kaçta?"),
                          t1.addSecs(52)};
}

void ProviderSimulator::addSwitch(const Switch &s)
{
    m_switches.append(s);
}

void ProviderSimulator::clearSwitches()
{
    m_switches.clear();
}

int ProviderSimulator::requestErrorCount() const
{
    return int(std::count_if(m_log.cbegin(), m_log.cend(), [](const LogEntry &e) { return !e.requestError.isEmpty(); }));
}

void ProviderSimulator::setGatewayAccount(const GatewayAccount &account)
{
    m_gateway.insert(account.userName, account);
}

const ProviderSimulator::GatewayAccount *ProviderSimulator::gatewayAccount(const QString &userName) const
{
    auto it = m_gateway.constFind(userName);
    return it == m_gateway.cend() ? nullptr : &it.value();
}

void ProviderSimulator::setInboundAccount(const QString &user, const QString &password)
{
    m_inbound[user].password = password;
}

void ProviderSimulator::queueInbound(const QString &user, const QString &gsmno, const QString &msgbody)
{
    m_inbound[user].unread << InboundMessage{m_nextInboundId++, gsmno, msgbody, now()};
}

void ProviderSimulator::setConfig(const QString &company, const ConfigEntry &entry)
{
    m_config.insert(company, entry);
}

bool ProviderSimulator::setStatus(const QString &packageId, const QString &number, int status)
{
    auto it = m_packages.find(packageId);
    if (it == m_packages.end())
        return false;
    it->statusOverride.insert(number, status);
    return true;
}

const ProviderSimulator::Package *ProviderSimulator::package(const QString &id) const
{
    auto it = m_packages.constFind(id);
    return it == m_packages.cend() ? nullptr : &it.value();
}

QDateTime ProviderSimulator::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
}

int ProviderSimulator::deliveryStatus(const Package &p, const QString &number) const
{
    if (p.statusOverride.contains(number))
        return p.statusOverride.value(number);
    if (p.sent > now())
        return 0;
    const QString n = nationalNumber(number);
    if (n.isEmpty())
        return 6;
    static const int byLastDigit[10] = {3, 3, 3, 3, 3, 5, 6, 2, 1, 0};
    return byLastDigit[n.back().digitValue()];
}

QString ProviderSimulator::nextPackageId()
{
    return QString::number(m_nextPackage++);
}

QString ProviderSimulator::statusLines(const Package &p, bool undeliveredOnly) const
{
    QString out;
    for (int i = 0; i < p.messages.size(); ++i) {
        const QString &number = p.messages.at(i).number;
        const int status = deliveryStatus(p, number);
        if (undeliveredOnly && status == 3)
            continue;
        const QString national = nationalNumber(number);
        out += QStringLiteral("%1-%2 %3 %4\n")
                   .arg(p.id)
                   .arg(i + 1)
                   .arg(national.isEmpty() ? number : QStringLiteral("90") + national)
                   .arg(status);
    }
    return out;
}

const ProviderSimulator::Switch *ProviderSimulator::takeSwitch(const QString &service, int action)
{
    for (int i = 0; i < m_switches.size(); ++i) {
        Switch &s = m_switches[i];
        if (!s.service.isEmpty() && s.service != service)
            continue;
        if (s.action >= 0 && s.action != action)
            continue;
        static Switch taken;
        taken = s;
        if (s.times > 0 && --s.times == 0)
            m_switches.removeAt(i);
        return &taken;
    }
    return nullptr;
}

void ProviderSimulator::send(QTcpSocket *socket, const Reply &reply)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    socket->disconnectFromHost();
}

ProviderSimulator::Reply ProviderSimulator::badRequest(LogEntry &entry, const QString &why)
{
    entry.requestError = why;
    return {400, "text/html; charset=utf-8", htmlPage(QStringLiteral("400 Bad Request"), why)};
}

void ProviderSimulator::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    send(socket, {404, "text/html; charset=utf-8", htmlPage(QStringLiteral("404 Not Found"), QString())});
}

bool ProviderSimulator::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QUrl url = request.url();
    const QString path = url.path();
    if (path.startsWith(QLatin1String("/_sim/"))) {
        send(socket, handleAdmin(request));
        return true;
    }

    LogEntry entry;
    entry.seq = ++m_seq;
    entry.time = now();
    entry.path = path;
    entry.contentType = QString::fromUtf8(request.value("Content-Type"));
    entry.body = maskPasswords(QString::fromUtf8(request.body()));
    entry.query = maskQueryPassword(url);

    const bool post = request.method() == QHttpServerRequest::Method::Post;
    Reply reply;
    int action = -1;
    if (path == u"/sms/com.vantrel" || path == u"/com.vantrel") {
        entry.service = GatewayService;
        reply = post ? handleGateway(request.body(), entry) : badRequest(entry, QStringLiteral("POST expected"));
        action = entry.parsed.value(QStringLiteral("action")).toInt(-1);
    } else if (path == u"/getClientConfig.asp") {
        entry.service = ConfigService;
        reply = post ? handleConfig(url, request.body(), entry) : badRequest(entry, QStringLiteral("POST expected"));
        action = entry.parsed.value(QStringLiteral("action")).toInt(-1);
    } else if (path == u"/xmlapi.aspx") {
        entry.service = InboundService;
        reply = post ? handleInbound(request.body(), entry) : badRequest(entry, QStringLiteral("POST expected"));
    } else if (path == u"/webtextoria/" || path == u"/") {
        entry.service = WebService;
        reply = handleWebPage(url);
    } else {
        return false; // missingHandler: 404
    }

    QPointer<QTcpSocket> target(socket);
    qint64 delayMs = 0;
    bool drop = false;
    // A delay switch holds the reply and lets the next switch decide its content.
    for (const Switch *s = takeSwitch(entry.service, action); s; s = takeSwitch(entry.service, action)) {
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
        else if (s->kind == u"drop")
            drop = true;
        break;
    }
    entry.replyStatus = drop ? 0 : reply.status;
    entry.replyBody = QString::fromUtf8(reply.body);
    m_log.append(entry);

    if (drop) {
        socket->abort();
    } else if (delayMs > 0) {
        QTimer::singleShot(delayMs, this, [this, target, reply] { send(target, reply); });
    } else {
        send(socket, reply);
    }
    return true;
}

ProviderSimulator::Reply ProviderSimulator::handleGateway(const QByteArray &body, LogEntry &entry)
{
    const QString raw = QString::fromUtf8(body);
    if (raw.startsWith(QLatin1String("<?xml")))
        entry.warnings << QStringLiteral("XML declaration on a gateway request");
    static const QRegularExpression blanks(QStringLiteral(">\\s+<"));
    if (raw.contains(blanks))
        entry.warnings << QStringLiteral("whitespace between elements");
    if (raw.contains(QLatin1String("<SDate/>")))
        entry.warnings << QStringLiteral("<SDate/> instead of <SDate></SDate>");

    QList<Field> fields;
    QString error;
    const QString root = readFlatDocument(body, &fields, &error);
    if (root.isEmpty())
        return badRequest(entry, error);
    if (fields.size() < 3 || fields[0].name != u"UserName" || fields[1].name != u"PassWord"
        || fields[2].name != u"Action")
        return badRequest(entry, QStringLiteral("UserName, PassWord and Action must come first, in this order"));
    bool numeric = false;
    const int action = fields[2].text.toInt(&numeric);
    static const QList<int> sendActions = {0, 1, 40, 41};
    static const QList<int> reportActions = {4, 9, 11, 14, 15, 17};
    if (!numeric || (!sendActions.contains(action) && !reportActions.contains(action)))
        return badRequest(entry, QStringLiteral("unknown Action ") + fields[2].text);
    const QString expectedRoot = sendActions.contains(action) ? QStringLiteral("MainmsgBody")
                                                              : QStringLiteral("MainReportRoot");
    if (root != expectedRoot)
        return badRequest(entry, QStringLiteral("root %1 for Action %2").arg(root).arg(action));

    QStringList expected;
    switch (action) {
    case 0: case 40: expected = {QStringLiteral("Mesgbody"), QStringLiteral("Numbers"), QStringLiteral("Originator"), QStringLiteral("SDate")}; break;
    case 1: case 41: expected = {QStringLiteral("Messages"), QStringLiteral("Originator"), QStringLiteral("SDate")}; break;
    case 4: break;
    case 9: case 11: expected = {QStringLiteral("MsgID")}; break;
    case 17: expected = {QStringLiteral("FDate"), QStringLiteral("LDate")}; break;
    case 14: expected = {QStringLiteral("GsmNo"), QStringLiteral("FDate"), QStringLiteral("LDate")}; break;
    case 15: expected = {QStringLiteral("GsmNo"), QStringLiteral("MsgID")}; break;
    }
    QStringList got;
    QHash<QString, QString> value;
    QList<SentMessage> messages;
    for (int i = 3; i < fields.size(); ++i) {
        got << fields[i].name;
        value.insert(fields[i].name, fields[i].text);
        if (fields[i].name == u"Messages")
            messages = fields[i].messages;
    }
    if (got != expected)
        return badRequest(entry, QStringLiteral("Action %1 expects %2, got %3")
                                     .arg(action).arg(expected.join(u','), got.join(u',')));

    const QString userName = fields[0].text;
    QJsonObject parsed{{QStringLiteral("action"), action}, {QStringLiteral("userName"), userName}};
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        if (it.key() == u"Messages")
            continue;
        static const QHash<QString, QString> keys = {
            {QStringLiteral("Mesgbody"), QStringLiteral("text")}, {QStringLiteral("Numbers"), QStringLiteral("numbers")},
            {QStringLiteral("Originator"), QStringLiteral("originator")}, {QStringLiteral("SDate"), QStringLiteral("sDate")},
            {QStringLiteral("MsgID"), QStringLiteral("msgId")}, {QStringLiteral("FDate"), QStringLiteral("fDate")},
            {QStringLiteral("LDate"), QStringLiteral("lDate")}, {QStringLiteral("GsmNo"), QStringLiteral("gsmNo")}};
        parsed[keys.value(it.key())] = it.value();
    }
    if (!messages.isEmpty()) {
        QJsonArray list;
        for (const SentMessage &m : messages)
            list.append(QJsonObject{{QStringLiteral("number"), m.number}, {QStringLiteral("text"), m.text}});
        parsed[QStringLiteral("messages")] = list;
    }
    entry.parsed = parsed;

    // Forms of the dates.
    static const QRegularExpression sdateForm(QStringLiteral("^(\\d{12})?$"));
    if (value.contains(QStringLiteral("SDate")) && !sdateForm.match(value[QStringLiteral("SDate")]).hasMatch())
        return badRequest(entry, QStringLiteral("SDate must be ddMMyyyyHHmm or empty"));
    for (const char *d : {"FDate", "LDate"}) {
        const QString name = QLatin1String(d);
        if (value.contains(name) && !isIsoDateForm(value[name]))
            return badRequest(entry, name + QStringLiteral(" must be yyyy-MM-dd"));
    }

    const GatewayAccount *account = gatewayAccount(userName);
    entry.passwordOk = account && account->password == fields[1].text;
    auto text = [](const QString &s) { return Reply{200, "text/plain; charset=utf-8", s.toUtf8()}; };
    if (!entry.passwordOk)
        return text(QStringLiteral("01"));
    if (account->locked)
        return text(action == 4 ? QStringLiteral("03") : QStringLiteral("01"));
    GatewayAccount &acc = m_gateway[userName];

    if (sendActions.contains(action)) {
        QList<SentMessage> out;
        if (action == 0 || action == 40) {
            const QStringList numbers = value[QStringLiteral("Numbers")].split(u',', Qt::SkipEmptyParts);
            for (const QString &n : numbers)
                out << SentMessage{n, value[QStringLiteral("Mesgbody")]};
        } else {
            out = messages;
        }
        qint64 cost = 0;
        for (const SentMessage &m : out) {
            cost += messageCost(m.text);
            if ((action == 0 || action == 1) && m.text.size() > 160)
                entry.warnings << QStringLiteral("text of %1 characters in Action %2").arg(m.text.size()).arg(action);
        }
        const QString originator = value[QStringLiteral("Originator")];
        if (!acc.originators.contains(originator))
            entry.warnings << QStringLiteral("originator not in the account's list");
        if (acc.credit < cost)
            return text(QStringLiteral("02"));
        acc.credit -= cost;
        Package p;
        p.id = nextPackageId();
        p.userName = userName;
        p.action = action;
        p.messages = out;
        const QString sDate = value[QStringLiteral("SDate")];
        p.sent = sDate.isEmpty() ? now() : QDateTime::fromString(sDate, QStringLiteral("ddMMyyyyHHmm"));
        if (!p.sent.isValid())
            p.sent = now();
        m_packages.insert(p.id, p);
        return text(QStringLiteral("ID ") + p.id);
    }

    switch (action) {
    case 4: {
        QString out = QString::number(acc.credit) + QLatin1Char('\n');
        for (const QString &o : acc.originators)
            out += o + QLatin1Char('\n');
        return text(out);
    }
    case 9:
    case 11: {
        const Package *p = package(value[QStringLiteral("MsgID")]);
        if (!p || p->userName != userName)
            return text(QString());
        return text(statusLines(*p, action == 9));
    }
    case 17: {
        const QDate from = QDate::fromString(value[QStringLiteral("FDate")], Qt::ISODate);
        const QDate to = QDate::fromString(value[QStringLiteral("LDate")], Qt::ISODate);
        if (!from.isValid() || !to.isValid() || from > to)
            return text(QStringLiteral("17"));
        QString out;
        for (const Package &p : std::as_const(m_packages)) {
            if (p.userName == userName && p.sent.date() >= from && p.sent.date() <= to)
                out += statusLines(p, false);
        }
        return text(out.isEmpty() ? QStringLiteral("18") : out);
    }
    case 14: {
        const QDate from = QDate::fromString(value[QStringLiteral("FDate")], Qt::ISODate);
        const QDate to = QDate::fromString(value[QStringLiteral("LDate")], Qt::ISODate);
        const QString wanted = value[QStringLiteral("GsmNo")].right(10);
        QString out;
        for (const Package &p : std::as_const(m_packages)) {
            if (p.userName != userName || p.sent.date() < from || p.sent.date() > to)
                continue;
            const bool carried = std::any_of(p.messages.cbegin(), p.messages.cend(),
                                             [&](const SentMessage &m) { return m.number.right(10) == wanted; });
            if (carried)
                out += p.id + QLatin1Char(' ') + p.sent.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QLatin1Char('\n');
        }
        return text(out.isEmpty() ? QStringLiteral("08") : out);
    }
    case 15: {
        const Package *p = package(value[QStringLiteral("MsgID")]);
        const QString wanted = value[QStringLiteral("GsmNo")].right(10);
        QString out;
        if (p && p->userName == userName) {
            QXmlStreamWriter w(&out);
            for (const SentMessage &m : p->messages) {
                if (m.number.right(10) == wanted)
                    w.writeTextElement(QStringLiteral("msgbody"), m.text);
            }
        }
        return text(out.isEmpty() ? QStringLiteral("08") : out);
    }
    }
    return text(QStringLiteral("19"));
}

ProviderSimulator::Reply ProviderSimulator::handleConfig(const QUrl &url, const QByteArray &body, LogEntry &entry)
{
    const QUrlQuery query(url);
    const QString actionText = query.queryItemValue(QStringLiteral("Action"), QUrl::FullyDecoded);
    const QString company = query.queryItemValue(QStringLiteral("Company"), QUrl::FullyDecoded);
    bool numeric = false;
    const int action = actionText.toInt(&numeric);
    entry.parsed = {{QStringLiteral("action"), numeric ? action : -1}, {QStringLiteral("company"), company}};
    if (!numeric || !query.hasQueryItem(QStringLiteral("Company")))
        return badRequest(entry, QStringLiteral("Action and Company expected in the query"));
    if (body != "0")
        entry.warnings << QStringLiteral("configuration body other than \"0\"");
    entry.passwordOk = true; // no password on this service
    const auto it = m_config.constFind(company);
    QString out = QStringLiteral("err");
    if (it != m_config.cend() && action == 0)
        out = it->branding;
    else if (it != m_config.cend() && action == 3)
        out = it->version;
    return {200, "text/plain; charset=utf-8", out.toUtf8()};
}

ProviderSimulator::Reply ProviderSimulator::handleInbound(const QByteArray &body, LogEntry &entry)
{
    QList<Field> fields;
    QString error;
    const QString root = readFlatDocument(body, &fields, &error);
    if (root.isEmpty())
        return badRequest(entry, error);
    QStringList names;
    for (const Field &f : fields)
        names << f.name;
    if (root != u"GathrixMain"
        || names != QStringList{QStringLiteral("UserName"), QStringLiteral("PassWord"), QStringLiteral("Action"), QStringLiteral("List")})
        return badRequest(entry, QStringLiteral("GathrixMain with UserName, PassWord, Action, List expected"));
    const QString user = fields[0].text;
    const QString list = fields[3].text;
    entry.parsed = {{QStringLiteral("userName"), user}, {QStringLiteral("list"), list}};
    auto text = [](const QString &s) { return Reply{200, "text/plain; charset=utf-8", s.toUtf8()}; };
    auto it = m_inbound.find(user);
    entry.passwordOk = it != m_inbound.end() && it->password == fields[1].text;
    if (!entry.passwordOk)
        return text(QStringLiteral("err 01"));
    if (fields[2].text != u"0" || (list != u"REC UNREAD" && list != u"REC READ"))
        return text(QStringLiteral("err 02"));

    QList<InboundMessage> messages;
    if (list == u"REC UNREAD") {
        messages = it->unread;
        it->read += it->unread;
        it->unread.clear();
    } else {
        messages = it->read;
    }
    if (messages.isEmpty())
        return text(QStringLiteral("ok 08"));
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("messages"));
    for (const InboundMessage &m : messages) {
        w.writeStartElement(QStringLiteral("message"));
        w.writeTextElement(QStringLiteral("id"), QString::number(m.id));
        w.writeTextElement(QStringLiteral("gsmno"), m.gsmno);
        w.writeTextElement(QStringLiteral("msgbody"), m.msgbody);
        w.writeTextElement(QStringLiteral("date"), m.date.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        w.writeEndElement();
    }
    w.writeEndElement();
    return text(out);
}

ProviderSimulator::Reply ProviderSimulator::handleWebPage(const QUrl &url)
{
    // Names the page and the query values that are not secret.
    QUrlQuery query(url);
    QStringList shown;
    for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
        if (item.first.compare(QLatin1String("Password"), Qt::CaseInsensitive) != 0)
            shown << item.first + QLatin1Char('=') + item.second;
    }
    return {200, "text/html; charset=utf-8", htmlPage(QStringLiteral("Textoria web client ") + url.path(), shown.join(u' '))};
}

ProviderSimulator::Reply ProviderSimulator::handleAdmin(const QHttpServerRequest &request)
{
    const QString path = request.url().path();
    const auto method = request.method();
    const QJsonObject in = QJsonDocument::fromJson(request.body()).object();
    auto json = [](const QJsonValue &v, int status = 200) {
        const QByteArray body = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
        return Reply{status, "application/json", body};
    };
    const QJsonObject ok{{QStringLiteral("ok"), true}};
    using M = QHttpServerRequest::Method;

    if (path == u"/_sim/reset" && method == M::Post) {
        reset();
        return json(ok);
    }
    if (path == u"/_sim/log" && method == M::Get) {
        const int since = QUrlQuery(request.url()).queryItemValue(QStringLiteral("since")).toInt();
        QJsonArray list;
        for (const LogEntry &e : std::as_const(m_log)) {
            if (e.seq > since)
                list.append(e.toJson());
        }
        return json(list);
    }
    if (path == u"/_sim/log" && method == M::Delete) {
        clearLog();
        return json(ok);
    }
    if (path == u"/_sim/switch" && method == M::Delete) {
        clearSwitches();
        return json(ok);
    }
    if (path == u"/_sim/switch" && method == M::Post) {
        Switch s;
        s.service = in.value(QStringLiteral("service")).toString();
        s.action = in.value(QStringLiteral("action")).toInt(-1);
        s.kind = in.value(QStringLiteral("switch")).toString();
        s.param = in.value(QStringLiteral("param")).toVariant().toString();
        s.status = in.value(QStringLiteral("status")).toInt(200);
        s.times = in.value(QStringLiteral("times")).toInt(1);
        if (s.kind == u"refused") {
            // Nothing can answer while the listener is closed, so it reopens by itself.
            const int ms = s.param.isEmpty() ? 10000 : s.param.toInt();
            QTimer::singleShot(0, this, [this, ms] {
                stopListening();
                QTimer::singleShot(ms, this, [this] { resumeListening(); });
            });
            return json(ok);
        }
        static const QStringList kinds = {QStringLiteral("reply"), QStringLiteral("empty"), QStringLiteral("html500"),
                                          QStringLiteral("html500lower"), QStringLiteral("malformed"),
                                          QStringLiteral("delay"), QStringLiteral("drop")};
        if (!kinds.contains(s.kind))
            return json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown switch")}}, 400);
        addSwitch(s);
        return json(ok);
    }
    if (path == u"/_sim/account" && method == M::Post) {
        const QString kind = in.value(QStringLiteral("kind")).toString();
        if (kind == u"gateway") {
            GatewayAccount a;
            a.userName = in.value(QStringLiteral("userName")).toString();
            if (const GatewayAccount *old = gatewayAccount(a.userName))
                a = *old;
            if (in.contains(QStringLiteral("password")))
                a.password = in.value(QStringLiteral("password")).toString();
            if (in.contains(QStringLiteral("credit")))
                a.credit = in.value(QStringLiteral("credit")).toInteger();
            if (in.contains(QStringLiteral("originators")))
                a.originators = in.value(QStringLiteral("originators")).toVariant().toStringList();
            if (in.contains(QStringLiteral("locked")))
                a.locked = in.value(QStringLiteral("locked")).toBool();
            setGatewayAccount(a);
        } else if (kind == u"inbound") {
            setInboundAccount(in.value(QStringLiteral("user")).toString(), in.value(QStringLiteral("password")).toString());
        } else if (kind == u"config") {
            ConfigEntry e = m_config.value(in.value(QStringLiteral("company")).toString(),
                                           {QStringLiteral("err"), QStringLiteral("err")});
            if (in.contains(QStringLiteral("branding")))
                e.branding = in.value(QStringLiteral("branding")).toString();
            if (in.contains(QStringLiteral("version")))
                e.version = in.value(QStringLiteral("version")).toString();
            setConfig(in.value(QStringLiteral("company")).toString(), e);
        } else {
            return json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown kind")}}, 400);
        }
        return json(ok);
    }
    if (path == u"/_sim/inbound" && method == M::Post) {
        queueInbound(in.value(QStringLiteral("user")).toString(), in.value(QStringLiteral("gsmno")).toString(),
                     in.value(QStringLiteral("msgbody")).toString());
        return json(ok);
    }
    if (path == u"/_sim/status" && method == M::Post) {
        const bool done = setStatus(in.value(QStringLiteral("package")).toVariant().toString(),
                                    in.value(QStringLiteral("number")).toVariant().toString(),
                                    in.value(QStringLiteral("status")).toInt());
        return done ? json(ok) : json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown package")}}, 400);
    }
    if (path == u"/_sim/clock" && method == M::Post) {
        const QString when = in.value(QStringLiteral("now")).toString();
        if (when == u"real")
            setRealTime();
        else
            setNow(QDateTime::fromString(when, Qt::ISODate));
        return json(ok);
    }
    if (path == u"/_sim/refused-url" && method == M::Get)
        return json(QJsonObject{{QStringLiteral("url"), refusedUrl().toString()}});
    return json(QJsonObject{{QStringLiteral("error"), QStringLiteral("unknown control request")}}, 404);
}
