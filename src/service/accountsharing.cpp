#include "service/accountsharing.h"

#include "core/db/sqlutil.h"
#include "core/net/inboundservice.h"
#include "core/platform/clock.h"
#include "core/platform/prompt.h"
#include "service/inboundknown.h"
#include "service/inboundrecovery.h"
#include "service/servicejobs.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSharing, "pellora.inbound.sharing")

AccountSharing::AccountSharing(const JobContext &context, QSqlDatabase db, QString account, SharingSchedule *schedule)
    : m_context(context), m_db(std::move(db)), m_account(std::move(account)), m_schedule(schedule)
{
    QString error;
    const auto state = SharedAccount::load(m_db, m_account, &error);
    if (state) {
        m_state = *state;
        return;
    }
    // Unread, it counts as seen: a lost poll's messages are stored, not answered.
    m_context.trouble(QStringLiteral("Gelen mesaj hesabının başka bir bilgisayarla paylaşılıp paylaşılmadığı "
                                     "okunamadı; kaybolan sorgularda okunan mesajlar cevaplanmayacak"),
                      error);
    m_state.seen = true;
}

void AccountSharing::recovered(std::optional<qsizetype> count, bool replyDue)
{
    if (!count)
        return;
    readListRead();
    if (*count == 0 || !replyDue || answersRecovered(replyDue))
        return;
    m_context.prompt.message(
        QStringLiteral("\"%1\" hesabının kaybolan sorgusundan %2 mesaj geri alınıp kaydedildi, ancak otomatik "
                       "cevaplanmadı: hesabı başka bir bilgisayardaki Pellora da okuduğu için bunları hangi "
                       "bilgisayarın okuyup cevapladığı anlaşılamıyor. Gerekenleri Textoria'nın İnteraktif SMS "
                       "sayfasından cevaplayınız.")
            .arg(m_account)
            .arg(*count),
        QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
}

void AccountSharing::readListRead()
{
    if (m_schedule)
        m_schedule->pollsSinceCheck = 0;
}

std::optional<bool> AccountSharing::setUpWithoutReadList(const QSqlDatabase &db, const InboundRecovery &recovery,
                                                         QString *error)
{
    if (recovery.known() || recovery.wasRestored() || recovery.origin() != InboundRecovery::Origin::None)
        return false;
    const auto none = InboundKnown::noRecords(db, error);
    if (!none || !*none)
        return none ? std::optional<bool>(false) : std::nullopt;
    const auto rows = Sql::scalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM int_msgbox)"), {}, error);
    if (!rows)
        return std::nullopt;
    return rows->toInt() == 1;
}

void AccountSharing::knownWithoutReadList()
{
    // Not looked at in this tick: its requests stay those of a first poll.
    readListRead();
    takeBaseline(false);
}

void AccountSharing::marksUnreadAtStart()
{
    if (m_schedule && m_schedule->pollsSinceCheck < 0)
        takeBaseline(true);
}

void AccountSharing::takeBaseline(bool marksLost)
{
    if (m_state.baseline)
        return;
    SharedAccount::State next = m_state;
    next.baseline = true;
    next.marksLost = marksLost;
    QString error;
    if (!SharedAccount::save(m_db, m_account, next, &error)) {
        m_context.trouble(QStringLiteral("Gelen mesaj hesabının durumu yazılamadı"), error);
        return;
    }
    m_state = next;
}

void AccountSharing::polled()
{
    if (m_schedule && m_schedule->pollsSinceCheck >= 0)
        ++m_schedule->pollsSinceCheck;
}

bool AccountSharing::checkDue() const
{
    return m_schedule && (m_schedule->pollsSinceCheck < 0 || m_schedule->pollsSinceCheck >= CheckEveryPolls);
}

SharedAccount::State AccountSharing::after(qsizetype found) const
{
    SharedAccount::State s = m_state;
    s.leftOver = m_leftOver;
    if (s.baseline) {
        s.baseline = false; // what it found was read here before: no sign of another PC
        s.marksLost = false;
        return s;
    }
    if (found > 0) {
        if (!s.seen)
            s.firstSeen = m_context.clock.now().date();
        s.seen = true;
        s.active = true;
        s.readElsewhere += found;
        s.quietChecks = 0;
    } else if (s.active && ++s.quietChecks >= SharedAccount::QuietChecks) {
        s.active = false;
    }
    return s;
}

