#include "service/interactivereplies.h"

#include "core/db/sendtrace.h"
#include "core/db/sentmessagelog.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/text/recordtext.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/cleantext.h"
#include "core/text/sharedprocs.h"
#include "core/text/turkishtext.h"
#include "service/servicefiles.h"
#include "service/servicegateway.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/sendjournal.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcReplies, "pellora.replies")

namespace {
const QChar Blank = QLatin1Char(' ');
const QChar Apostrophe = QLatin1Char('\'');

// Blanks (only " ") off both ends, as the keyword split trims.
QString trimBlanks(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s.at(from) == Blank)
        ++from;
    while (to > from && s.at(to - 1) == Blank)
        --to;
    return s.mid(from, to - from);
}

// A number the reply mode compares with, read the way the rule's text was meant:
// nullopt when it is no number.
std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}
} // namespace

QString InteractiveReplies::replyNumber(const QString &sender)
{
    const QString number = CheckGsmNo(sender.right(10));
    if (number.isEmpty())
        return {};
    // What stands before it: nothing, or the trunk or country prefix of a Turkish
    // number as the service writes it.
    static const QStringList prefixes{QString(), QStringLiteral("0"), QStringLiteral("90"), QStringLiteral("+90"),
                                      QStringLiteral("0090")};
    return prefixes.contains(sender.left(sender.size() - 10)) ? number : QString();
}

InteractiveReplies::InteractiveReplies(const JobContext &context, QSqlDatabase db)
    : m_context(context), m_db(std::move(db)), m_options(ServiceOptions::read(context.files.options()))
{
}

