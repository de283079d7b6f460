/*
 * Simulates an SMS gateway that keeps accounts (password, credit, originators, lock flag) and sent
 * packages of messages with per-number delivery statuses. handle parses a flat XML request, checks
 * its field order and date forms, and authenticates the user. It then either charges credit and
 * stores a new package (send actions) or answers a report from the stored packages. A delivery
 * status comes from a hand-set override, or else is derived from the number and the simulator's
 * clock. State is saved as a small summary plus one record per package and per set of overrides,
 * and each change passes the touched record's key to recordChanged.
 */
#include "provider-sim/simgateway.h"

#include "provider-sim/siminbound.h"
#include "provider-sim/simxml.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamWriter>

#include <cmath>

namespace {

// The national ten digits of a number as sent, or empty when it is none.
QString nationalNumber(const QString &number)
{
    // Only a 12-character number that starts with 90 is stripped. "905321234567" gives
    // "5321234567", while "05321234567" is not stripped, fails the pattern, and yields an empty
    // string.
    QString n = number;
    if (n.size() == 12 && n.startsWith(QLatin1String("90")))
        n = n.mid(2);
    static const QRegularExpression re(QStringLiteral("^5\\d{9}$"));
    return re.match(n).hasMatch() ? n : QString();
}

int messageCost(const QString &text)
{
    // Up to 160 characters costs 1; longer texts count 153 per part. For example, 161 characters
    // gives ceil(1.05) = 2, and 307 gives ceil(2.007) = 3. The size counted is QString's UTF-16
    // length.
    return text.size() <= 160 ? 1 : int(std::ceil(text.size() / 153.0));
}

bool isIsoDateForm(const QString &s)
{
    // Only the shape is checked, so "2024-13-45" passes here and is rejected later when QDate
    // fails to parse it.
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return re.match(s).hasMatch();
}

} // namespace

static const SimServiceRegistration registration("gateway", [](ProviderSimulator &sim) -> std::unique_ptr<SimService> {
    return std::make_unique<SimGateway>(sim);
});

void SimGateway::clearState()
{
    m_accounts.clear();
    m_packages.clear();
    m_otherCredit = {};
    // The counter starts above the fixture ids 100001 and 100002, so new packages never reuse
    // them.
    m_nextPackage = 100101;
    allRecordsChanged();
}

void SimGateway::loadFixtures()
{
    const QStringList demoOrig = {QStringLiteral("DEMO"), QStringLiteral("FIRMA")};
    setAccount({QStringLiteral("demo-DEMO01"), QStringLiteral("demo123"), 1500, demoOrig});
    setAccount({QStringLiteral("poor-DEMO01"), QStringLiteral("poor123"), 2, {QStringLiteral("DEMO")}});
    setAccount({QStringLiteral("noorig-DEMO01"), QStringLiteral("noorig123"), 100, {}});
    setAccount({QStringLiteral("locked-DEMO01"), QStringLiteral("locked123"), 0, {}, true});
    // These account names, passwords and originators contain XML special characters and non-ASCII
    // letters, to test escaping and encoding in requests.
    setAccount({QStringLiteral("o'neil&co-T<1>"), QStringLiteral("p&<>'\""), 50, {QStringLiteral("A&B")}});
    setAccount({QStringLiteral("şule-İZMİR"), QStringLiteral("çğış"), 50, {QStringLiteral("ŞİRKET")}});

    Package p1;
    p1.id = QStringLiteral("100001");
    p1.userName = QStringLiteral("demo-DEMO01");
    p1.sent = QDateTime(QDate(2024, 3, 1), QTime(10, 15));
    p1.action = 0;
    // The numbers run from 5321234560 to 5321234569, one for each last digit, so the derived
    // statuses cover every entry of deliveryStatus's table.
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
    allRecordsChanged();
}

namespace {

const QString PackageRecord = QStringLiteral("package:");
const QString StatusRecord = QStringLiteral("status:");

} // namespace