bool AccountSharing::storesWhatIsBeyond(qsizetype beyond, const InboundMessageList &list)
{
    m_found = 0;
    m_stored = false;
    m_uncounted = false;
    m_leftOver = m_state.leftOver;
    // Each message of the list once, as the recovery counts them (one id listed twice is one).
    const InboundKnown::Listing listing = InboundKnown::listing(list.messages.size(), [&](qsizetype i) {
        const InboundMessageList::Message &m = list.messages.at(i);
        return InboundKnown::Listed{m.id, m.gsmno, m.msgbody, m.date};
    });
    qint64 listed = 0;
    for (const QList<qsizetype> &at : listing.places)
        listed += at.size();
    // What this PC knows of the messages the list holds, counted as the list is: by
    // each message's identity (the known set also keeps marks of the dates a message
    // was listed with, and the earlier versions' pools, which are no messages of
    // their own). A message the read list no longer holds counts on neither side.
    QString error;
    InboundKnown knownSet(m_db, m_account);
    qint64 known = 0;
    for (const QByteArray &identity : listing.order) {
        const auto n = knownSet.count(identity, &error);
        if (!n) {
            m_context.trouble(QStringLiteral("Gelen mesaj hesabının okunmuş mesajları sayılamadı"), error);
            m_uncounted = true; // neither a sign nor a quiet look
            return false;
        }
        known += *n;
    }
    const qint64 excess = listed - known;
    // Only what was read elsewhere and left unstored is carried: a read list short of
    // what this PC knows (old messages dropped) counts as none, never lowering the bar.
    const auto leave = [&](qint64 n) { m_leftOver = std::max<qint64>(0, n); };
    if (beyond <= 0) {
        leave(excess);
        return true;
    }
    if (m_state.baseline) {
        // What this PC read before: stored as the recovery would, never a sign.
        m_found = beyond;
        m_stored = true;
        leave(excess - beyond);
        return true;
    }
    // What the last look left over (read elsewhere, not storable here) is in the
    // list still: only what came beyond it since is new.
    const qint64 fresh = excess - m_state.leftOver;
    if (fresh <= 0) {
        qCInfo(lcSharing) << "account" << m_account << ":" << beyond
                          << "read messages differ from what this PC knows by their form only, or were seen before";
        leave(excess);
        return false;
    }
    m_found = std::min<qint64>(beyond, fresh);
    m_stored = beyond <= fresh;
    leave(m_stored ? excess - beyond : excess);
    return m_stored;
}

bool AccountSharing::writeChecked(QString *error)
{
    const SharedAccount::State next = after(m_found);
    return m_uncounted || next == m_state || SharedAccount::save(m_db, m_account, next, error);
}

void AccountSharing::checked(std::optional<qsizetype> stored)
{
    const std::optional<qsizetype> found = stored && !m_uncounted ? std::optional<qsizetype>(m_found) : std::nullopt;
    // Looked at again `CheckEveryPolls` polls later, also when the read list did not
    // come whole: a list too long to come in time is not asked before every poll.
    readListRead();
    if (!found)
        return;
    const SharedAccount::State before = m_state;
    if (before.baseline) {
        m_state = after(*found);
        if (*found > 0)
            m_context.prompt.message(
                (before.marksLost
                    ? QStringLiteral("\"%1\" hesabının okunmuş mesajlarından %2 tanesi veri dosyasında yok: Pellora'nın "
                                     "gelen mesaj işaretleri kaybolduğu ya da okunamadığı için veri dosyasının eski bir "
                                     "yedekten geri yüklenip yüklenmediği anlaşılamıyor. Mesajlar gelen kutusuna "
                                     "kaydedildi; cevaplanmadı (bu bilgisayar ya da hesabı okuyan başka bir bilgisayar "
                                     "cevaplamış olabilir).")
                    : QStringLiteral("\"%1\" hesabının önceki sürümde okunmuş, veri dosyasında olmayan %2 mesajı "
                                     "(silinmiş ya da kaydedilememiş) gelen kutusuna kaydedildi; cevaplanmadı."))
                    .arg(m_account)
                    .arg(*found),
                QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
        return;
    }
    m_state = after(*found);
    if (*found > 0)
        qCInfo(lcSharing) << "account" << m_account << "has" << *found << "read messages this PC did not read";
    if (m_state.active && !before.active) {
        m_context.prompt.message(
            QStringLiteral("\"%1\" gelen mesaj hesabının okunmuş mesajları arasında bu bilgisayarın okumadığı %2 mesaj "
                           "var: hesabı başka bir bilgisayardaki Pellora da okuyor. %3 Hesap başına tek Pellora "
                           "çalıştırınız. Bundan sonra kaybolan sorgularda okunan mesajlar kaydedilir ama otomatik "
                           "cevaplanmaz; hangi bilgisayarın okuduğu anlaşılamaz.")
                .arg(m_account)
                .arg(*found)
                .arg(m_stored ? QStringLiteral("Bu mesajlar kaydedildi, cevaplanmadı (okuyan bilgisayar cevaplar).")
                              : QStringLiteral("Servis mesajları bu bilgisayarın bildiklerinden farklı yazdığı için "
                                               "hangileri olduğu ayırt edilemedi; kaydedilmedi (okuyan bilgisayarda "
                                               "kayıtlı).")),
            QStringLiteral("Pellora"), Prompt::Icon::Warning, Prompt::Buttons::Ok);
    } else if (before.active && !m_state.active) {
        m_context.prompt.message(
            QStringLiteral("\"%1\" gelen mesaj hesabını son %2 denetimde başka bir bilgisayarın okuduğu görülmedi. "
                           "Bu hesapta kaybolan sorgularda okunan mesajlar yine de otomatik cevaplanmaz.")
                .arg(m_account)
                .arg(SharedAccount::QuietChecks),
            QStringLiteral("Pellora"), Prompt::Icon::Information, Prompt::Buttons::Ok);
    }
}
