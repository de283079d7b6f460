/*
 * Builds the gateway's XML request documents with QXmlStreamWriter and posts them through
 * HttpTransport. Every value is checked with IsXmlCarriable before it is written, and a failure
 * anywhere makes a builder return an empty string or byte array, which postSendDocument refuses to
 * post. DocumentWriter carries that failure across the credentials, the action and the fields
 * after them. Message lists are built apart in a BufferPool slot and spliced in as raw text. The
 * UTF-8 builders instead write each row straight into the posted bytes.
 */
#include "core/net/gatewayprotocol.h"

#include "core/text/bufferpool.h"
#include "core/net/httptransport.h"
#include "core/net/providersettings.h"
#include "core/net/sendoutcome.h"
#include "core/text/cleantext.h"

#include <QXmlStreamWriter>

namespace GatewayProtocol {

namespace {

// Characters of a value already checked carriable, every carriage return as a
// character reference: the writer passes one through as it is, and a reader
// turns it into a line feed; as a reference it arrives as written.
void writeValue(QXmlStreamWriter &w, const QString &value)
{
    qsizetype from = 0;
    // Each pass writes the run before a carriage return, then the reference: "a\rb" goes out as
    // "a", "&#13;", then "b" after the loop.
    for (qsizetype cr = value.indexOf(QLatin1Char('\r')); cr >= 0; cr = value.indexOf(QLatin1Char('\r'), from)) {
        w.writeCharacters(value.mid(from, cr - from));
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    // A value with no carriage return is written in one call, without taking a substring.
    w.writeCharacters(from == 0 ? value : value.mid(from));
}

// <Message><Mesgbody>text</Mesgbody><Number>number</Number></Message>
bool writeMessage(QXmlStreamWriter &w, const Message &m)
{
    w.writeStartElement(QLatin1String("Message"));
    // The && stops at the first refused value, so a bad text leaves Number unwritten; the Message
    // end tag is still written, keeping the writer's nesting balanced.
    const bool written = writeTextElement(w, QStringLiteral("Mesgbody"), m.text)
                         && writeTextElement(w, QStringLiteral("Number"), m.number);
    w.writeEndElement();
    return written;
}

} // namespace

bool writeTextElement(QXmlStreamWriter &w, const QString &name, const QString &value)
{
    if (!IsXmlCarriable(value))
        return false; // the writer would drop or mangle what it cannot carry
    w.writeStartElement(name);
    writeValue(w, value);
    w.writeEndElement();
    return !w.hasError();
}

namespace {

// A writer with the settings every gateway document needs, over a string or
// straight into the UTF-8 bytes that are posted.
class DocumentWriter
{
public:
    // Only the string form keeps m_text, which raw() and result() read.
    explicit DocumentWriter(QString *out) : m_w(out), m_text(out) {}
    explicit DocumentWriter(QByteArray *out) : m_w(out) {}