QJsonObject SimGateway::savedState() const
{
    // Credits of accounts that were not loaded stay in m_otherCredit and are written back, so they
    // survive a run without that account. A loaded account with the same name overwrites its
    // entry.
    QJsonObject credit = m_otherCredit;
    for (const GatewayAccount &a : m_accounts)
        credit.insert(a.userName, a.credit);
    return {{QStringLiteral("nextPackage"), m_nextPackage}, {QStringLiteral("credit"), credit}};
}

QStringList SimGateway::recordKeys() const
{
    // A package's numbers are written once; the statuses set by hand beside them.
    QStringList keys;
    for (const Package &p : m_packages) {
        keys << PackageRecord + p.id;
        // A status record exists only while the package has overrides; savedRecord returns null
        // for a status key whose package has none.
        if (!p.statusOverride.isEmpty())
            keys << StatusRecord + p.id;
    }
    return keys;
}

QJsonValue SimGateway::savedRecord(const QString &key) const
{
    if (key.startsWith(StatusRecord)) {
        const Package *p = package(key.mid(StatusRecord.size()));
        return p && !p->statusOverride.isEmpty() ? QJsonValue(stateMap(p->statusOverride)) : QJsonValue();
    }
    // Any key with neither prefix, or one naming an unknown package, yields a null value.
    const Package *p = key.startsWith(PackageRecord) ? package(key.mid(PackageRecord.size())) : nullptr;
    if (!p)
        return {};
    // Flat lists, the text once when every message has the same: a generated
    // package of a million numbers is written and read in seconds.
    QStringList numbers;
    QStringList texts;
    numbers.reserve(p->messages.size());
    bool oneText = true;
    for (const SentMessage &m : p->messages) {
        numbers << m.number;
        // Each text is compared with the first message's text, so a single differing message
        // switches the record to the texts list.
        oneText = oneText && m.text == p->messages.first().text;
    }
    QJsonObject o{{QStringLiteral("userName"), p->userName},
                  {QStringLiteral("sent"), stateTime(p->sent)},
                  {QStringLiteral("action"), p->action},
                  {QStringLiteral("numbers"), QJsonArray::fromStringList(numbers)}};
    if (oneText) {
        // An empty package is written with an empty text and an empty numbers array.
        o.insert(QStringLiteral("text"), p->messages.isEmpty() ? QString() : p->messages.first().text);
    } else {
        texts.reserve(p->messages.size());
        for (const SentMessage &m : p->messages)
            texts << m.text;
        o.insert(QStringLiteral("texts"), QJsonArray::fromStringList(texts));
    }
    return o;
}

void SimGateway::restoreState(const QJsonObject &state)
{
    // If the counter is absent, the current value is kept.
    m_nextPackage = state.value(QStringLiteral("nextPackage")).toInt(m_nextPackage);
    const auto credit = stateMap<QMap<QString, qint64>>(state.value(QStringLiteral("credit")));
    for (auto it = credit.cbegin(); it != credit.cend(); ++it) {
        // Saved credit goes to a loaded account when one has that name; otherwise it is parked so
        // that savedState writes it out again.
        if (const auto account = m_accounts.find(it.key()); account != m_accounts.end())
            account->credit = it.value();
        else
            m_otherCredit.insert(it.key(), it.value());
    }
    const auto restored = [this](const QString &id, const QJsonObject &o) {
        Package p;
        p.id = id;
        p.userName = o.value(QStringLiteral("userName")).toString();
        p.sent = stateTime(o.value(QStringLiteral("sent")));
        p.action = o.value(QStringLiteral("action")).toInt(1);
        // In the older record form, messages is an array of [number, text] pairs; numbers from the
        // newer form are appended after them.
        for (const QJsonValue &m : o.value(QStringLiteral("messages")).toArray()) // the first form
            p.messages << SentMessage{m.toArray().at(0).toString(), m.toArray().at(1).toString()};
        const QJsonArray numbers = o.value(QStringLiteral("numbers")).toArray();
        const QJsonArray texts = o.value(QStringLiteral("texts")).toArray();
        const QString text = o.value(QStringLiteral("text")).toString();
        p.messages.reserve(p.messages.size() + numbers.size());
        for (qsizetype i = 0; i < numbers.size(); ++i)
            p.messages << SentMessage{numbers.at(i).toString(), texts.isEmpty() ? text : texts.at(i).toString()};
        p.statusOverride = stateMap<QHash<QString, int>>(o.value(QStringLiteral("statusOverride")));
        // A package without an id or with an unreadable send time is dropped silently.
        if (!p.id.isEmpty() && p.sent.isValid())
            m_packages.insert(p.id, p);
    };
    // In the older layout, the packages list replaces all packages, and the return means
    // per-record keys are never read.
    if (state.contains(QStringLiteral("packages"))) {
        // The whole list in one part, as the first state files kept it.
        m_packages.clear();
        for (const QJsonValue &v : state.value(QStringLiteral("packages")).toArray())
            restored(v.toObject().value(QStringLiteral("id")).toString(), v.toObject());
        return;
    }
    // A file written by a run (its counter is always there) holds every package
    // there is, each in a record of its own; the fixtures' are among them.
    if (!state.contains(QStringLiteral("nextPackage")))
        return;
    m_packages.clear();
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        if (it.key().startsWith(PackageRecord))
            restored(it.key().mid(PackageRecord.size()), it.value().toObject());
    }
    // Status records are applied in a second pass, after every package exists, so they find their
    // package however the keys are ordered.
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        if (!it.key().startsWith(StatusRecord))
            continue;
        if (const auto p = m_packages.find(it.key().mid(StatusRecord.size())); p != m_packages.end())
            p->statusOverride = stateMap<QHash<QString, int>>(it.value());
    }
}

