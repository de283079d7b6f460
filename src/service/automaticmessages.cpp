/*
 * Sends the day's birthday, wedding anniversary and custom-date greetings. run returns early in
 * several cases: the OtoMsg switches are all off, it is before 10:00, the journal table cannot be
 * made, OtoMesaj already holds today's mark, or a template still holds the retired placeholder.
 * Otherwise it reads the contact field schema and calls pass for each enabled kind, and for each
 * custom greeting whose caption names a cf01–cf10 column. m_day, m_dayKey and m_schema are set by
 * run and read by pass, so pass depends on run having set them. Any pass that does not end Given
 * ends the run before the day mark is written.
 */
#include "service/automaticmessages.h"

#include "core/db/sendtrace.h"
#include "core/db/undatedvalues.h"
#include "core/db/sqlutil.h"
#include "core/net/gatewayprotocol.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "core/text/sharedprocs.h"
#include "core/text/turkishtext.h"
#include "service/servicegateway.h"
#include "service/servicehelpers.h"
#include "service/servicejobs.h"
#include "service/sendjournal.h"
#include "service/servicejournal.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcAuto, "pellora.automatic")


namespace {
// The switch value for "enabled"; any other stored value, including '0' or empty, counts as off.
const QString On = QStringLiteral("1");
// Runs before this time return without effect, so the first tick at or after it does the day's
// work.
const QTime RunsFrom(10, 0, 0);

} // namespace

AutomaticMessages::AutomaticMessages(const JobContext &context, QSqlDatabase db)
    : m_context(context), m_db(std::move(db))
{
}

