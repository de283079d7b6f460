/*
 * Simulates a SOAP MMS service with four operations: account information, sending an MMS to a list
 * of numbers, a report of packets between two dates, and the per-number statuses of one packet.
 * handle checks the content type, reads the envelope strictly with readCall and checks SOAPAction;
 * answer then applies the login, validation and credit rules and returns an Inner result.
 * innerText writes that result as an inner XML document, which soapReply escapes and wraps as text
 * inside the operation's Result element. The last operation, its namespace and its Inner are kept,
 * so applySwitch can rebuild the same reply in altered forms after handle. Account credit is saved
 * in the main state and each packet in a record of its own.
 */
#include "provider-sim/simmms.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// The SOAP 1.1 envelope namespace; the Envelope and Body of a request must be in it.
const QString SoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
// Requests without this exact prefix get a warning; replies always start with it.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");

// The operations and their parameters, in the order the service takes them.
struct Operation
{
    // Local name of the operation element inside soap:Body.
    QString name;
    // Parameter element names, each required once, in this order.
    QStringList params;
};
// The index of an operation in this list is its Op value and its action number, so the order must
// match the Op enum.
const QList<Operation> &operations()
{
    // Every operation starts with these three, so values 0, 1 and 2 are always user name, company
    // code and password.
    static const QStringList login{QStringLiteral("UserName"), QStringLiteral("CompanyCode"), QStringLiteral("Password")};
    // For SendMMS the values from 3 on are Originator, Subject, GSMNumbers, FileName, FileData and
    // SDate, the indexes answer reads.
    static const QList<Operation> ops{
        {QStringLiteral("getUserInfo"), login},
        {QStringLiteral("SendMMS"),
         login
             + QStringList{QStringLiteral("Originator"), QStringLiteral("Subject"), QStringLiteral("GSMNumbers"),
                           QStringLiteral("FileName"), QStringLiteral("FileData"), QStringLiteral("SDate")}},
        {QStringLiteral("getReport"), login + QStringList{QStringLiteral("SDate"), QStringLiteral("EDate")}},
        {QStringLiteral("getReportDetails"), login + QStringList{QStringLiteral("ID")}},
    };
    return ops;
}
// Same order as operations().
enum Op { GetUserInfo, SendMMS, GetReport, GetReportDetails };

struct Call
{
    // Index into operations(), -1 until the operation element is recognised.
    int op = -1;
    // The operation's namespace as sent; SOAPAction and the reply's namespace are built from it.
    QString ns;
    // Parameter texts in the order of the operation's params.
    QStringList values;
    QString error; // why the request is refused
};