const SimGateway::GatewayAccount *SimGateway::account(const QString &userName) const
{
    auto it = m_accounts.constFind(userName);
    // The pointer refers into the hash and is valid only until m_accounts is changed.
    return it == m_accounts.cend() ? nullptr : &it.value();
}

bool SimGateway::setStatus(const QString &packageId, const QString &number, int status)
{
    auto it = m_packages.find(packageId);
    if (it == m_packages.end())
        return false;
    // The number must match the text stored in the package exactly. An existing override for that
    // number is replaced.
    it->statusOverride.insert(number, status);
    recordChanged(StatusRecord + packageId);
    return true;
}

const SimGateway::Package *SimGateway::package(const QString &id) const
{
    auto it = m_packages.constFind(id);
    return it == m_packages.cend() ? nullptr : &it.value();
}

int SimGateway::deliveryStatus(const Package &p, const QString &number) const
{
    // Checks run in this order: a hand-set override wins, then a send time later than now gives 0,
    // then a number with no national form gives 6. Otherwise the national number's last digit
    // indexes the table. For example, 5321234567 ends in 7, which gives 2.
    if (p.statusOverride.contains(number))
        return p.statusOverride.value(number);
    if (p.sent > sim().now())
        return 0;
    const QString n = nationalNumber(number);
    if (n.isEmpty())
        return 6;
    static const int byLastDigit[10] = {3, 3, 3, 3, 3, 5, 6, 2, 1, 0};
    return byLastDigit[n.back().digitValue()];
}

QString SimGateway::statusLines(const Package &p, bool undeliveredOnly) const
{
    QString out;
    // Room is reserved for about 28 characters per line.
    out.reserve(p.messages.size() * 28);
    for (int i = 0; i < p.messages.size(); ++i) {
        const QString &number = p.messages.at(i).number;
        const int status = deliveryStatus(p, number);
        // With undeliveredOnly, lines whose status is 3 are left out.
        if (undeliveredOnly && status == 3)
            continue;
        const QString national = nationalNumber(number);
        // Appended piece by piece: a generated package has a hundred thousand lines.
        out += p.id;
        out += QLatin1Char('-');
        // Line numbers are 1-based positions in the package. For example, package 100002's second
        // message gives "100002-2 905551112233 3".
        out += QString::number(i + 1);
        out += QLatin1Char(' ');
        if (national.isEmpty())
            out += number;
        else
            out += QLatin1String("90") + national;
        out += QLatin1Char(' ');
        out += QString::number(status);
        out += QLatin1Char('\n');
    }
    return out;
}

