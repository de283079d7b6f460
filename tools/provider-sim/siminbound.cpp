/*
 * Simulates an inbound-message polling service in which each account holds an unread and a read
 * list of messages. handle checks an XML request carrying a user name, password, action and list
 * name, then answers with that list written as XML; listing the unread list moves it to the read
 * list unless keep-unread is on. handle also keeps the list it gave and a set of rendering flags,
 * and applySwitch, which must run after handle on the same request, re-renders that same list with
 * more flags set. State is a counter plus one record per account; records of accounts not held are
 * kept as read and written back. Control paths add accounts, queue messages, turn keep-unread on
 * or off and set echo numbers, through which gatewayTook turns a message the gateway took into an
 * inbound one.
 */
#include "provider-sim/siminbound.h"

#include "provider-sim/simxml.h"

#include <QJsonArray>
#include <QXmlStreamWriter>

#include <algorithm>

// Registers this service under the name "inbound", with a factory that builds it for a simulator.
static const SimServiceRegistration registration("inbound", [](ProviderSimulator &sim) -> std::unique_ptr<SimService> {
    return std::make_unique<SimInbound>(sim);
});

// Returns to an empty service: ids restart at 7001, as in the field's initializer, and every
// record is marked changed.
void SimInbound::clearState()
{
    m_accounts.clear();
    m_echo.clear();
    m_otherAccounts = {};
    m_keepUnread = false;
    m_nextId = 7001;
    allRecordsChanged();
}

// Each fixture message takes the next id in turn, so the four messages get consecutive ids in the
// order written.
void SimInbound::loadFixtures()
{
    setAccount(QStringLiteral("inbox"), QStringLiteral("inbox123"));
    setAccount(QStringLiteral("inbox2"), QStringLiteral("inbox456"));
    const QDateTime t1(QDate(2024, 3, 5), QTime(14, 22, 10));
    // Both of these messages fall on one day, 52 seconds apart, so with idsRenumbered they are
    // listed as 1 and 2.
    m_accounts[QStringLiteral("inbox")].unread
        << InboundMessage{m_nextId++, QStringLiteral("905321234567"), QStringLiteral("BILGI Ahmet"), t1}
        << InboundMessage{m_nextId++, QStringLiteral("905551112233"), QStringLiteral("Merhaba, saat kaçta?"),
                          t1.addSecs(52)};
    // The demo's inbound account takes the same user name and password as its
    // gateway account, as a user of the demo expects; two of the demo phone
    // book's contacts have written to it.
    setAccount(QStringLiteral("demo"), QStringLiteral("demo123"));
    // The demo messages, 3 minutes 12 seconds apart on one day, are likewise numbered 1 and 2 when
    // renumbered.
    const QDateTime t2(QDate(2024, 3, 2), QTime(9, 41, 5));
    m_accounts[QStringLiteral("demo")].unread
        << InboundMessage{m_nextId++, QStringLiteral("905321234560"), QStringLiteral("BILGI kampanya"), t2}
        << InboundMessage{m_nextId++, QStringLiteral("905551112233"), QStringLiteral("Randevum için teşekkürler."),
                          t2.addSecs(3 * 60 + 12)};
    allRecordsChanged();
}

namespace {

// Dates are written with milliseconds, so restoredMessages reads back the same moment.
QJsonArray savedMessages(const QList<ProviderSimulator::InboundMessage> &messages)
{
    QJsonArray out;
    for (const auto &m : messages)
        out.append(QJsonObject{{QStringLiteral("id"), m.id},
                               {QStringLiteral("gsmno"), m.gsmno},
                               {QStringLiteral("msgbody"), m.msgbody},
                               {QStringLiteral("date"), m.date.toString(Qt::ISODateWithMs)}});
    return out;
}

// A missing field gives 0, an empty string or an invalid date; the message is still kept.
QList<ProviderSimulator::InboundMessage> restoredMessages(const QJsonValue &saved)
{
    QList<ProviderSimulator::InboundMessage> out;
    for (const QJsonValue &v : saved.toArray()) {
        const QJsonObject o = v.toObject();
        out << ProviderSimulator::InboundMessage{
            o.value(QStringLiteral("id")).toInt(), o.value(QStringLiteral("gsmno")).toString(),
            o.value(QStringLiteral("msgbody")).toString(),
            QDateTime::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODateWithMs)};
    }
    return out;
}