// Reads the envelope strictly: Envelope, Body, one operation element and its
// parameters in order, each plain text, all in the operation's namespace.
Call readCall(const QByteArray &body)
{
    Call call;
    QXmlStreamReader r(body);
    // Records the reason and returns a copy of the call, so every early return carries its error.
    auto fail = [&call](const QString &why) {
        call.error = why;
        return call;
    };
    // Moves to the next start element and returns false on an end element, so reaching the
    // parent's closing tag ends a child loop; a DTD is refused before any entity it declares could
    // be read.
    auto nextStart = [&r]() {
        while (!r.atEnd()) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::DTD) {
                r.raiseError(QStringLiteral("DTD in a request"));
                return false;
            }
            if (t == QXmlStreamReader::StartElement)
                return true;
            if (t == QXmlStreamReader::EndElement)
                return false;
        }
        return false;
    };
    if (!nextStart() || r.name() != u"Envelope" || r.namespaceUri() != SoapNs)
        return fail(r.hasError() ? r.errorString() : QStringLiteral("soap:Envelope expected"));
    if (!nextStart() || r.name() != u"Body" || r.namespaceUri() != SoapNs)
        return fail(r.hasError() ? r.errorString() : QStringLiteral("soap:Body expected"));
    if (!nextStart())
        return fail(r.hasError() ? r.errorString() : QStringLiteral("operation expected"));
    const auto &ops = operations();
    // Matches the local name only; the namespace is checked next.
    for (int i = 0; i < ops.size(); ++i) {
        if (r.name() == ops.at(i).name)
            call.op = i;
    }
    if (call.op < 0)
        return fail(QStringLiteral("unknown operation ") + r.name().toString());
    call.ns = r.namespaceUri().toString();
    // Any namespace ending in "/mms/" is taken.
    if (!call.ns.endsWith(QLatin1String("/mms/")))
        return fail(QStringLiteral("operation namespace must end in /mms/: ") + call.ns);
    const QStringList &expected = ops.at(call.op).params;
    while (nextStart()) {
        const qsizetype i = call.values.size();
        // Parameter i must be the i-th expected name; one beyond the list is reported as "none
        // expected".
        if (i >= expected.size() || r.name() != expected.at(i))
            return fail(QStringLiteral("parameter %1 expected, %2 found")
                            .arg(i < expected.size() ? expected.at(i) : QStringLiteral("none"), r.name().toString()));
        if (r.namespaceUri() != call.ns)
            return fail(QStringLiteral("parameter %1 outside the operation's namespace").arg(expected.at(i)));
        // readElementText's default behaviour raises an error on a child element, which hasError
        // then reports.
        call.values << r.readElementText(); // an element inside a parameter is an error
        if (r.hasError())
            return fail(r.errorString());
    }
    if (r.hasError())
        return fail(r.errorString());
    // Fewer parameters than expected names the first one missing; e.g. getReport with only SDate
    // reports EDate.
    if (call.values.size() != expected.size())
        return fail(QStringLiteral("parameter %1 missing").arg(expected.at(call.values.size())));
    // Nothing but the closing tags may follow.
    if (nextStart() || nextStart())
        return fail(QStringLiteral("one operation element expected in soap:Body"));
    // Reads to the end so ill-formed trailing content still refuses the request.
    while (!r.atEnd())
        r.readNext();
    if (r.hasError())
        return fail(r.errorString());
    return call;
}