    // Root, UserName, PassWord and Action lead in that order; the root stays open for the caller's
    // fields and the final end().
    void start(const char *root, const QString &userName, const QString &password, int action)
    {
        m_w.writeStartElement(QLatin1String(root));
        text("UserName", userName);
        text("PassWord", password);
        text("Action", QString::number(action));
    }
    void text(const char *name, const QString &value)
    {
        // The write comes first, so later fields are still written after a failure; the flag stays
        // set and good() is checked once at the end.
        m_failed = !writeTextElement(m_w, QLatin1String(name), value) || m_failed;
    }
    // An element whose content comes in pieces (piece(), raw(), message()).
    void startElement(const char *name)
    {
        m_w.writeStartElement(QLatin1String(name));
        // Closes the start tag ("<Messages" -> "<Messages>"): the element is
        // never written as an empty tag, whatever its content.
        m_w.writeCharacters(QString());
    }
    void piece(const QString &value)
    {
        // A refused piece writes nothing and only sets the flag, so the finished document is
        // discarded.
        if (!IsXmlCarriable(value))
            m_failed = true;
        else
            writeValue(m_w, value);
    }
    void message(const Message &m) { m_failed = !writeMessage(m_w, m) || m_failed; }
    // A run of already written elements, placed between the current element's
    // tags (a writer over a string only).
    void raw(const QString &xml) { m_text->append(xml); }
    void end() { m_w.writeEndElement(); }
    bool good() const { return !m_failed && !m_w.hasError(); }
    // The document, or "" when the writer met a character it cannot write.
    QString result() const { return good() ? *m_text : QString(); }

private:
    QXmlStreamWriter m_w; // writes straight into the output, so raw() lands in order
    QString *m_text = nullptr;
    bool m_failed = false;
};

// For action 17 the fields FDate and LDate follow UserName, PassWord and Action, in the order
// given.
QString reportDocument(int action, const QString &userName, const QString &password,
                       std::initializer_list<std::pair<const char *, QString>> fields)
{
    QString out;
    DocumentWriter w(&out);
    w.start("MainReportRoot", userName, password, action);
    for (const auto &f : fields)
        w.text(f.first, f.second);
    w.end();
    return w.result();
}

} // namespace

QString messageList(BufferPool &pool, const QList<Message> &messages, bool *ok)
{
    return messageList(pool, messages.size(), [&](qsizetype i) { return messages.at(i); }, ok);
}

QString messageList(BufferPool &pool, qsizetype count, const std::function<Message(qsizetype)> &rowAt, bool *ok)
{
    // *ok is set false first, so an early return, such as a full pool, reports failure.
    if (ok)
        *ok = false;
    // A negative slot means the pool had none to give; nothing is written then.
    const int slot = pool.allocate();
    if (slot < 0)
        return {};
    // One writer and one scratch string for all rows: the writer appends to the
    // string, which is emptied (keeping its capacity) after each element moves
    // into the slot.
    QString scratch;
    scratch.reserve(1024);
    QXmlStreamWriter w(&scratch);
    bool good = true;
    for (qsizetype i = 0; i < count; ++i) {
        // An uncarriable row or a refused append stops the whole list; a partial list is never
        // returned.
        if (!writeMessage(w, rowAt(i)) || !pool.append(scratch, slot)) {
            good = false;
            break;
        }
        scratch.resize(0);
    }
    // The slot is released on both paths, after its contents are read out.
    QString list = good ? pool.getString(slot) : QString();
    pool.release(slot);
    if (ok)
        *ok = good;
    return list;
}

QString sendDocument(int action, const QString &userName, const QString &password,
                     const QString &messageListXml, const QString &originator, const QString &sDate)
{
    QString out;
    // Room for the list plus 256 characters for the surrounding elements, so the string grows less
    // while the writer appends.
    out.reserve(messageListXml.size() + 256);
    DocumentWriter w(&out);
    w.start("MainmsgBody", userName, password, action);
    w.startElement("Messages");
    // The prebuilt list is spliced in unchecked; messageList checked its values when it wrote
    // them.
    w.raw(messageListXml);
    w.end();
    w.text("Originator", originator);
    w.text("SDate", sDate);
    w.end();
    return w.result();
}

QString bulkDocument(int action, const QString &userName, const QString &password, const QString &text,
                     const QString &numberListText, const QString &originator, const QString &sDate)
{
    QString out;
    DocumentWriter w(&out);
    w.start("MainmsgBody", userName, password, action);
    // The number list is written as one value, with its commas as the caller gave them.
    w.text("Mesgbody", text);
    w.text("Numbers", numberListText);
    w.text("Originator", originator);
    w.text("SDate", sDate);
    w.end();
    return w.result();
}

QByteArray sendDocumentUtf8(int action, const QString &userName, const QString &password, qsizetype count,
                            const std::function<bool(qsizetype, Message *)> &rowAt, const QString &originator,
                            const QString &sDate)
{
    QByteArray out;
    DocumentWriter w(&out);
    w.start("MainmsgBody", userName, password, action);
    w.startElement("Messages");
    Message m;
    // A row that fails to write ends the loop; the closing tags are still written, and good() then
    // discards the bytes.
    for (qsizetype i = 0; i < count && w.good(); ++i) {
        if (!rowAt(i, &m))
            return {};
        w.message(m);
    }
    w.end();
    w.text("Originator", originator);
    w.text("SDate", sDate);
    w.end();
    return w.good() ? out : QByteArray();
}

QByteArray bulkDocumentUtf8(int action, const QString &userName, const QString &password, const QString &text,
                            qsizetype count, const std::function<bool(qsizetype, QString *)> &numberAt,
                            const QString &originator, const QString &sDate)
{
    QByteArray out;
    DocumentWriter w(&out);
    w.start("MainmsgBody", userName, password, action);
    w.text("Mesgbody", text);
    w.startElement("Numbers");
    QString number;
    for (qsizetype i = 0; i < count && w.good(); ++i) {
        if (!numberAt(i, &number))
            return {};
        // Every number is followed by a comma, the last one too: numbers 5551 and 5552 give
        // "5551,5552,".
        w.piece(number);
        w.piece(QStringLiteral(","));
    }
    w.end();
    w.text("Originator", originator);
    w.text("SDate", sDate);
    w.end();
    return w.good() ? out : QByteArray();
}

QString accountInfoDocument(const QString &userName, const QString &password)
{
    return reportDocument(AccountInfo, userName, password, {});
}

QString packageStatusDocument(int action, const QString &userName, const QString &password,
                              const QString &msgId)
{
    return reportDocument(action, userName, password, {{"MsgID", msgId}});
}

QString dateRangeStatusDocument(const QString &userName, const QString &password, const QString &fDate,
                                const QString &lDate)
{
    return reportDocument(DateRangeStatus, userName, password, {{"FDate", fDate}, {"LDate", lDate}});
}

QString numberHistoryDocument(const QString &userName, const QString &password, const QString &gsmNo,
                              const QString &fDate, const QString &lDate)
{
    return reportDocument(NumberHistory, userName, password,
                          {{"GsmNo", gsmNo}, {"FDate", fDate}, {"LDate", lDate}});
}

QString messageTextDocument(const QString &userName, const QString &password, const QString &gsmNo,
                            const QString &msgId)
{
    return reportDocument(MessageText, userName, password, {{"GsmNo", gsmNo}, {"MsgID", msgId}});
}

QString packageIdFromReply(const QString &reply)
{
    // "ID:12345 " gives "12345"; a reply of three characters or fewer gives an empty id.
    return reply.mid(3).trimmed();
}

HttpReplyLimits replyLimits(int action)
{
    // Only action 4 gets the short limits; every other action uses the default HttpReplyLimits.
    return action == AccountInfo ? HttpReplyLimits::shortAnswers() : HttpReplyLimits{};
}

QString postDocument(const QUrl &url, const QString &document, const ProviderSettings &settings, bool *delivered,
                     const HttpReplyLimits &limits, HttpResult *failure)
{
    HttpTransport transport(settings);
    transport.setReplyLimits(limits);
    transport.setRepliesAsText(true);
    const HttpResult r = transport.post(url, document.toUtf8(), QByteArrayLiteral("text/xml; charset=utf-8"));
    if (delivered)
        *delivered = r.delivered;
    // The failure copy keeps the outcome fields but drops body and text, which the return value
    // already carries.
    if (failure) {
        *failure = r;
        failure->body.clear();
        failure->text.clear();
    }
    // A lost reply reads as "-1", so a gateway reply that is itself "-1" can only be told apart
    // through *delivered.
    if (!r.delivered)
        return QStringLiteral("-1");
    return r.text;
}

bool isHttpRefusal(const SendResult &result)
{
    // All three must hold, so a request that got no reply is never counted as an HTTP refusal.
    return result.outcome == SendOutcome::Refused && result.delivered && SendOutcomes::isHttpRefusal(result.httpStatus);
}

SendResult postSendDocument(const QUrl &url, const QString &document, const ProviderSettings &settings)
{
    return postSendDocument(url, document.toUtf8(), settings);
}

SendResult postSendDocument(const QUrl &url, const QByteArray &utf8Document, const ProviderSettings &settings)
{
    // An empty document is the builders' failure signal: nothing is posted, built is false and
    // requestSent stays false.
    if (utf8Document.isEmpty()) {
        SendResult unbuilt;
        unbuilt.built = false;
        return unbuilt;
    }
    HttpTransport transport(settings);
    transport.setRepliesAsText(true);
    const HttpResult r = transport.post(url, utf8Document, QByteArrayLiteral("text/xml; charset=utf-8"));
    SendResult result;
    result.outcome = SendOutcomes::ofGateway(r);
    result.delivered = r.delivered;
    result.requestSent = r.requestSent;
    result.stopped = r.stopped;
    // Status and reason are copied only when a reply came, so httpStatus stays 0 without one.
    if (r.delivered) {
        result.httpStatus = r.status;
        result.httpReason = r.reason;
    }
    // Only a certificate rejection puts the transport's error into the result; other errors are
    // not copied.
    if (r.certificateRejected)
        result.certificateFailure = r.error;
    // Without a reply the default "-1" stays in reply.
    if (r.delivered)
        result.reply = r.text;
    return result;
}

} // namespace GatewayProtocol

QString PostToGateway(const ProviderSettings &settings, const QString &document, GatewayProtocol::SendResult *sent)
{
    // The text is encoded to UTF-8 once and then goes through the byte-array overload.
    return PostToGateway(settings, document.toUtf8(), sent);
}

QString PostToGateway(const ProviderSettings &settings, const QByteArray &utf8Document,
                      GatewayProtocol::SendResult *sent)
{
    // The post always goes to settings.gatewayUrl.
    const GatewayProtocol::SendResult result =
        GatewayProtocol::postSendDocument(settings.gatewayUrl, utf8Document, settings);
    // *sent gets the full result, including delivered and requestSent, which the returned text
    // alone cannot show.
    if (sent)
        *sent = result;
    return result.reply;
}