// Key prefix of an account's record, e.g. "account:inbox".
const QString AccountRecord = QStringLiteral("account:");

} // namespace

// Only the id counter goes into the main state, because the messages are saved in the per-account
// records.
QJsonObject SimInbound::savedState() const
{
    return {{QStringLiteral("nextId"), m_nextId}};
}

QStringList SimInbound::recordKeys() const
{
    // An account's messages in a record of their own, looked at only when they change.
    QStringList keys;
    for (auto it = m_accounts.cbegin(); it != m_accounts.cend(); ++it)
        keys << AccountRecord + it.key();
    // Keys of accounts read from the file but not held are kept too, so their records are written
    // back; an account that is held is skipped here, so each key appears once.
    for (auto it = m_otherAccounts.constBegin(); it != m_otherAccounts.constEnd(); ++it) {
        if (!m_accounts.contains(it.key()))
            keys << AccountRecord + it.key();
    }
    return keys;
}

// A key without the prefix, or one naming an account that is neither held nor read from the file,
// gives a null value.
QJsonValue SimInbound::savedRecord(const QString &key) const
{
    if (!key.startsWith(AccountRecord))
        return {};
    const QString user = key.mid(AccountRecord.size());
    const auto it = m_accounts.constFind(user);
    if (it == m_accounts.cend()) {
        const QJsonValue other = m_otherAccounts.value(user);
        return other.isUndefined() ? QJsonValue() : other; // null: there is none
    }
    return QJsonObject{{QStringLiteral("unread"), savedMessages(it->unread)},
                       {QStringLiteral("read"), savedMessages(it->read)}};
}

void SimInbound::restoreState(const QJsonObject &state)
{
    // toInt(m_nextId) keeps the current counter when the value is missing or not a number.
    m_nextId = state.value(QStringLiteral("nextId")).toInt(m_nextId);
    // The accounts in one part, as the first state files kept them, or each in its record.
    QJsonObject accounts = state.value(QStringLiteral("accounts")).toObject();
    // A per-account record is inserted over the same user in the old "accounts" object, so the
    // record wins when both are present.
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        if (it.key().startsWith(AccountRecord))
            accounts.insert(it.key().mid(AccountRecord.size()), it.value());
    }
    for (auto it = accounts.constBegin(); it != accounts.constEnd(); ++it) {
        const auto account = m_accounts.find(it.key());
        // A held account that the state does not mention keeps the messages it has now.
        if (account == m_accounts.end()) {
            m_otherAccounts.insert(it.key(), it.value());
            continue;
        }
        const QJsonObject o = it.value().toObject();
        account->unread = restoredMessages(o.value(QStringLiteral("unread")));
        account->read = restoredMessages(o.value(QStringLiteral("read")));
    }
}

void SimInbound::setAccount(const QString &user, const QString &password)
{
    // operator[] creates the account if missing; an existing account keeps its messages and only
    // its password changes.
    m_accounts[user].password = password;
    recordChanged(AccountRecord + user);
}

void SimInbound::queue(const QString &user, const QString &gsmno, const QString &msgbody)
{
    // Creates the account if it is not held; the message is stamped with the simulator's current
    // time.
    m_accounts[user].unread << InboundMessage{m_nextId++, gsmno, msgbody, sim().now()};
    recordChanged(AccountRecord + user);
}

void SimInbound::gatewayTook(const QString &number, const QString &text)
{
    // Only numbers given to setEcho produce a message; all other numbers are ignored.
    const auto it = m_echo.constFind(number);
    if (it != m_echo.cend())
        queue(it.value(), number, text);
}