SimService::Reply SimGateway::handle(const SimRequest &request, LogEntry &entry)
{
    const QByteArray &body = request.body;
    const QString raw = QString::fromUtf8(body);
    // Declarations, blanks between elements and a self-closed SDate produce only warnings; the
    // request is still processed.
    if (raw.startsWith(QLatin1String("<?xml")))
        entry.warnings << QStringLiteral("XML declaration on a gateway request");
    static const QRegularExpression blanks(QStringLiteral(">\\s+<"));
    if (raw.contains(blanks))
        entry.warnings << QStringLiteral("whitespace between elements");
    if (raw.contains(QLatin1String("<SDate/>")))
        entry.warnings << QStringLiteral("<SDate/> instead of <SDate></SDate>");

    QList<SimXml::Field> fields;
    QString error;
    const QString root = SimXml::readFlatDocument(body, &fields, &error);
    // An empty root means the document could not be read as flat XML, and error holds the reason.
    if (root.isEmpty())
        return ProviderSimulator::badRequest(entry, error);
    // The first three fields are checked by name and position, before the remaining fields are
    // looked at.
    if (fields.size() < 3 || fields[0].name != u"UserName" || fields[1].name != u"PassWord"
        || fields[2].name != u"Action")
        return ProviderSimulator::badRequest(entry, QStringLiteral("UserName, PassWord and Action must come first, in this order"));
    bool numeric = false;
    const int action = fields[2].text.toInt(&numeric);
    static const QList<int> sendActions = {0, 1, 40, 41};
    static const QList<int> reportActions = {4, 9, 11, 14, 15, 17};
    if (!numeric || (!sendActions.contains(action) && !reportActions.contains(action)))
        return ProviderSimulator::badRequest(entry, QStringLiteral("unknown Action ") + fields[2].text);
    // Send actions need the MainmsgBody root and report actions need MainReportRoot; a mismatch is
    // rejected.
    const QString expectedRoot = sendActions.contains(action) ? QStringLiteral("MainmsgBody")
                                                              : QStringLiteral("MainReportRoot");
    if (root != expectedRoot)
        return ProviderSimulator::badRequest(entry, QStringLiteral("root %1 for Action %2").arg(root).arg(action));

    QStringList expected;
    switch (action) {
    case 0: case 40: expected = {QStringLiteral("Mesgbody"), QStringLiteral("Numbers"), QStringLiteral("Originator"), QStringLiteral("SDate")}; break;
    case 1: case 41: expected = {QStringLiteral("Messages"), QStringLiteral("Originator"), QStringLiteral("SDate")}; break;
    // Action 4 expects no further fields, so anything after Action fails the comparison below.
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
    // The remaining fields must match exactly, in order; a missing, extra, repeated or reordered
    // field is rejected.
    if (got != expected)
        return ProviderSimulator::badRequest(entry, QStringLiteral("Action %1 expects %2, got %3")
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
        // XML field names are mapped to the lower-case keys used in the log entry.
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
    // SDate must be exactly twelve digits or empty.
    if (value.contains(QStringLiteral("SDate")) && !sdateForm.match(value[QStringLiteral("SDate")]).hasMatch())
        return ProviderSimulator::badRequest(entry, QStringLiteral("SDate must be ddMMyyyyHHmm or empty"));
    for (const char *d : {"FDate", "LDate"}) {
        const QString name = QLatin1String(d);
        if (value.contains(name) && !isIsoDateForm(value[name]))
            return ProviderSimulator::badRequest(entry, name + QStringLiteral(" must be yyyy-MM-dd"));
    }

    const GatewayAccount *account = this->account(userName);
    // An unknown user and a wrong password both produce "01".
    entry.passwordOk = account && account->password == fields[1].text;
    const auto text = &Reply::text;
    if (!entry.passwordOk)
        return text(QStringLiteral("01"));
    // A locked account gets "03" for action 4 and "01" for every other action.
    if (account->locked)
        return text(action == 4 ? QStringLiteral("03") : QStringLiteral("01"));
    // The account was found above, so operator[] returns it rather than inserting a new one.
    GatewayAccount &acc = m_accounts[userName];

    if (sendActions.contains(action)) {
        QList<SentMessage> out;
        if (action == 0 || action == 40) {
            // Empty items are skipped, so "a,,b" yields two messages. The numbers are not
            // validated here.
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
        // An originator missing from the account's list is only a warning, and the send goes on.
        if (!acc.originators.contains(originator))
            entry.warnings << QStringLiteral("originator not in the account's list");
        // With too little credit, nothing is charged and no package is stored. For example, the
        // poor account has 2 credits, so three short messages costing 3 get "02".
        if (acc.credit < cost)
            return text(QStringLiteral("02"));
        acc.credit -= cost;
        Package p;
        // The id is taken from the counter, and the counter is then advanced.
        p.id = QString::number(m_nextPackage++);
        p.userName = userName;
        p.action = action;
        p.messages = out;
        const QString sDate = value[QStringLiteral("SDate")];
        p.sent = sDate.isEmpty() ? sim().now() : QDateTime::fromString(sDate, QStringLiteral("ddMMyyyyHHmm"));
        // An SDate that fails to parse as a real date, for example a 31st of February, falls back
        // to now. A future SDate makes deliveryStatus report 0 until the clock reaches it.
        if (!p.sent.isValid())
            p.sent = sim().now();
        m_packages.insert(p.id, p);
        recordChanged(PackageRecord + p.id);
        // When an inbound service is present, it is told about every message the gateway took.
        if (auto *inbound = sim().service<SimInbound>()) {
            for (const SentMessage &m : std::as_const(p.messages))
                inbound->gatewayTook(m.number, m.text);
        }
        return text(QStringLiteral("ID ") + p.id);
    }

    switch (action) {
    case 4: {
        // The reply is the credit on the first line, then one originator per line.
        QString out = QString::number(acc.credit) + QLatin1Char('\n');
        for (const QString &o : acc.originators)
            out += o + QLatin1Char('\n');
        return text(out);
    }
    case 9:
    case 11: {
        const Package *p = package(value[QStringLiteral("MsgID")]);
        // Another user's package gets the same empty reply as an unknown id.
        if (!p || p->userName != userName)
            return text(QString());
        return text(statusLines(*p, action == 9));
    }
    case 17: {
        const QDate from = QDate::fromString(value[QStringLiteral("FDate")], Qt::ISODate);
        const QDate to = QDate::fromString(value[QStringLiteral("LDate")], Qt::ISODate);
        // Invalid or reversed dates give "17"; a valid range with no lines gives "18".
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
        // Only the last ten characters are compared, so "905321234567" and "5321234567" match the
        // same messages.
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
        // If no package carried the number, the reply is "08".
        return text(out.isEmpty() ? QStringLiteral("08") : out);
    }
    case 15: {
        const Package *p = package(value[QStringLiteral("MsgID")]);
        const QString wanted = value[QStringLiteral("GsmNo")].right(10);
        QString out;
        if (p && p->userName == userName) {
            // Each matching message becomes one escaped msgbody element, written without any
            // enclosing root element.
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

QString SimGateway::generatePackage(const QString &userName, const QDateTime &sent, int count,
                                   const QString &firstNumber, const QString &text)
{
    Package p;
    p.id = QString::number(m_nextPackage++);
    p.userName = userName;
    p.sent = sent;
    p.action = 0;
    p.messages.reserve(count);
    // The count consecutive numbers start at firstNumber. For example, 5000000000 with count 3
    // gives 5000000000, 5000000001 and 5000000002.
    const qint64 first = firstNumber.toLongLong();
    for (int i = 0; i < count; ++i)
        p.messages << SentMessage{QString::number(first + i), text};
    m_packages.insert(p.id, p);
    recordChanged(PackageRecord + p.id);
    return p.id;
}

QStringList SimGateway::switchKinds() const
{
    return {QStringLiteral("noFinalLF"), QStringLiteral("twoFields"), QStringLiteral("nonNumericStatus"),
            QStringLiteral("status13"), QStringLiteral("nationalNumbers"), QStringLiteral("takenWithStatus")};
}

void SimGateway::applySwitch(const ProviderSimulator::Switch &s, Reply &reply)
{
    const QString &kind = s.kind;
    // The request handled as usual (a send's package kept), its reply under
    // another HTTP status: a provider answering a repeat with 409 and its id.
    if (kind == u"takenWithStatus") {
        // Only the HTTP status changes; the body and any stored package stay as handled.
        reply.status = s.status;
        return;
    }
    // Status lines "id number status\n": every switch but nationalNumbers
    // changes the last line only.
    QString body = QString::fromUtf8(reply.body);
    if (kind == u"noFinalLF") {
        if (body.endsWith(QLatin1Char('\n')))
            body.chop(1);
    } else if (kind == u"nationalNumbers") {
        // The multiline match removes the 90 from the number on every line. For example, "100002-1
        // 905321234560 3" becomes "100002-1 5321234560 3".
        static const QRegularExpression national(QStringLiteral("^(\\S+) 90(5\\d{9}) "),
                                                 QRegularExpression::MultilineOption);
        body.replace(national, QStringLiteral("\\1 \\2 "));
    } else {
        // This finds the last line's final blank, ignoring a trailing newline. For "100001-1
        // 905321234560 3\n", twoFields removes " 3", status13 turns the 3 into 13, and
        // nonNumericStatus turns it into x. A last line with no blank, such as "01", is left
        // unchanged.
        const qsizetype end = body.endsWith(QLatin1Char('\n')) ? body.size() - 1 : body.size();
        const qsizetype blank = body.lastIndexOf(QLatin1Char(' '), end - 1);
        const qsizetype lineStart = body.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        if (blank >= lineStart) {
            if (kind == u"twoFields")
                body.remove(blank, end - blank);
            else
                body.replace(blank + 1, end - blank - 1,
                             kind == u"status13" ? QStringLiteral("13") : QStringLiteral("x"));
        }
    }
    reply.body = body.toUtf8();
}

std::optional<SimService::Reply> SimGateway::control(const QString &path, QHttpServerRequest::Method method,
                                                  const QJsonObject &in)
{
    using M = QHttpServerRequest::Method;
    if (isAccountControl(path, method, in, u"gateway")) {
        GatewayAccount a;
        a.userName = in.value(QStringLiteral("userName")).toString();
        // An existing account is the starting point, so only the fields present in the request
        // change it.
        if (const GatewayAccount *old = account(a.userName))
            a = *old;
        takeField(in, QStringLiteral("password"), a.password);
        takeField(in, QStringLiteral("credit"), a.credit);
        takeField(in, QStringLiteral("originators"), a.originators);
        takeField(in, QStringLiteral("locked"), a.locked);
        setAccount(a);
        return ProviderSimulator::controlDone();
    }
    if (path == u"/_sim/package" && method == M::Post) {
        const QString user = in.value(QStringLiteral("account")).toString();
        const QDateTime sent = QDateTime::fromString(in.value(QStringLiteral("sent")).toString(), Qt::ISODate);
        const int count = in.value(QStringLiteral("count")).toInt();
        // The value is read through QVariant, so a JSON number as well as a string becomes text
        // before the ten-digit check.
        const QString first = in.value(QStringLiteral("firstNumber")).toVariant().toString();
        static const QRegularExpression tenDigits(QStringLiteral("^5\\d{9}$"));
        if (!account(user) || !sent.isValid() || count < 1 || count > MaxGeneratedPackage
            || !tenDigits.match(first).hasMatch())
            return ProviderSimulator::controlError(QStringLiteral("package needs a known account, an ISO send time, "
                                                                  "a count of 1 to %1 and a first number of ten "
                                                                  "digits beginning with 5")
                                                       .arg(MaxGeneratedPackage));
        const QString id = generatePackage(user, sent, count, first, in.value(QStringLiteral("text")).toString());
        return SimService::Reply{200, "application/json",
                                 QJsonDocument(QJsonObject{{QStringLiteral("id"), id}}).toJson(QJsonDocument::Compact)};
    }
    if (path == u"/_sim/status" && method == M::Post) {
        // The number is matched later as text, exactly as stored in the package.
        const bool done = setStatus(in.value(QStringLiteral("package")).toVariant().toString(),
                                    in.value(QStringLiteral("number")).toVariant().toString(),
                                    in.value(QStringLiteral("status")).toInt());
        return done ? ProviderSimulator::controlDone() : ProviderSimulator::controlError(QStringLiteral("unknown package"));
    }
    return std::nullopt;
}
