/*
 * Keeps the service's own marks in PelloraJournal, rows of kind, ref, day, state and moment,
 * through ServiceJournal on one connection. The start-up routines use it to settle what a stopped
 * run left behind. They write held package ids back into data.mdb and restore sends from the
 * journal file into a data file restored from a backup. Each tells the user the outcome through
 * Prompt messages. The remaining functions build refusal texts and keys from gateway send results,
 * and runs of SQL placeholders. ensure must succeed before the other ServiceJournal methods find
 * their tables.
 */
#include "service/servicejournal.h"

#include "core/db/heldpackageids.h"
#include "core/db/pellorastatus.h"
#include "core/db/schema.h"
#include "core/db/sendtrace.h"
#include "core/net/gatewayprotocol.h"
#include "core/db/sqlutil.h"
#include "core/text/sharedprocs.h"
#include "core/platform/clock.h"
#include "service/datafileverdict.h"
#include "service/noticethrottle.h"
#include "service/notices.h"
#include "service/sendjournal.h"

namespace {
QString dayText(const QDate &day)
{
    // Days are stored and compared as ISO text (yyyy-MM-dd), so count and add must both go through
    // this to match.
    return day.toString(Qt::ISODate);
}
} // namespace

bool ServiceJournal::ensure(QString *error)
{
    // Counts the two tables and two indexes by name; all four present means nothing to do.
    const auto present = Sql::scalar(m_db,
                                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN "
                                                    "('PelloraJournal', 'PelloraJournal_ref', 'InboundKnown', "
                                                    "'InboundKnown_ident')"),
                                     {}, error);
    if (!present)
        return false;
    if (present->toInt() == 4)
        return true;
    // Every step uses IF NOT EXISTS or creates only missing tables, so it can run again after a
    // partial success.
    return Schema::createMissingTables(m_db, error)
           && Sql::exec(m_db,
                        QStringLiteral("CREATE INDEX IF NOT EXISTS PelloraJournal_ref ON PelloraJournal (kind, ref, day)"),
                        {}, error)
           && Sql::exec(m_db,
                        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS InboundKnown_ident ON InboundKnown (account, "
                                       "ident)"),
                        {}, error);
}

std::optional<bool> ServiceJournal::has(const QString &kind, const QString &ref, QString *error) const
{
    const auto found = Sql::scalar(m_db, QStringLiteral("SELECT 1 FROM PelloraJournal WHERE kind = ? AND ref = ? LIMIT 1"),
                                   {kind, ref}, error);
    if (!found)
        return std::nullopt;
    // nullopt only when the query fails. A valid value means some row matched, so a missing row
    // gives false.
    return found->isValid();
}

std::optional<bool> ServiceJournal::hasState(const QString &kind, const QString &ref, const QString &state,
                                             QString *error) const
{
    const auto found = Sql::scalar(
        m_db, QStringLiteral("SELECT 1 FROM PelloraJournal WHERE kind = ? AND ref = ? AND state = ? LIMIT 1"),
        {kind, ref, state}, error);
    if (!found)
        return std::nullopt;
    return found->isValid();
}

std::optional<int> ServiceJournal::count(const QString &kind, const QString &ref, const QDate &day,
                                         QString *error) const
{
    const auto n = Sql::scalar(m_db,
                               QStringLiteral("SELECT count(*) FROM PelloraJournal WHERE kind = ? AND ref = ? AND day = ?"),
                               {kind, ref, dayText(day)}, error);
    if (!n)
        return std::nullopt;
    return n->toInt();
}

// A null `state` stores an empty text. add does not check for duplicates; addOncePerDay does that.
bool ServiceJournal::add(const QString &kind, const QString &ref, const QDate &day, const QString &state,
                         const QDateTime &moment, QString *error)
{
    return Sql::exec(m_db,
                     QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)"),
                     {kind, ref, dayText(day), state, DateTimeText(moment)}, error);
}

// Applies to every row of the kind and ref on any day, not just one day's row.
bool ServiceJournal::setState(const QString &kind, const QString &ref, const QString &state, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("UPDATE PelloraJournal SET state = ? WHERE kind = ? AND ref = ?"),
                     {state, kind, ref}, error);
}

bool ServiceJournal::remove(const QString &kind, const QString &ref, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND ref = ?"), {kind, ref}, error);
}