// A date of getReport: year-month-day, with or without leading zeros. Null when impossible.
std::optional<QDate> reportDate(const QString &text, bool *formOk)
{
    // One- or two-digit month and day, so "2024-3-5" reads like "2024-03-05".
    static const QRegularExpression form(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    const auto m = form.match(text);
    *formOk = m.hasMatch();
    if (!*formOk)
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A well-formed but impossible date such as "2024-02-30" sets formOk and gives nullopt.
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The entities of a DTD that a reader expanding them would grow to 10^10 characters.
QString nestedEntities(const QString &root)
{
    // Entity e0 is "ha" and each e_i holds ten references to e_(i-1), so e10 stands for 10^10
    // copies of e0; the DOCTYPE is written for the given root name.
    QString dtd = QStringLiteral("<!DOCTYPE %1 [<!ENTITY e0 \"ha\">").arg(root);
    for (int i = 1; i <= 10; ++i) {
        dtd += QStringLiteral("<!ENTITY e%1 \"").arg(i);
        for (int k = 0; k < 10; ++k)
            dtd += QStringLiteral("&e%1;").arg(i - 1);
        dtd += QStringLiteral("\">");
    }
    return dtd + QStringLiteral("]>");
}

// Placeholder text that soapReply turns into a raw "&e10;" after writing, since the writer would
// escape an ampersand written as text.
const QString EntityMark = QStringLiteral("ENTITY-REFERENCE");
} // namespace

namespace {

// Key prefix of a packet's record, e.g. "packet:M5001".
const QString PacketRecord = QStringLiteral("packet:");

} // namespace

static const SimServiceRegistration registration("mms", [](ProviderSimulator &sim) -> std::unique_ptr<SimService> {
    return std::make_unique<SimMms>(sim);
});

void SimMms::clearState()
{
    m_accounts.clear();
    m_packets.clear();
    m_otherCredit = {};
    // New packets get ids from M5101 up.
    m_nextPacket = 5101;
    m_lastOp = -1;
    allRecordsChanged();
}

void SimMms::loadFixtures()
{
    const QString demoCode = QStringLiteral("DEMO01");
    // Fields in order: user name, company code, password, credit as text, originators, and for
    // "locked" the locked flag; "noorig" has empty credit, which answer reads as 0.
    setAccount({QStringLiteral("demo"), demoCode, QStringLiteral("demo123"), QStringLiteral("150"), {QStringLiteral("DEMO")}});
    setAccount({QStringLiteral("poor"), demoCode, QStringLiteral("poor123"), QStringLiteral("0"), {}});
    setAccount({QStringLiteral("noorig"), demoCode, QStringLiteral("noorig123"), QString(), {}});
    setAccount({QStringLiteral("locked"), demoCode, QStringLiteral("locked123"), QString(), {}, true});
    // Markup characters in every field of this account and non-ASCII letters in the next test that
    // each value is escaped and compared as sent.
    setAccount({QStringLiteral("o'neil&co"), QStringLiteral("T<1>"), QStringLiteral("p&<>'\""), QStringLiteral("10"),
                {QStringLiteral("A&B")}});
    setAccount({QStringLiteral("şule"), QStringLiteral("İZMİR"), QStringLiteral("çğış"), QStringLiteral("10"),
                {QStringLiteral("ŞİRKET")}});

    Packet p1;
    p1.id = QStringLiteral("M5001");
    p1.userName = QStringLiteral("demo");
    p1.date = QDateTime(QDate(2024, 3, 1), QTime(11, 0));
    p1.subject = QStringLiteral("Bahar kampanyası");
    // With no overrides, numbers ending 0, 6 and 7 give statuses "0", "1" and "1".
    p1.numbers = {QStringLiteral("5321234560"), QStringLiteral("5321234566"), QStringLiteral("5321234567")};
    m_packets.insert(p1.id, p1);
    Packet p2;
    p2.id = QStringLiteral("M5002");
    p2.userName = QStringLiteral("demo");
    // Dated in the future, so getReportDetails refuses this packet with "12".
    p2.date = QDateTime(QDate(2099, 1, 1), QTime(10, 0));
    p2.subject = QStringLiteral("Gelecek");
    p2.numbers = {QStringLiteral("5321234560")};
    m_packets.insert(p2.id, p2);
    allRecordsChanged();
}

void SimMms::addPacket(const Packet &packet)
{
    // Replaces a packet with the same id and marks only its record changed.
    m_packets.insert(packet.id, packet);
    recordChanged(PacketRecord + packet.id);
}

QJsonObject SimMms::savedState() const
{
    // Credit of accounts not held starts from what was read; a held account's value goes over the
    // same name.
    QJsonObject credit = m_otherCredit;
    for (const Account &a : m_accounts)
        credit.insert(a.userName, a.credit);
    return {{QStringLiteral("nextPacket"), m_nextPacket}, {QStringLiteral("credit"), credit}};
}

QStringList SimMms::recordKeys() const
{
    // A packet in a record of its own: its numbers are looked at only when it changes.
    QStringList keys;
    // Only held packets have keys, because restoreState drops packets that a file written by a run
    // does not list.
    for (const Packet &p : m_packets)
        keys << PacketRecord + p.id;
    return keys;
}

QJsonValue SimMms::savedRecord(const QString &key) const
{
    // A key without the prefix, or an unknown id, gives a null value.
    const Packet *p = key.startsWith(PacketRecord) ? packet(key.mid(PacketRecord.size())) : nullptr;
    if (!p)
        return {};
    return QJsonObject{{QStringLiteral("userName"), p->userName},
                       {QStringLiteral("date"), stateTime(p->date)},
                       {QStringLiteral("subject"), p->subject},
                       {QStringLiteral("numbers"), QJsonArray::fromStringList(p->numbers)},
                       {QStringLiteral("statusOverride"), stateMap(p->statusOverride)},
                       {QStringLiteral("fileName"), p->fileName},
                       {QStringLiteral("fileBytes"), qint64(p->fileBytes)}};
}

void SimMms::restoreState(const QJsonObject &state)
{
    // toInt(m_nextPacket) keeps the current counter when the value is missing.
    m_nextPacket = state.value(QStringLiteral("nextPacket")).toInt(m_nextPacket);
    const auto credit = stateMap<QMap<QString, QString>>(state.value(QStringLiteral("credit")));
    // Held accounts take the saved credit; the rest is kept in m_otherCredit for savedState.
    for (auto it = credit.cbegin(); it != credit.cend(); ++it) {
        if (const auto account = m_accounts.find(it.key()); account != m_accounts.end())
            account->credit = it.value();
        else
            m_otherCredit.insert(it.key(), it.value());
    }
    const auto restored = [this](const QString &id, const QJsonObject &o) {
        Packet p;
        p.id = id;
        p.userName = o.value(QStringLiteral("userName")).toString();
        p.date = stateTime(o.value(QStringLiteral("date")));
        p.subject = o.value(QStringLiteral("subject")).toString();
        p.numbers = o.value(QStringLiteral("numbers")).toVariant().toStringList();
        p.statusOverride = stateMap<QMap<QString, QString>>(o.value(QStringLiteral("statusOverride")));
        p.fileName = o.value(QStringLiteral("fileName")).toString();
        p.fileBytes = o.value(QStringLiteral("fileBytes")).toInteger();
        // A packet with an empty id or a date that does not read as valid is dropped.
        if (!p.id.isEmpty() && p.date.isValid())
            m_packets.insert(p.id, p);
    };
    if (state.contains(QStringLiteral("packets"))) {
        // The whole list in one part, as the first state files kept it.
        m_packets.clear();
        // Each packet object carries its own id here, whereas a per-packet record gets its id from
        // the key.
        for (const QJsonValue &v : state.value(QStringLiteral("packets")).toArray())
            restored(v.toObject().value(QStringLiteral("id")).toString(), v.toObject());
        return;
    }
    // A file written by a run (its counter is always there) holds every packet there is.
    if (!state.contains(QStringLiteral("nextPacket")))
        return;
    // The file's packet records replace all held packets, fixtures included; a file without the
    // counter leaves the packets as they are.
    m_packets.clear();
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        if (it.key().startsWith(PacketRecord))
            restored(it.key().mid(PacketRecord.size()), it.value().toObject());
    }
}