int SimInbound::action(const LogEntry &entry) const
{
    // Any list other than the two known names gives -1.
    const QString list = entry.parsed.value(QStringLiteral("list")).toString();
    if (list == u"REC UNREAD")
        return UnreadAction;
    return list == u"REC READ" ? ReadAction : -1;
}

SimService::Reply SimInbound::handle(const SimRequest &request, LogEntry &entry)
{
    // applySwitch does nothing while m_listed is empty, so clearing it here stops a refused
    // request from re-rendering an earlier request's list.
    m_listed.clear(); // a reply that lists nothing is written as it is
    const QByteArray &body = request.body;
    QList<SimXml::Field> fields;
    QString error;
    const QString root = SimXml::readFlatDocument(body, &fields, &error);
    // readFlatDocument gives an empty root for a document it cannot read, with the reason in
    // error.
    if (root.isEmpty())
        return ProviderSimulator::badRequest(entry, error);
    QStringList names;
    for (const SimXml::Field &f : fields)
        names << f.name;
    // The four fields must come in exactly this order; a missing, extra or reordered field is a
    // bad request.
    if (root != u"GathrixMain"
        || names != QStringList{QStringLiteral("UserName"), QStringLiteral("PassWord"), QStringLiteral("Action"), QStringLiteral("List")})
        return ProviderSimulator::badRequest(entry, QStringLiteral("GathrixMain with UserName, PassWord, Action, List expected"));
    const QString user = fields[0].text;
    const QString list = fields[3].text;
    entry.parsed = {{QStringLiteral("userName"), user}, {QStringLiteral("list"), list}};
    // Shorthand for the Reply::text factory used for every answer below.
    const auto text = &Reply::text;
    auto it = m_accounts.find(user);
    // An unknown user and a wrong password both give "err 01".
    entry.passwordOk = it != m_accounts.end() && it->password == fields[1].text;
    if (!entry.passwordOk)
        return text(QStringLiteral("err 01"));
    // Checked after the login, so a bad login gives "err 01" even when the action or the list is
    // also wrong.
    if (fields[2].text != u"0" || (list != u"REC UNREAD" && list != u"REC READ"))
        return text(QStringLiteral("err 02"));

    QList<InboundMessage> messages;
    if (list == u"REC UNREAD") {
        // The list is copied before it moves to read, so this reply still lists the messages; the
        // record is marked changed only when something moved.
        messages = it->unread;
        if (!m_keepUnread && !it->unread.isEmpty()) {
            it->read += it->unread;
            it->unread.clear();
            recordChanged(AccountRecord + user);
        }
    } else {
        messages = it->read;
    }
    // Flags reset on each request, so switches applied to an earlier request do not carry over.
    m_rendering = {};
    m_listedUser = user;
    m_listed = messages;
    // An empty list gives "ok 08" and leaves m_listed empty, so no switch changes this reply.
    if (messages.isEmpty())
        return text(QStringLiteral("ok 08"));
    return text(render(user, messages, m_rendering));
}

QStringList SimInbound::switchKinds() const
{
    return {QStringLiteral("datesAbsent"), QStringLiteral("datesReformatted"), QStringLiteral("datesRestamped"),
            QStringLiteral("idsRenumbered"), QStringLiteral("idsAbsent")};
}

void SimInbound::applySwitch(const ProviderSimulator::Switch &s, Reply &reply)
{
    // Each known switch sets its flag and re-renders with every flag set so far on this request,
    // so several switches combine; an unknown kind leaves the reply alone.
    if (m_listed.isEmpty())
        return; // "ok 08", a refusal: nothing written otherwise
    if (s.kind == u"datesAbsent")
        m_rendering.datesAbsent = true;
    else if (s.kind == u"datesReformatted")
        m_rendering.datesReformatted = true;
    else if (s.kind == u"datesRestamped")
        m_rendering.datesRestamped = true;
    else if (s.kind == u"idsRenumbered")
        m_rendering.idsRenumbered = true;
    else if (s.kind == u"idsAbsent")
        m_rendering.idsAbsent = true;
    else
        return;
    reply.body = render(m_listedUser, m_listed, m_rendering).toUtf8();
}