void AutomaticMessages::notice(const QString &text)
{
    m_context.prompt.message(text, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

// Logs the error, shows the critical message and ends the program; the false it always returns is
// only for callers that want it.
bool AutomaticMessages::recordFailed(const QString &error)
{
    qCWarning(lcAuto) << "cannot record what was sent:" << error;
    m_context.prompt.message(RecordFailedText, RecordFailedTitle, Prompt::Icon::Critical, Prompt::Buttons::Ok);
    m_context.endProgram();
    return false;
}

// nullopt when either table cannot be read, so run stops rather than guess. Only the Msg column of
// custom greetings is searched, not their caption. The first template holding the placeholder
// decides.
std::optional<bool> AutomaticMessages::retiredPlaceholderFound()
{
    const auto main = Sql::rows(m_db, QStringLiteral("SELECT dgunmsg, evyilmsg FROM OtoMsg"));
    const auto custom = Sql::rows(m_db, QStringLiteral("SELECT CustFName, Msg FROM OtoMsgCustF"));
    if (!main || !custom)
        return std::nullopt;
    for (const Sql::Row &r : *main) {
        if (NullToEmpty(r.value(0)).contains(RetiredPlaceholder) || NullToEmpty(r.value(1)).contains(RetiredPlaceholder))
            return true;
    }
    for (const Sql::Row &r : *custom) {
        if (NullToEmpty(r.value(1)).contains(RetiredPlaceholder))
            return true;
    }
    return false;
}

void AutomaticMessages::run()
{
    // The run's day, taken once: a run that crosses midnight greets and records the day it began.
    const QDateTime start = m_context.clock.now();
    m_day = start.date();
    // Day and month as four digits, for example "0503" for the fifth of March, matched against
    // contact_daymonth of each contact's value.
    m_dayKey = m_day.toString(QStringLiteral("ddMM"));
    QString error;

    const auto settings = Sql::rows(m_db, QStringLiteral("SELECT * FROM OtoMsg LIMIT 1"), {}, &error);
    // SELECT * is read by position: columns 0 to 4 are taken as dgun, dgunmsg, evyil, evyilmsg and
    // cust. A missing row, or one with fewer than five columns, means nothing runs.
    if (!settings || settings->isEmpty() || settings->first().size() < 5)
        return;
    const Sql::Row &s = settings->first();
    const QString dgun = NullToEmpty(s.at(0)), dgunmsg = NullToEmpty(s.at(1)), evyil = NullToEmpty(s.at(2)),
                  evyilmsg = NullToEmpty(s.at(3)), cust = NullToEmpty(s.at(4));
    if (dgun != On && evyil != On && cust != On)
        return;
    if (start.time() < RunsFrom)
        return;
    if (!ServiceJournal(m_db).ensure(&error)) {
        m_context.trouble(QStringLiteral("Pellora kayıt tablosu oluşturulamadı"), error);
        return; // without it no greeting can be kept from going twice
    }
    const QString dayText = m_day.toString(Qt::ISODate);
    // The day mark is written at the end as the ISO day followed by " 00:00:00", so its first 10
    // characters give the day back. A failed read (nullopt) also ends the run.
    const auto done = Sql::scalar(m_db, QStringLiteral("SELECT 1 FROM OtoMesaj WHERE substr(tarih, 1, 10) = ? LIMIT 1"),
                                  {dayText}, &error);
    if (!done || done->isValid())
        return;

    const auto retired = retiredPlaceholderFound();
    if (!retired)
        return;
    // All three switches are set to '0' so later runs stop at the switch check instead of saying
    // this again. A failed update is only logged, and no day mark is written.
    if (*retired) {
        m_context.prompt.message(RetiredText, QStringLiteral("Pellora"), Prompt::Icon::Critical, Prompt::Buttons::Ok);
        if (!Sql::exec(m_db, QStringLiteral("UPDATE OtoMsg SET dgun = '0', evyil = '0', cust = '0'"), {}, &error))
            qCWarning(lcAuto) << "automatic messages cannot be switched off:" << error;
        return;
    }

    m_schema = Placeholders::ContactFieldSchema::read(m_db, &error);
    if (!m_schema)
        return;
    // Passes run in a fixed order: birthday, then anniversary, then custom dates. Contacts greeted
    // by an earlier pass stay in the journal, so a rerun after a failed later pass skips them.
    if (dgun == On
        && pass(QStringLiteral("dgun"), QStringLiteral("DGun"), dgunmsg, QStringLiteral("Doğum günü"),
                QStringLiteral("Doğum Günü"))
               != PassEnd::Given)
        return;
    if (evyil == On
        && pass(QStringLiteral("evyil"), QStringLiteral("EvYil"), evyilmsg, QStringLiteral("Evlilik yıldönümü"),
                QStringLiteral("Evlilik Yıldönümü"))
               != PassEnd::Given)
        return;
    if (cust == On) {
        const auto greetings = Sql::rows(m_db, QStringLiteral("SELECT id, CustFName, Msg FROM OtoMsgCustF ORDER BY id"),
                                         {}, &error);
        if (!greetings)
            return;
        // Accepts cf01 to cf09 and cf10 in any case: "CF07" matches, while "cf00" and "cf11" do
        // not.
        static const QRegularExpression customColumn(QStringLiteral("^cf(0[1-9]|10)$"),
                                                     QRegularExpression::CaseInsensitiveOption);
        for (const Sql::Row &g : *greetings) {
            if (m_context.stopping())
                return;
            const QString caption = NullToEmpty(g.value(1));
            // The caption is compared through tr_fold on both sides. The lowest rowid wins when
            // captions collide. A failed query ends the run.
            const auto field = Sql::scalar(
                m_db, QStringLiteral("SELECT name FROM CustomFields WHERE tr_fold(caption) = tr_fold(?) ORDER BY rowid LIMIT 1"),
                {caption}, &error);
            if (!field)
                return;
            const QString column = NullToEmpty(*field).trimmed();
            if (!field->isValid() || !customColumn.match(column).hasMatch())
                continue; // no such field, or one that names no custom column
            // Each custom greeting gets its own pass key from its id, for example "cust:3". Its
            // contacts' journal refs then become "cust:3:12" and so on, independent of the other
            // greetings.
            if (pass(QStringLiteral("cust:") + g.value(0).toString(), column, NullToEmpty(g.value(2)),
                     QStringLiteral("Özel tarih (%1)").arg(caption), caption)
                != PassEnd::Given)
                return;
        }
    }

    // The day's mark only spares the next runs their passes: each greeting that went
    // is in the journal before it left, so one that cannot be written is said and
    // tried again at the next run, and nothing goes twice.
    if (!Sql::exec(m_db, QStringLiteral("INSERT INTO OtoMesaj (tarih) VALUES (?)"),
                   {dayText + QStringLiteral(" 00:00:00")}, &error))
        m_context.trouble(QStringLiteral("Otomatik mesajların günü kaydedilemedi"), error);
}

AutomaticMessages::PassEnd AutomaticMessages::pass(const QString &passKey, const QString &column,
                                                   const QString &templ, const QString &label, const QString &field)
{
    // The column is looked up case-insensitively, and the schema's own spelling (*known) goes into
    // the query.
    const QStringList &columns = m_schema->columns();
    const auto known = std::find_if(columns.cbegin(), columns.cend(),
                                    [&](const QString &c) { return c.compare(column, Qt::CaseInsensitive) == 0; });
    if (known == columns.cend())
        return PassEnd::Given; // a column this file does not have greets nobody
    // Used as a position in the SELECT * rows below, so the schema's column order is taken to be
    // the table's. indexOf is case-sensitive and gives -1 when no column is spelled exactly GsmNo,
    // which fails the pass.
    const int gsmColumn = int(columns.indexOf(QStringLiteral("GsmNo")));
    QString error;
    // The day is read from each value, whatever form an import or an older version left it in.
    const auto contacts = Sql::rows(
        m_db, QStringLiteral("SELECT * FROM TelDef WHERE contact_daymonth(%1) = ? ORDER BY id").arg(Sql::quoteIdentifier(*known)),
        {m_dayKey}, &error);
    // Undated values are counted only when the contacts were read.
    const auto undated = contacts ? UndatedValues::count(m_db, *known, &error) : std::nullopt;
    if (!contacts || !undated || gsmColumn < 0) {
        qCWarning(lcAuto) << "contacts cannot be read:" << error;
        return PassEnd::Failed;
    }

    ServiceJournal journal(m_db);
    if (*undated > 0) {
        // Values that are no date greet nobody: said once a day, here and on Textoria's Pellora strip.
        const auto said = journal.count(UndatedValues::Kind, passKey, m_day, &error);
        const QString text = UndatedValues::noticeText(label, field, *undated);
        // The notice is also shown when the journal cannot be read. If recording it fails, that is
        // only logged, so the notice can come again at the next run.
        if (!said || *said == 0) {
            if (!journal.add(UndatedValues::Kind, passKey, m_day, UndatedValues::stateText({label, field, *undated}),
                             m_context.clock.now(), &error))
                qCWarning(lcAuto) << "values that are no date cannot be recorded:" << error;
            notice(text);
        }
    }
    if (templ.trimmed().isEmpty()) {
        // Nothing to send: said once a day when someone would have been greeted.
        if (!contacts->isEmpty()) {
            const QDateTime now = m_context.clock.now();
            // addOncePerDay yields an optional; value_or(false) means a failed journal write says
            // nothing rather than risk repeating.
            if (journal.addOncePerDay(ServiceJournal::EmptyTemplateNotice, passKey, m_day, now).value_or(false))
                notice(QStringLiteral("%1 mesajı gönderilmedi: \"%1\" mesaj şablonu boş. Textoria'da Otomatik "
                                      "Mesajlar sayfasından şablonu yazınız.")
                           .arg(label));
        }
        // Given, so the later passes still run even though this one sent nothing.
        return PassEnd::Given;
    }
    Pellora::Gateway &gateway = m_context.gateway();
    // Emptied first so no leftover texts from an earlier pass go out with this request.
    gateway.clearsmsbasket();
    QStringList refs, numbers;
    QList<SendJournal::Subject> subjects; // each contact's greeting of the day
    int refused = 0;
    for (const Sql::Row &row : *contacts) {
        const QString ref = passKey + QLatin1Char(':') + row.value(0).toString();
        const auto greeted = journal.count(ServiceJournal::Greeting, ref, m_day, &error);
        if (!greeted) {
            gateway.clearsmsbasket();
            return PassEnd::Failed;
        }
        if (*greeted > 0)
            continue; // greeted (or being greeted) today in this pass
        // The text is built from the contact's own row. A template that expands to blank skips the
        // contact without a notice.
        const QString text = OtoMesajHazirla(templ, *m_schema, &row);
        if (text.trimmed().isEmpty())
            continue;
        // A contact the basket refuses is only counted. It gets no journal row, so it is tried
        // again at the next run.
        if (!gateway.addtosmsbasket(text, NullToEmpty(row.value(gsmColumn)))) {
            ++refused;
            continue;
        }
        refs << ref;
        numbers << NullToEmpty(row.value(gsmColumn));
        subjects.append({SendJournal::Greeting, ref, m_day.toString(Qt::ISODate), numbers.last(), QString(), QString()});
    }
    if (refused > 0)
        notice(QStringLiteral("%1 mesajı %2 kişiye gönderilmedi: metin %3 karakterden uzun ya da numara geçersiz.")
                   .arg(label)
                   .arg(refused)
                   .arg(Pellora::Gateway::MaxTextLength));
    if (refs.isEmpty())
        return PassEnd::Given;

    // Recorded before the request leaves: the log row (without package id), the
    // send's trace and the contacts' journal rows in one transaction; whatever
    // happens next, not twice, and a kill meanwhile is said at the next start.
    if (m_context.stopping()) {
        // Stopping here leaves nothing recorded and nothing sent. Failed ends the run without the
        // day mark.
        gateway.clearsmsbasket();
        return PassEnd::Failed;
    }
    const QDateTime now = m_context.clock.now();
    SendTrace trace(m_db, SendTrace::ServiceTable, m_context.heldIds());
    // The journal callback stops at the first add that fails, and its false fails the whole
    // recording. That leaves no journal rows, and traced is empty.
    const auto traced = trace.begin(
        label + QStringLiteral(" mesajı"), numbers.join(QStringLiteral(", ")), numbers.size(), now,
        SendTrace::LogRow{SendType, LogText},
        [&](QString *e) {
            for (const QString &r : std::as_const(refs)) {
                if (!journal.add(ServiceJournal::Greeting, r, m_day, QStringLiteral("sending"), now, e))
                    return false;
            }
            return true;
        },
        &error);
    if (!traced) {
        m_context.trouble(QStringLiteral("Otomatik mesajlar gönderilmedi: gönderim kaydı yazılamadı"), error);
        gateway.clearsmsbasket();
        return PassEnd::Failed;
    }
    m_context.journalBegin(traced->token, label + QStringLiteral(" mesajı"), SendType, LogText, now, subjects);

    const ServiceConfig &config = m_context.config;
    // The basket is cleared after the send whatever the outcome.
    const auto result = gateway.send(config.gatewayUserName(), config.VantrelPassword, QString(), QString());
    gateway.clearsmsbasket();
    // The bind list is kind, day, then each ref in order. It matches the WHERE built from one mark
    // per ref, so three refs give three marks after the two fixed binds.
    QVariantList binds{ServiceJournal::Greeting, m_day.toString(Qt::ISODate)};
    for (const QString &r : refs)
        binds << r;
    const QString where = QStringLiteral(" WHERE kind = ? AND day = ? AND ref IN (%1)").arg(SqlMarks(refs.size()));
    // Parsed from the reply whatever the outcome; it can be empty, for example when no reply came.
    const QString packageId = GatewayProtocol::packageIdFromReply(result.reply);
    m_context.journalSettle(traced->token, result.outcome, packageId);

    switch (result.outcome) {
    case SendOutcome::Refused: {
        // Nothing went out: the log row goes, the contacts are free again, said once
        // a day for each kind of refusal.
        if (!trace.settle(*traced, result.outcome, QString(),
                          [&](QString *e) {
                              return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal") + where, binds, e);
                          },
                          &error))
            qCWarning(lcAuto) << "greetings not taken cannot be freed:" << error;
        qCDebug(lcAuto) << label << "package refused:" << result.reply.left(100);
        const QDateTime refusedAt = m_context.clock.now();
        // The refusal kind is part of the once-a-day key, so each different kind of refusal is
        // said once that day.
        if (journal.addOncePerDay(ServiceJournal::RefusedNotice, passKey + QLatin1Char(':') + RefusalKind(result),
                                  m_day, refusedAt)
                .value_or(false))
            notice(QStringLiteral("%1 mesajları (%2 kişi) gönderilemedi (%3).")
                       .arg(label)
                       .arg(refs.size())
                       .arg(RefusalReason(result)));
        // NotTaken ends the run without the day mark; passes already given stay given.
        return PassEnd::NotTaken;
    }
    case SendOutcome::Unknown:
        // An unknown outcome keeps the journal rows, so those contacts are not greeted again; it
        // is said on each such request.
        notice(QStringLiteral("%1 mesajları (%2 kişi) ağ geçidine gönderildi, ancak sonucu alınamadı; gönderilmiş "
                              "sayılıyor ve tekrar gönderilmeyecek. Textoria'da SMS Raporları sayfasından kontrol "
                              "ediniz.")
                   .arg(label)
                   .arg(refs.size()));
        break;
    case SendOutcome::Taken:
        break;
    }
    // Refused has already returned, so only Taken and Unknown reach this point.
    const QString state = result.outcome == SendOutcome::Taken ? QStringLiteral("sent") : QStringLiteral("unknown");
    // The writes own what they use: a taken send whose record fails is written later.
    if (!trace.settle(*traced, result.outcome, packageId,
                      [db = m_db, where, binds, state](QString *e) {
                          return Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = ?") + where,
                                           QVariantList{state} + binds, e);
                      },
                      &error)) {
        // When the trace holds the package, the failure is handed to packageHeld and the pass
        // still counts as Given. Otherwise recordFailed ends the program.
        if (trace.held()) {
            m_context.packageHeld(QStringLiteral("%1 mesajları (%2 kişi)").arg(label).arg(refs.size()), packageId, error);
            return PassEnd::Given;
        }
        recordFailed(error);
        return PassEnd::Failed;
    }
    return PassEnd::Given;
}