const SimMms::Account *SimMms::account(const QString &userName) const
{
    const auto it = m_accounts.constFind(userName);
    // Pointer into the map, valid only until the map next changes.
    return it == m_accounts.constEnd() ? nullptr : &it.value();
}

const SimMms::Packet *SimMms::packet(const QString &id) const
{
    const auto it = m_packets.constFind(id);
    return it == m_packets.constEnd() ? nullptr : &it.value();
}

bool SimMms::setStatus(const QString &packetId, const QString &number, const QString &status)
{
    const auto it = m_packets.find(packetId);
    // An unknown packet gives false and changes nothing.
    if (it == m_packets.end())
        return false;
    it->statusOverride.insert(number, status);
    recordChanged(PacketRecord + packetId);
    return true;
}

QString SimMms::perNumberStatus(const Packet &p, const QString &number) const
{
    if (p.statusOverride.contains(number))
        return p.statusOverride.value(number);
    // Without an override, numbers ending in 6 or 7 give "1" and all others "0"; e.g. 5321234566
    // gives "1", 5321234560 gives "0".
    return number.endsWith(u'6') || number.endsWith(u'7') ? QStringLiteral("1") : QStringLiteral("0");
}

int SimMms::action(const LogEntry &entry) const
{
    const QString op = entry.parsed.value(QStringLiteral("operation")).toString();
    const auto &ops = operations();
    // The index found is the Op value; an unknown operation name gives -1.
    for (int i = 0; i < ops.size(); ++i) {
        if (ops.at(i).name == op)
            return i;
    }
    return -1;
}