void InteractiveReplies::notice(const QString &text)
{
    m_context.prompt.message(text, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

const Placeholders::ContactFieldSchema *InteractiveReplies::schema()
{
    if (!m_schema) {
        QString error;
        m_schema = Placeholders::ContactFieldSchema::read(m_db, &error);
        if (!m_schema)
            qCWarning(lcReplies) << "contact fields cannot be read:" << error;
    }
    return m_schema ? &*m_schema : nullptr;
}

InteractiveReplies::Outcome InteractiveReplies::TekMesajGonder(const Received &message, const QString &fixedReply)
{
    return send(message, fixedReply);
}

InteractiveReplies::Outcome InteractiveReplies::PrmMesajGonder(const Received &message)
{
    if (const auto reply = keywordReply(message))
        return send(message, *reply);
    return Outcome::None;
}

// The TelDef column that a rule's s_field names: the column behind a custom-field
// caption (cf01 .. cf10), else a TelDef column of that name; nullopt for neither.
std::optional<QString> InteractiveReplies::searchColumn(const QString &field)
{
    const auto *fields = schema();
    if (!fields || trimBlanks(field).isEmpty())
        return std::nullopt;
    const auto columnNamed = [fields](const QString &name) -> std::optional<QString> {
        const QString key = TurkishText::fold(name);
        for (const QString &c : fields->columns()) {
            if (TurkishText::fold(c) == key)
                return c;
        }
        return std::nullopt;
    };
    const auto caption = Sql::scalar(
        m_db, QStringLiteral("SELECT name FROM CustomFields WHERE tr_fold(caption) = tr_fold(?) ORDER BY rowid LIMIT 1"),
        {field});
    if (!caption)
        return std::nullopt;
    if (caption->isValid()) {
        static const QRegularExpression customColumn(QStringLiteral("^cf(0[1-9]|10)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const QString name = NullToEmpty(*caption).trimmed();
        if (!customColumn.match(name).hasMatch())
            return std::nullopt;
        return columnNamed(name);
    }
    return columnNamed(field);
}

std::optional<QString> InteractiveReplies::keywordReply(const Received &message)
{
    const QString &text = message.text;
    const qsizetype blank = text.indexOf(Blank);
    const QString keyword = blank < 0 ? text : trimBlanks(text.left(blank));
    const QString rest = blank < 0 ? QString() : trimBlanks(text.mid(blank));
    // A message with an apostrophe where a rule searches gets no reply (and leaves no rows).
    if (keyword.contains(Apostrophe))
        return std::nullopt;

    QString error;
    auto rule = Sql::rows(m_db,
                          QStringLiteral("SELECT * FROM int_parametre WHERE tr_fold(Parametre) = tr_fold(?) "
                                         "ORDER BY rowid LIMIT 1"),
                          {keyword}, &error);
    if (rule && rule->isEmpty())
        rule = Sql::rows(m_db, QStringLiteral("SELECT * FROM int_parametre WHERE Parametre = 'noprm' ORDER BY rowid LIMIT 1"),
                         {}, &error);
    if (!rule || rule->isEmpty() || rule->first().size() < 6) {
        if (!rule)
            qCWarning(lcReplies) << "keyword rules cannot be read:" << error;
        return std::nullopt;
    }
    const Sql::Row &r = rule->first();
    const QString pt = NullToEmpty(r.at(1));
    const QString field = NullToEmpty(r.at(2));
    const QString returnmsg = NullToEmpty(r.at(3));
    const QString kb = NullToEmpty(r.at(4));
    const QString kbReturnmsg = NullToEmpty(r.at(5));

    const QString recipient = replyNumber(message.gsmno);
    std::optional<QList<Sql::Row>> card;
    const auto mode = numberOf(pt);
    if (mode == 0.0) {
        if (recipient.isEmpty())
            return std::nullopt;
        card = Sql::rows(m_db, QStringLiteral("SELECT * FROM TelDef WHERE GsmNo = ? ORDER BY id LIMIT 1"), {recipient},
                         &error);
    } else if (mode == 1.0) {
        const auto column = searchColumn(field);
        if (!column || rest.contains(Apostrophe))
            return std::nullopt;
        if (rest.isEmpty()) {
            card = QList<Sql::Row>(); // no value names no card
        } else {
            card = Sql::rows(m_db,
                             QStringLiteral("SELECT * FROM TelDef WHERE tr_fold(%1) = tr_fold(?) ORDER BY id LIMIT 1")
                                 .arg(Sql::quoteIdentifier(*column)),
                             {rest}, &error);
        }
    } else {
        return std::nullopt;
    }
    if (!card) {
        qCWarning(lcReplies) << "contact cannot be read:" << error;
        return std::nullopt;
    }
    if (card->isEmpty()) {
        if (kb == QLatin1String("0"))
            return std::nullopt;
        return kbReturnmsg;
    }
    const auto *fields = schema();
    if (!fields)
        return std::nullopt;
    return MesajHazirla(returnmsg, *fields, &card->first());
}

InteractiveReplies::Outcome InteractiveReplies::send(const Received &message, const QString &replyText)
{
    // Only a mobile number is answered: a sender name or any other sender would
    // be a billed message to a stranger.
    const QString recipient = replyNumber(message.gsmno);
    if (recipient.isEmpty())
        return Outcome::None;
    if (trimBlanks(XmlCarriableText(replyText)).isEmpty())
        return Outcome::None; // an empty text is no reply
    const QDateTime now = m_context.clock.now();
    const QDate today = now.date();
    const QString mark = QString::number(message.rowId);

    ServiceJournal journal(m_db);
    QString error;
    const auto sent = journal.count(ServiceJournal::Reply, recipient, today, &error);
    if (!sent) {
        notice(QStringLiteral("%1 numarasına otomatik cevap gönderilmedi: bugünkü cevaplar sayılamadı (%2).")
                   .arg(recipient, error));
        return Outcome::Later;
    }
    if (*sent >= m_options.repliesPerNumberPerDay) {
        const auto first = journal.addOncePerDay(ServiceJournal::ReplyBoundNotice, recipient, today, now);
        if (first.value_or(false))
            notice(QStringLiteral("%1 numarasına bugün %2 otomatik cevap gönderildi; bu sınıra ulaşıldığı için bu "
                                  "numaradan bugün gelen diğer mesajlar cevapsız saklanacak (pellora.ini: "
                                  "RepliesPerNumberPerDay).")
                       .arg(recipient)
                       .arg(*sent));
        return Outcome::None;
    }

    Pellora::Gateway &gateway = m_context.gateway();
    gateway.clearsmsbasket();
    // What the request carries is what is recorded (int_return, GidenMesaj).
    const QString carried = XmlCarriableText(replyText);
    if (!gateway.addtosmsbasket(carried, recipient, &error)) {
        notice(QStringLiteral("%1 numarasına otomatik cevap gönderilmedi: cevap %2 karakter, bir mesaj en çok %3 "
                              "karakter olabilir.")
                   .arg(recipient)
                   .arg(replyText.size())
                   .arg(Pellora::Gateway::MaxTextLength));
        return Outcome::None;
    }
    // Counted before it leaves: a reply that is lost on the way still counts. In the
    // same transaction the message is marked as being answered, and the reply's log
    // row (without package id), its int_return row and its trace are written, so a
    // run that ends during the request never answers it a second time, and the next
    // start says it.
    const QString stored = RecordText(carried, SentMessageLog::BodyLength);
    qint64 countRow = 0, answerRow = 0;
    SendTrace trace(m_db, SendTrace::ServiceTable, m_context.heldIds());
    const auto traced = trace.begin(
        TraceKind, recipient, 1, now, SendTrace::LogRow{SendType, stored},
        [&](QString *e) {
            if (!journal.add(ServiceJournal::Reply, recipient, today, QStringLiteral("posted"), now, e))
                return false;
            countRow = Sql::lastInsertId(m_db);
            if (!Sql::exec(m_db, QStringLiteral("INSERT INTO int_return (g_id, returnmsg) VALUES (?, ?)"),
                           {message.rowId, stored}, e))
                return false;
            answerRow = Sql::lastInsertId(m_db);
            return journal.setState(ServiceJournal::ReplyDue, mark, QStringLiteral("posting"), e);
        },
        &error);
    if (!traced) {
        gateway.clearsmsbasket();
        notice(QStringLiteral("%1 numarasına otomatik cevap gönderilmedi: gönderim kaydı yazılamadı (%2).")
                   .arg(recipient, error));
        return Outcome::Later;
    }
    // The message it answers, by what it is to the service (written when it was stored).
    const auto answers = Sql::scalar(m_db,
                                     QStringLiteral("SELECT state FROM PelloraJournal WHERE kind = ? AND ref = ? "
                                                    "ORDER BY id LIMIT 1"),
                                     {ServiceJournal::InboundIdentity, mark}, &error);
    m_context.journalBegin(traced->token, TraceKind, SendType, stored, now,
                           {{SendJournal::Reply, mark, today.toString(Qt::ISODate), message.gsmno,
                             SendJournal::messageCheck(message.text), stored,
                             answers ? NullToEmpty(*answers) : QString()}});
    const ServiceConfig &config = m_context.config;
    const auto result = gateway.send(config.gatewayUserName(), config.VantrelPassword, QString(), QString());
    gateway.clearsmsbasket();
    m_context.journalSettle(traced->token, result.outcome, GatewayProtocol::packageIdFromReply(result.reply));
    const auto withoutAnswerRow = [&](QString *e) {
        return Sql::exec(m_db, QStringLiteral("DELETE FROM int_return WHERE id = ?"), {answerRow}, e);
    };
    switch (result.outcome) {
    case SendOutcome::Refused:
        if (result.built && !result.delivered) {
            // The request never left: it does not count, and the message waits for the next round.
            if (trace.settle(*traced, result.outcome, QString(),
                             [&](QString *e) {
                                 return withoutAnswerRow(e)
                                        && Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE id = ?"),
                                                     {countRow}, e)
                                        && journal.setState(ServiceJournal::ReplyDue, mark, QStringLiteral("waiting"),
                                                            e);
                             },
                             &error)) {
                if (journal.addOncePerDay(ServiceJournal::ReplyDeferredNotice, QString(), today, now).value_or(false))
                    notice(QStringLiteral("Otomatik cevaplar gönderilemedi: ağ geçidine ulaşılamadı. Cevap bekleyen "
                                          "mesajlar, ağ geçidine ulaşıldığında cevaplanacak."));
                return Outcome::GatewayDown;
            }
            notice(QStringLiteral("%1 numarasına otomatik cevap gönderilemedi: ağ geçidine ulaşılamadı ve cevap "
                                  "sonraya bırakılamadı (%2).")
                       .arg(recipient, error));
            return Outcome::None;
        }
        // Refused: the message is not answered and the reply never goes again, but
        // the attempt stays on record: its log row without package id (settled as a
        // send that went nowhere: its row stays) and its int_return row, marked as
        // refused for the inbox. Said once a day for each kind of refusal.
        if (!trace.settle(*traced, SendOutcome::Unknown, QString(),
                          [&](QString *e) {
                              return journal.add(ServiceJournal::ReplyRefused, QString::number(answerRow), today,
                                                 RefusalReason(result), now, e)
                                     && journal.remove(ServiceJournal::ReplyDue, mark, e);
                          },
                          &error))
            m_context.trouble(QStringLiteral("%1 numarasına gönderilemeyen otomatik cevap kaydedilemedi").arg(recipient),
                              error);
        if (journal.addOncePerDay(ServiceJournal::RefusedNotice, QStringLiteral("reply:") + RefusalKind(result), today,
                                  now)
                .value_or(false))
            notice(QStringLiteral("%1 numarasına otomatik cevap gönderilemedi (%2). Bugün aynı sebeple "
                                  "gönderilemeyen cevaplar için ayrıca uyarı verilmeyecek.")
                       .arg(recipient, RefusalReason(result)));
        return Outcome::None;
    case SendOutcome::Unknown:
        notice(QStringLiteral("%1 numarasına otomatik cevap gönderildi, ancak sonucu alınamadı; cevap gitmiş olabilir "
                              "ve tekrar gönderilmeyecek. Textoria'da SMS Raporları sayfasından kontrol ediniz.")
                   .arg(recipient));
        if (!trace.settle(*traced, result.outcome, QString(), &error))
            qCWarning(lcReplies) << "reply of unknown outcome cannot be settled:" << error;
        return Outcome::Unknown;
    case SendOutcome::Taken:
        break;
    }

    // The writes own what they use: a taken reply whose record fails is written later.
    const QString packageId = GatewayProtocol::packageIdFromReply(result.reply);
    if (!trace.settle(*traced, result.outcome, packageId,
                      [db = m_db, mark](QString *e) { return ServiceJournal(db).remove(ServiceJournal::ReplyDue, mark, e); },
                      &error)) {
        if (trace.held())
            m_context.packageHeld(QStringLiteral("%1 numarasına otomatik cevap").arg(recipient), packageId, error);
        else
            notice(QStringLiteral("%1 numarasına otomatik cevap gönderildi, ancak kaydedilemedi (%2).").arg(recipient, error));
    }
    return Outcome::Answered;
}