bool ServiceJournal::removeKind(const QString &kind, QString *error)
{
    return Sql::exec(m_db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ?"), {kind}, error);
}

// Returns true when the row was added and false when one already existed for that day. Either
// query failing gives nullopt. Example: two calls for the same kind, ref and day give true, then
// false.
std::optional<bool> ServiceJournal::addOncePerDay(const QString &kind, const QString &ref, const QDate &day,
                                                  const QDateTime &moment, QString *error)
{
    const auto n = count(kind, ref, day, error);
    if (!n)
        return std::nullopt;
    if (*n > 0)
        return false;
    if (!add(kind, ref, day, QString(), moment, error))
        return std::nullopt;
    return true;
}

// Settles the sends a stopped run left open, then reports each one. The tables are created first
// because no table is made inside the transaction. The reports come only after commit, so a failed
// step reports nothing and returns false.
bool ReportUnsettledSends(const QSqlDatabase &db, Prompt &prompt, const QSet<QString> &held, QString *error)
{
    // The send table too is made before the transaction (a file of a version
    // without it): no table is made inside one.
    QSqlDatabase data = db;
    // `data` is a non-const copy of the handle because createMissingTables needs one. It works on
    // the same connection.
    if (!ServiceJournal(db).ensure(error) || !Schema::createMissingTables(data, error))
        return false;
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    // `held` goes to takeUnsettled together with the open sends, so the held package ids take part
    // in choosing them.
    const auto sends = SendTrace(db, SendTrace::ServiceTable).takeUnsettled(held, error);
    // A greeting or reminder left "sending" went out or not; a reply left "posting"
    // awaits no answer any more: none of them is sent again.
    if (!sends
        || !Sql::exec(db, QStringLiteral("UPDATE PelloraJournal SET state = 'unknown' WHERE kind IN (?, ?) AND state = 'sending'"),
                      {ServiceJournal::Greeting, ServiceJournal::AgendaSent}, error)
        || !Sql::exec(db, QStringLiteral("DELETE FROM PelloraJournal WHERE kind = ? AND state = 'posting'"),
                      {ServiceJournal::ReplyDue}, error)
        || !tx.commit(error))
        return false;
    // One warning per send, with its type, time, recipient count and text.
    for (const SendTrace::Send &s : *sends)
        prompt.message(QStringLiteral("%1 gönderilirken program durdu (%2; %3 numara: %4). Sonucu alınamadı; gitmiş "
                                      "olabilir ve tekrar gönderilmeyecek. Textoria'da SMS Raporları sayfasından "
                                      "kontrol ediniz.")
                           .arg(s.msgtype, displayDateTime(s.moment))
                           .arg(s.count)
                           .arg(s.msgbody),
                       QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    return true;
}

// Writes the held package ids into data.mdb and reports each outcome. It returns true only when no
// id is still held. Otherwise `error` gets writeHeld's reason.
bool WriteHeldPackageIds(const QSqlDatabase &db, HeldPackageIds &held, Prompt &prompt, QString *error)
{
    // The file is read before anything else, and any damage found there is reported first.
    held.readFile();
    if (const QString damage = held.takeDamage(); !damage.isEmpty())
        prompt.message(damage, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    // Which held ids' sends the file surely lacks, asked before they are written
    // (a subject marked done gets a log row bearing the id's token): an id whose
    // send the file holds after all (a stop between the write of the id and that
    // of the held file) tells nothing of the file in place.
    QSet<QString> gone;
    for (const HeldPackageIds::Held &h : held.held()) {
        // A failed check counts as "not gone", so an id is never taken as proof against the file
        // unless the check succeeded.
        if (DataFileVerdict::heldSendGone(db, h).value_or(false))
            gone.insert(h.token);
    }
    QString why;
    const HeldPackageIds::Outcome outcome = held.writeHeld(db, &why);
    for (const HeldPackageIds::Held &h : outcome.written)
        prompt.message(HeldPackageIds::writtenText(h), QStringLiteral("Pellora"), Prompt::Icon::Information,
                       Prompt::Buttons::Ok);
    for (const HeldPackageIds::Held &h : outcome.subjects)
        prompt.message(HeldPackageIds::subjectText(h), QStringLiteral("Pellora"), Prompt::Icon::Information,
                       Prompt::Buttons::Ok);
    for (const HeldPackageIds::Held &h : outcome.lost)
        prompt.message(HeldPackageIds::lostText(h), QStringLiteral("Pellora"), Prompt::Icon::Warning,
                       Prompt::Buttons::Ok);
    // An id whose send the file no longer holds tells what the file in place is:
    // kept in it for the inbound side (DataFileVerdict), which may have no other
    // record left to tell it.
    ServiceJournal journal(db);
    // Only ids whose subjects were found, or that were lost, can say something about the file in
    // place.
    for (const QList<HeldPackageIds::Held> *found : {&outcome.subjects, &outcome.lost}) {
        for (const HeldPackageIds::Held &h : *found) {
            // An id points at a mismatched file only if it came from another file or its send was
            // surely missing before writing.
            if (!h.otherFile && !gone.contains(h.token))
                continue;
            const QDateTime now = QDateTime::currentDateTime();
            QString why;
            // A file other than the send's is keyed by the token. An older file is keyed by an
            // empty ref, since it is one fact about the file.
            if (!journal.add(h.otherFile ? ServiceJournal::FileOtherThanSends : ServiceJournal::FileOlderThanSends,
                             h.otherFile ? h.token : QString(), now.date(), QString(), now, &why))
                qWarning("what the held ids tell of the data file cannot be kept: %s", qPrintable(why));
        }
    }
    if (held.isEmpty())
        return true;
    if (error)
        *error = why;
    return false;
}

// Replays the send journal into a data file restored from a backup. It reports damage, progress,
// results, entries that could not be matched to a record, and sends from another file. A nullopt
// from restoreInto returns false with its error. A stop in the middle also returns false, with a
// stop text, after the partial results have been reported.
bool RestoreSentSends(const QSqlDatabase &db, SendJournal &journal, const QSet<QString> &held, Prompt &prompt,
                      QString *error, const QString &dataFolder, const std::function<bool()> &stop)
{
    journal.readFile();
    if (const QString damage = journal.takeDamage(); !damage.isEmpty())
        prompt.message(damage, QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    // A long making good is said while it goes on: in the notices, and where the
    // user looks in Textoria (the hold goes when the start is settled).
    const auto longWait = [&](qsizetype left) {
        const QString reason = QStringLiteral("Pellora, geri yüklenen veri dosyasına gönderim günlüğündeki "
                                              "gönderimleri işliyor (bakılacak %1 gönderim kaldı); bitene kadar "
                                              "hatırlatma, tebrik ve cevap gönderilmiyor.")
                                   .arg(left);
        prompt.message(reason + QStringLiteral(" Bu birkaç dakika sürebilir."), QStringLiteral("Pellora"),
                       Prompt::Icon::Information, Prompt::Buttons::Ok);
        QString holdError;
        if (!dataFolder.isEmpty()
            && !PelloraHold::hold(dataFolder, {reason, QStringLiteral("İş bitince kendiliğinden sürer."), reason},
                                  &holdError))
            qWarning("the hold cannot be kept for Textoria: %s", qPrintable(holdError));
    };
    const auto restored = journal.restoreInto(db, held, error, longWait, SendJournal::LongWaitMillis, stop);
    if (!restored)
        return false;
    // Sends from another file are counted apart. Example: 5 sends, 2 of them from another file,
    // gives ownFile 3.
    const int ownFile = restored->sends - restored->otherFile;
    // What was made good, by kind, in one notice: a stop in the middle says what
    // it made good and what is left with it.
    const QString left = restored->stopped && restored->left > 0
                             ? QStringLiteral(" Pellora durdurulduğu için kalan %1 gönderime Pellora'nın bir sonraki "
                                              "açılışında bakılacak; o zamana kadar hiçbiri gönderilmez.")
                                   .arg(restored->left)
                             : QString();
    // The summary is shown when sends from this file were restored, or when a stop left sends
    // still to check.
    if (ownFile > 0 || !left.isEmpty()) {
        QStringList marked;
        // Only kinds with a non-zero count are named. Example: greetings 2, replies 0, reminders 1
        // gives "2 kutlama, 1 hatırlatma".
        for (const auto &[n, what] : {std::pair{restored->greetings, "kutlama"}, std::pair{restored->replies, "cevap"},
                                      std::pair{restored->reminders, "hatırlatma"}}) {
            if (n > 0)
                marked << QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(what));
        }
        prompt.message(QStringLiteral("Veri dosyası, Pellora'nın yaptığı %1 gönderimden önce alınmış bir yedekten geri "
                                      "yüklenmiş. Bu gönderimler Pellora'nın gönderim günlüğünden kayda geçirildi: %2; "
                                      "%3 gönderim kaydı yazıldı. Tekrar gönderilmeyecekler.%4")
                           .arg(ownFile)
                           .arg(marked.isEmpty() ? QStringLiteral("konuları bu dosyada yok")
                                                 : marked.join(QStringLiteral(", ")) + QStringLiteral(" gönderildi olarak işaretlendi"))
                           .arg(restored->rows)
                           .arg(left),
                       QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
    }
    // Entries that matched no single record are reported one by one, with the text cut to 60
    // characters and the package id added only when there is one.
    for (const SendJournal::Entry &e : restored->unkeyed)
        prompt.message(QStringLiteral("%1 tarihinde yapılan bir gönderimin (%2, \"%3\"%4) kaydı, Pellora'nın önceki bir "
                                      "sürümünün günlüğünden hangi gönderim kaydına ait olduğu kesin bilinemediği için "
                                      "(aynı anda aynı türde ve aynı metinle birden çok gönderim var) hiçbir kayda "
                                      "yazılmadı. Gönderim gitmiş olabilir ve tekrar gönderilmeyecek. Textoria'da SMS "
                                      "Raporları sayfasından kontrol ediniz.")
                           .arg(displayDateTime(e.moment), e.msgtype, e.msgbody.left(60),
                                e.msgid.isEmpty() ? QString() : QStringLiteral("; paket numarası %1").arg(e.msgid)),
                       QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    if (restored->otherFile > 0)
        prompt.message(QStringLiteral("Yerinde, Pellora'nın %1 gönderimi yaptığı veri dosyası değil, başka bir veri "
                                      "dosyası var (%2). Bu gönderimlerin bu dosyada da bulunan konuları (aynı hatırlatma, "
                                      "aynı kişi ve numara, aynı gelen mesaj) gönderildi olarak işaretlendi ve "
                                      "gönderimler kayda geçirildi; tekrar gönderilmeyecekler.")
                           .arg(restored->otherFile)
                           .arg(OtherFileText(restored->file)),
                       QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
    // The stop error tells the caller not to go on with the start.
    if (restored->stopped) {
        if (error)
            *error = QStringLiteral("Pellora durduruluyor");
        return false;
    }
    return true;
}

QString OtherFileText(const DataFileIdentity::Id &file)
{
    // A file made before identities got one when this version first opened it:
    // whose it was cannot be told.
    return file.made == DataFileIdentity::MadeLater
               ? QStringLiteral("önceki bir sürümle yapılmış, kimliği bilinmeyen bir dosya: başka bir bilgisayarınki ya "
                                "da bu bilgisayarın eski bir yedeği olabilir")
               : QStringLiteral("başka bir bilgisayarınki ya da bu dosyanın başka yerde kullanılmış bir kopyası");
}

// Warns about an unreadable send journal at most once an hour. Returns true only when the warning
// was shown and also kept in the notices.
bool SayUnreadableSendJournal(const SendJournal &journal, NoticeThrottle &throttle, Prompt &prompt,
                              const Clock &clock)
{
    const QString key = QStringLiteral("sent-journal-unreadable");
    if (!journal.unreadable() || !throttle.due(key, clock.now()))
        return false;
    prompt.message(journal.unreadableText() + QStringLiteral(" Bu uyarı en çok saatte bir yazılır."),
                   QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    // When the warning did not reach notices.log, the throttle entry is dropped so the next call
    // tries again instead of waiting an hour.
    if (!Notices::kept(prompt)) {
        // Not in notices.log (a full disk, say): said again at the next try.
        throttle.forget(key);
        return false;
    }
    return true;
}

// Checks in order whether the request was built, whether it reached the gateway, and whether HTTP
// refused it; anything else is the gateway's own reply, cut to 100 characters.
QString RefusalReason(const GatewayProtocol::SendResult &result)
{
    if (!result.built)
        return QStringLiteral("istek oluşturulamadı");
    if (!result.delivered)
        return QStringLiteral("ağ geçidine ulaşılamadı");
    if (GatewayProtocol::isHttpRefusal(result))
        return QStringLiteral("servis sağlayıcı isteği reddetti (%1)")
            .arg(SendOutcomes::httpStatusText(result.httpStatus, result.httpReason));
    return QStringLiteral("ağ geçidi yanıtı \"%1\"").arg(result.reply.left(100));
}

// Follows the same order as RefusalReason but returns a short key. Example: HTTP status 403 gives
// "http403", and a gateway reply is cut to its first 20 characters.
QString RefusalKind(const GatewayProtocol::SendResult &result)
{
    if (!result.built)
        return QStringLiteral("unbuilt");
    if (!result.delivered)
        return QStringLiteral("unreachable");
    if (GatewayProtocol::isHttpRefusal(result))
        return QStringLiteral("http%1").arg(result.httpStatus);
    return result.reply.left(20);
}

const QString RecordFailedTitle = QStringLiteral("Textoria - Uyarı");
const QString RecordFailedText =
    QStringLiteral("Dikkat !\r\nMesajlarınız Gönderiliyor Ancak , Gönderildi Bilgisi Veri Tabanına Yazılamıyor. Bu "
                   "Olay Otomatik Mesajların Defalarca Gitmesine Sebep Olabilir. Lütfen Textoria Data Dosyasının Salt "
                   "Okunur Olmamasını Sağlayınız. Sistem Yöneticinize Başvurunuz");

// Gives n comma-separated placeholders for an IN list. For example, 3 gives "?,?,?", and 0 or less
// gives an empty text.
QString SqlMarks(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}