SimService::Reply SimMms::handle(const SimRequest &request, LogEntry &entry)
{
    // Reset first, so a refused request leaves applySwitch with nothing to rewrite.
    m_lastOp = -1;
    // Spaces are removed and case folded, so "text/xml; charset=UTF-8" is accepted.
    const QString contentType = QString::fromLatin1(request.contentType).remove(u' ').toLower();
    if (contentType != u"text/xml;charset=utf-8")
        return ProviderSimulator::badRequest(entry, QStringLiteral("Content-Type text/xml; charset=utf-8 expected"));
    Call call = readCall(request.body);
    if (!call.error.isEmpty())
        return ProviderSimulator::badRequest(entry, call.error);
    const QString op = operations().at(call.op).name;
    // Values 0 and 1 exist for every operation, since each starts with the login parameters.
    entry.parsed = {{QStringLiteral("operation"), op},
                    {QStringLiteral("namespace"), call.ns},
                    {QStringLiteral("userName"), call.values.at(0)},
                    {QStringLiteral("companyCode"), call.values.at(1)}};
    // SOAPAction must be the namespace and operation name in double quotes, e.g. a namespace
    // ending "/mms/" with "getReport" appended, quoted.
    const QByteArray expectedAction = '"' + (call.ns + op).toUtf8() + '"';
    if (request.soapAction != expectedAction)
        return ProviderSimulator::badRequest(entry, QStringLiteral("SOAPAction %1 expected").arg(QString::fromUtf8(expectedAction)));
    // White space between elements and a missing declaration only add warnings.
    static const QRegularExpression between(QStringLiteral(">\\s+<"));
    if (between.match(QString::fromUtf8(request.body)).hasMatch())
        entry.warnings << QStringLiteral("white space between elements");
    if (!request.body.startsWith(Declaration.toUtf8()))
        entry.warnings << QStringLiteral("no XML declaration");

    const Inner inner = answer(call.op, call.values, entry);
    // answer sets requestError for content it cannot read, which becomes a 400 HTML page; m_lastOp
    // stays -1, so switches leave that reply alone.
    if (!entry.requestError.isEmpty())
        return {400, "text/html; charset=utf-8",
                ProviderSimulator::htmlPage(QStringLiteral("400 Bad Request"), entry.requestError)};
    m_lastOp = call.op;
    m_lastNs = call.ns;
    m_lastInner = inner;
    // The default form: status first, no inner declaration.
    return soapReply(innerText(inner, {}));
}