QString SimInbound::render(const QString &user, const QList<InboundMessage> &messages, const Rendering &how) const
{
    // Each day's messages numbered from 1 in the order they came, read or not.
    QHash<int, int> dayNumber;
    // Numbering spans all of the account's messages sorted by id, not only the listed ones, so a
    // message gets the same number in the unread and the read list; e.g. the demo's two fixture
    // messages on one day get 1 and 2.
    if (how.idsRenumbered) {
        const InboundAccount &account = m_accounts[user];
        QList<InboundMessage> all = account.read + account.unread;
        std::sort(all.begin(), all.end(), [](const InboundMessage &a, const InboundMessage &b) { return a.id < b.id; });
        QHash<QDate, int> perDay;
        for (const InboundMessage &m : std::as_const(all))
            dayNumber.insert(m.id, ++perDay[m.date.date()]);
    }
    const QDateTime now = sim().now();
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("messages"));
    // Like the real service, a text is passed on as it came: a control character
    // (the escape of GSM text, say) goes out raw, although XML 1.0 cannot carry it.
    QStringList raw;
    for (const InboundMessage &m : messages) {
        w.writeStartElement(QStringLiteral("message"));
        if (!how.idsAbsent)
            w.writeTextElement(QStringLiteral("id"), QString::number(how.idsRenumbered ? dayNumber.value(m.id) : m.id));
        w.writeTextElement(QStringLiteral("gsmno"), m.gsmno);
        // Control characters are those below 0x20 other than tab, line feed and carriage return.
        const bool control = std::any_of(m.msgbody.cbegin(), m.msgbody.cend(), [](QChar c) {
            return c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
        });
        if (control) {
            // QXmlStreamWriter would not write the raw text, so a numbered placeholder goes in now
            // and the escaped text replaces it after the document is finished.
            w.writeTextElement(QStringLiteral("msgbody"), QStringLiteral("@@raw%1@@").arg(raw.size()));
            raw << m.msgbody.toHtmlEscaped();
        } else {
            w.writeTextElement(QStringLiteral("msgbody"), m.msgbody);
        }
        if (!how.datesAbsent) {
            const QDateTime date = how.datesRestamped ? now : m.date;
            w.writeTextElement(QStringLiteral("date"),
                               date.toString(how.datesReformatted ? QStringLiteral("yyyy-MM-ddTHH:mm")
                                                                  : QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    // Placeholders are replaced in index order; "@@raw1@@" does not match inside "@@raw10@@",
    // since the closing marks follow the full index.
    for (qsizetype i = 0; i < raw.size(); ++i)
        out.replace(QStringLiteral("@@raw%1@@").arg(i), raw.at(i));
    return out;
}

std::optional<SimService::Reply> SimInbound::control(const QString &path, QHttpServerRequest::Method method,
                                                  const QJsonObject &in)
{
    using M = QHttpServerRequest::Method;
    // An account request for another kind falls through, leaving it to another service.
    if (path == u"/_sim/account" && method == M::Post && in.value(QStringLiteral("kind")).toString() == u"inbound") {
        setAccount(in.value(QStringLiteral("user")).toString(), in.value(QStringLiteral("password")).toString());
        return ProviderSimulator::controlDone();
    }
    if (path == u"/_sim/inbound" && method == M::Post) {
        queue(in.value(QStringLiteral("user")).toString(), in.value(QStringLiteral("gsmno")).toString(),
              in.value(QStringLiteral("msgbody")).toString());
        return ProviderSimulator::controlDone();
    }
    if (path == u"/_sim/inbound/keepunread" && method == M::Post) {
        setKeepUnread(in.value(QStringLiteral("on")).toBool());
        return ProviderSimulator::controlDone();
    }
    if (path == u"/_sim/inbound/echo" && method == M::Post) {
        setEcho(in.value(QStringLiteral("number")).toString(), in.value(QStringLiteral("user")).toString());
        return ProviderSimulator::controlDone();
    }
    // A path or method not listed here is not this service's; nullopt lets the caller try
    // elsewhere.
    return std::nullopt;
}