SimMms::Inner SimMms::answer(int op, const QStringList &values, LogEntry &entry)
{
    Inner refusal;
    // Sets the status code and returns a copy of refusal, whose other fields stay at their
    // defaults.
    auto refuse = [&refusal](const QString &code) {
        refusal.status = code;
        return refusal;
    };
    const Account *acc = account(values.at(0));
    // All three login values must match a held account.
    entry.passwordOk = acc && acc->companyCode == values.at(1) && acc->password == values.at(2);

    if (op == SendMMS) {
        // Read whatever the login, so the log shows what came.
        QByteArray data = values.at(7).toLatin1();
        data.replace("\r", "").replace("\n", "").replace(" ", "").replace("\t", "");
        const auto result = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
        if (!result) {
            entry.requestError = QStringLiteral("FileData is not base64");
            return refusal;
        }
        const QByteArray *decoded = &result.decoded;
        const QByteArray sha = QCryptographicHash::hash(*decoded, QCryptographicHash::Sha256).toHex();
        // The file is logged by its size and digest only.
        const qsizetype from = entry.body.indexOf(QLatin1String("<FileData>"));
        const qsizetype to = entry.body.indexOf(QLatin1String("</FileData>"));
        if (from >= 0 && to > from)
            entry.body.replace(from + 10, to - from - 10,
                               QStringLiteral("(%1 bytes, sha256 %2)").arg(decoded->size()).arg(QString::fromLatin1(sha)));
        QStringList numbers;
        bool numbersReadable = false;
        {
            // GSMNumbers carries an XML document as text: a GSMNUMBERS root holding only GSM
            // elements; any other child or a parse error makes the list unreadable.
            QXmlStreamReader r(values.at(5));
            if (r.readNextStartElement() && r.name() == u"GSMNUMBERS") {
                numbersReadable = true;
                while (r.readNextStartElement()) {
                    if (r.name() != u"GSM") {
                        numbersReadable = false;
                        break;
                    }
                    numbers << r.readElementText();
                }
                while (!r.atEnd())
                    r.readNext();
                numbersReadable = numbersReadable && !r.hasError();
            }
        }
        // A valid number is ten digits starting with 5; others are dropped here, though the log
        // keeps every number as sent.
        static const QRegularExpression mobile(QStringLiteral("^5\\d{9}$"));
        QStringList valid;
        for (const QString &n : std::as_const(numbers)) {
            if (mobile.match(n).hasMatch())
                valid << n;
        }
        // SDate must read exactly day.month.year hours:minutes:seconds, else it is invalid and the
        // send is refused with "12".
        const QDateTime sDate = QDateTime::fromString(values.at(8), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        entry.parsed.insert(QStringLiteral("originator"), values.at(3));
        entry.parsed.insert(QStringLiteral("subject"), values.at(4));
        entry.parsed.insert(QStringLiteral("numbers"), QJsonArray::fromStringList(numbers));
        entry.parsed.insert(QStringLiteral("fileName"), values.at(6));
        entry.parsed.insert(QStringLiteral("fileBytes"), qint64(decoded->size()));
        entry.parsed.insert(QStringLiteral("fileSha256"), QString::fromLatin1(sha));
        entry.parsed.insert(QStringLiteral("sDate"), values.at(8));
        // Refusals come in this order: login or lock "01", file size "10", missing content "12",
        // credit "02"; the originator and file name checks only warn.
        if (!entry.passwordOk || acc->locked)
            return refuse(QStringLiteral("01"));
        if (!acc->originators.contains(values.at(3)))
            entry.warnings << QStringLiteral("originator not in the account's list");
        static const QRegularExpression fileName(QStringLiteral("^mms\\.[^./\\\\]+$"));
        if (!fileName.match(values.at(6)).hasMatch())
            entry.warnings << QStringLiteral("FileName is not mms and an extension");
        if (decoded->size() > MaxFileBytes)
            return refuse(QStringLiteral("10"));
        if (decoded->isEmpty() || !numbersReadable || valid.isEmpty() || !sDate.isValid())
            return refuse(QStringLiteral("12"));
        // Credit is text; toLongLong gives 0 for empty or non-numeric text. Each valid number
        // costs 2, so 3 numbers on a credit of "150" leave "144".
        const qint64 credit = acc->credit.toLongLong();
        if (credit < 2 * valid.size())
            return refuse(QStringLiteral("02"));
        m_accounts[acc->userName].credit = QString::number(credit - 2 * valid.size());
        Packet p;
        // The packet takes the current counter, e.g. M5101 after clearState.
        p.id = QStringLiteral("M%1").arg(m_nextPacket++);
        p.userName = values.at(0);
        p.date = sDate;
        p.subject = values.at(4);
        p.numbers = valid;
        p.fileName = values.at(6);
        p.fileBytes = decoded->size();
        addPacket(p);
        Inner ok;
        ok.root = QStringLiteral("SendResult");
        ok.status = QStringLiteral("00");
        ok.packetId = p.id;
        return ok;
    }

    std::optional<QDate> start, end; // getReport: null for an impossible date
    if (op == GetReport) {
        bool startForm = false, endForm = false;
        start = reportDate(values.at(3), &startForm);
        end = reportDate(values.at(4), &endForm);
        entry.parsed.insert(QStringLiteral("sDate"), values.at(3));
        entry.parsed.insert(QStringLiteral("eDate"), values.at(4));
        // A date of the wrong form is a 400; a well-formed impossible date passes here and finds
        // no packets.
        if (!startForm || !endForm) {
            entry.requestError = QStringLiteral("SDate and EDate must read year-month-day");
            return refusal;
        }
    }
    if (op == GetReportDetails)
        entry.parsed.insert(QStringLiteral("id"), values.at(3));
    // The other operations log their parameters before this login check, so a refused request
    // still shows what came.
    if (!entry.passwordOk || acc->locked)
        return refuse(QStringLiteral("01"));

    switch (op) {
    case GetUserInfo: {
        Inner info;
        info.root = QStringLiteral("UserInfo");
        info.status = QStringLiteral("00");
        info.hasCredit = true;
        info.credit = acc->credit;
        info.originators = acc->originators;
        return info;
    }
    case GetReport: {
        Inner report;
        report.root = QStringLiteral("Report");
        report.status = QStringLiteral("00");
        for (const Packet &p : std::as_const(m_packets)) {
            // Both ends are inclusive and compare dates only; only the caller's own packets are
            // listed.
            if (start && end && p.userName == acc->userName && p.date.date() >= *start && p.date.date() <= *end)
                report.packets << p;
        }
        // An empty report is refused with "10" rather than listing nothing.
        return report.packets.isEmpty() ? refuse(QStringLiteral("10")) : report;
    }
    case GetReportDetails: {
        const Packet *p = packet(values.at(3));
        // An unknown id and another user's packet both give "10".
        if (!p || p->userName != acc->userName)
            return refuse(QStringLiteral("10"));
        if (p->date > sim().now())
            return refuse(QStringLiteral("12"));
        Inner details;
        details.root = QStringLiteral("ReportDetails");
        details.status = QStringLiteral("00");
        for (const QString &n : p->numbers)
            details.numbers.append({n, perNumberStatus(*p, n)});
        return details;
    }
    default:
        return refusal;
    }
}

QString SimMms::innerText(const Inner &inner, const InnerForm &form) const
{
    QString out = form.declaration ? Declaration : QString();
    QXmlStreamWriter w(&out);
    w.writeStartElement(inner.root);
    // Written first by default, after the data with statusAfterData, left out with noStatus, and
    // written empty with emptyStatus.
    auto status = [&] {
        if (!form.noStatus)
            w.writeTextElement(QStringLiteral("Status"), form.emptyStatus ? QString() : inner.status);
    };
    if (!form.statusAfterData)
        status();
    if (inner.hasCredit) {
        w.writeTextElement(QStringLiteral("Credit"), inner.credit);
        w.writeStartElement(QStringLiteral("Originators"));
        for (const QString &o : inner.originators)
            w.writeTextElement(QStringLiteral("Originator"), o);
        w.writeEndElement();
    }
    if (!inner.packetId.isEmpty())
        w.writeTextElement(QStringLiteral("PacketID"), inner.packetId);
    for (qsizetype i = 0; i < inner.packets.size(); ++i) {
        const Packet &p = inner.packets.at(i);
        w.writeStartElement(QStringLiteral("Packet"));
        w.writeTextElement(QStringLiteral("PacketID"), p.id);
        // Mismatched lists: the last packet lacks its date and subject.
        if (!(form.mismatched && i == inner.packets.size() - 1)) {
            w.writeTextElement(QStringLiteral("MDate"), p.date.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
            w.writeTextElement(QStringLiteral("Subject"), p.subject);
        }
        w.writeEndElement();
    }
    if (!inner.numbers.isEmpty()) {
        w.writeStartElement(QStringLiteral("ReturnData"));
        for (qsizetype i = 0; i < inner.numbers.size(); ++i) {
            w.writeStartElement(QStringLiteral("Report"));
            w.writeTextElement(QStringLiteral("GSMNo"), inner.numbers.at(i).first);
            if (!(form.mismatched && i == inner.numbers.size() - 1))
                w.writeTextElement(QStringLiteral("Status"), inner.numbers.at(i).second);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    if (form.statusAfterData)
        status();
    w.writeEndElement();
    return out;
}

SimService::Reply SimMms::soapReply(const QString &innerText, bool withResult, const QString &outerDoctype) const
{
    // m_lastOp is set by handle before any call, so the name is that of the request's operation.
    const QString op = operations().value(m_lastOp).name;
    QString out;
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("soap:Envelope"));
    w.writeAttribute(QStringLiteral("xmlns:soap"), SoapNs);
    w.writeAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
    w.writeAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
    w.writeStartElement(QStringLiteral("soap:Body"));
    w.writeStartElement(op + QStringLiteral("Response"));
    // The response element takes the request's namespace as its default.
    w.writeAttribute(QStringLiteral("xmlns"), m_lastNs);
    if (withResult)
        w.writeTextElement(op + QStringLiteral("Result"), innerText); // escaped once
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    // With an outer DTD, the placeholder becomes a raw entity reference inside the Result element.
    if (!outerDoctype.isEmpty())
        out.replace(EntityMark, QStringLiteral("&e10;"));
    return {200, "text/xml; charset=utf-8", (Declaration + outerDoctype + out).toUtf8()};
}

QStringList SimMms::switchKinds() const
{
    return {QStringLiteral("soapFault"),      QStringLiteral("noResult"),           QStringLiteral("emptyResult"),
            QStringLiteral("innerNotXml"),    QStringLiteral("innerNoStatus"),      QStringLiteral("emptyStatus"),
            QStringLiteral("status"),         QStringLiteral("mismatchedLists"),    QStringLiteral("statusAfterDetails"),
            QStringLiteral("innerDeclaration"), QStringLiteral("nestedEntities"), QStringLiteral("takenWithStatus")};
}

void SimMms::applySwitch(const ProviderSimulator::Switch &s, Reply &reply)
{
    // Each switch below builds its reply afresh from what handle kept, so a later switch replaces
    // an earlier one.
    if (m_lastOp < 0) // the request itself was refused: its 400 stands
        return;
    // Handled as usual (a sent MMS kept), its reply under another HTTP status.
    if (s.kind == u"takenWithStatus") {
        // Only the HTTP status changes; the body and any packet already sent stay.
        reply.status = s.status;
        return;
    }
    Inner inner = m_lastInner;
    InnerForm form;
    const QString &kind = s.kind;
    // A fixed server fault with HTTP 500 in place of the operation's answer.
    if (kind == u"soapFault") {
        QString out;
        QXmlStreamWriter w(&out);
        w.writeStartElement(QStringLiteral("soap:Envelope"));
        w.writeAttribute(QStringLiteral("xmlns:soap"), SoapNs);
        w.writeStartElement(QStringLiteral("soap:Body"));
        w.writeStartElement(QStringLiteral("soap:Fault"));
        w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("soap:Server"));
        w.writeTextElement(QStringLiteral("faultstring"), QStringLiteral("Server was unable to process request."));
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
        reply = {500, "text/xml; charset=utf-8", (Declaration + out).toUtf8()};
        return;
    }
    if (kind == u"noResult") {
        // The response element without a Result element.
        reply = soapReply(QString(), false);
        return;
    }
    if (kind == u"emptyResult") {
        reply = soapReply(QString());
        return;
    }
    if (kind == u"innerNotXml") {
        // A Result that is not XML at all.
        reply = soapReply(QStringLiteral("Status 00"));
        return;
    }
    if (kind == u"nestedEntities") {
        // "outer" puts the DTD before the envelope itself; any other parameter puts it inside the
        // escaped inner document.
        if (s.param == u"outer") {
            reply = soapReply(EntityMark, true, nestedEntities(QStringLiteral("soap:Envelope")));
        } else {
            reply = soapReply(nestedEntities(QStringLiteral("Result"))
                              + QStringLiteral("<Result><Status>&e10;</Status></Result>"));
        }
        return;
    }
    if (kind == u"status") {
        // All data is dropped and only the given status code is written.
        inner = Inner{};
        inner.status = s.param;
    } else if (kind == u"innerNoStatus") {
        form.noStatus = true;
    } else if (kind == u"emptyStatus") {
        form.emptyStatus = true;
    } else if (kind == u"mismatchedLists") {
        form.mismatched = true;
    } else if (kind == u"statusAfterDetails") {
        form.statusAfterData = true;
    } else if (kind == u"innerDeclaration") {
        form.declaration = true;
    } else {
        // An unknown kind leaves the reply as it was.
        return;
    }
    reply = soapReply(innerText(inner, form));
}

std::optional<SimService::Reply> SimMms::control(const QString &path, QHttpServerRequest::Method method,
                                               const QJsonObject &in)
{
    if (isAccountControl(path, method, in, u"mms")) {
        Account a;
        a.userName = in.value(QStringLiteral("userName")).toString();
        // Starts from the held account of that name, if any, before takeField reads each field
        // from in.
        if (const Account *old = account(a.userName))
            a = *old;
        takeField(in, QStringLiteral("companyCode"), a.companyCode);
        takeField(in, QStringLiteral("password"), a.password);
        takeField(in, QStringLiteral("credit"), a.credit); // as the service writes it: text
        takeField(in, QStringLiteral("originators"), a.originators);
        takeField(in, QStringLiteral("locked"), a.locked);
        setAccount(a);
        return ProviderSimulator::controlDone();
    }
    // A control request this service does not take gives nullopt.
    return std::nullopt;
}
