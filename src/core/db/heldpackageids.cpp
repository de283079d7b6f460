/*
 * Keeps a JSON-lines file of held send results (trace row, token, msgid) and later writes them
 * into the data file. readFile loads the file once and merges it into memory, and hold appends an
 * entry and saves at once. Given a connection, writeHeld settles each entry on its own trace row
 * or hands it to m_subjectWriter; failing both, it records the entry as lost in PelloraJournal. It
 * then saves only the entries that are still unsettled. writeHeld does nothing until readFile or
 * hold has run.
 */
#include "core/db/heldpackageids.h"

#include "core/db/datafileidentity.h"
#include "core/db/schema.h"
#include "core/db/sendtrace.h"
#include "core/db/sqlutil.h"
#include "core/platform/atomicfile.h"
#include "core/platform/chosenfile.h"
#include "core/text/sharedprocs.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Every field but alsoWrite goes into the file; the moment is stored as DateTimeText and read back
// with parseDateTimeText.
QJsonObject toJson(const HeldPackageIds::Held &h)
{
    return QJsonObject{{QStringLiteral("table"), h.table},
                       {QStringLiteral("trace"), h.traceId},
                       {QStringLiteral("log"), h.logId},
                       {QStringLiteral("token"), h.token},
                       {QStringLiteral("msgid"), h.msgid},
                       {QStringLiteral("msgtype"), h.msgtype},
                       {QStringLiteral("count"), h.count},
                       {QStringLiteral("moment"), DateTimeText(h.moment)},
                       {QStringLiteral("file"), h.file}};
}

// An entry as a file holds it; nullopt for one that names no send.
std::optional<HeldPackageIds::Held> fromJson(const QJsonObject &o)
{
    const QString table = o.value(QLatin1String("table")).toString();
    // A table other than the service table maps to Textoria's here, but the check below still
    // rejects a name that is neither, so an unknown table drops the entry. alsoWrite starts empty
    // for every entry read.
    HeldPackageIds::Held h{table == SendTrace::ServiceTable ? SendTrace::ServiceTable : SendTrace::TextoriaTable,
                           o.value(QLatin1String("trace")).toInteger(),
                           o.value(QLatin1String("log")).toInteger(),
                           o.value(QLatin1String("token")).toString(),
                           o.value(QLatin1String("msgid")).toString(),
                           o.value(QLatin1String("msgtype")).toString(),
                           o.value(QLatin1String("count")).toInteger(),
                           parseDateTimeText(o.value(QLatin1String("moment")).toString()),
                           {},
                           o.value(QLatin1String("file")).toString()};
    // An entry needs a positive trace id, a log id of 0 or more, a msgid and a valid moment;
    // token, msgtype and count may be empty or zero.
    if ((table != SendTrace::ServiceTable && table != SendTrace::TextoriaTable) || h.traceId <= 0 || h.logId < 0
        || h.msgid.isEmpty() || !h.moment.isValid())
        return std::nullopt;
    return h;
}

bool sameSend(const HeldPackageIds::Held &a, const HeldPackageIds::Held &b)
{
    // Count, moment and file are left out, so two entries of one send that differ only there count
    // as duplicates.
    return a.table == b.table && a.traceId == b.traceId && a.token == b.token && a.msgid == b.msgid;
}

struct Parsed
{
    QList<HeldPackageIds::Held> held;
    // Cleared whenever an entry was dropped or the recovery scan ran; readFile then moves the file
    // aside.
    bool whole = true; // every byte read was a valid entry
};

// One entry a line; a file of the earlier version holds one list instead.
Parsed parse(const QByteArray &bytes)
{
    Parsed out;
    const QByteArray trimmed = bytes.trimmed();
    // A leading '[' marks the earlier single-array form. When it parses, valid elements are kept
    // and invalid ones only clear whole; an array that fails to parse falls through to the
    // recovery scan.
    if (trimmed.startsWith('[')) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(trimmed, &error);
        if (doc.isArray()) {
            for (const QJsonValue &v : doc.array()) {
                if (const auto h = fromJson(v.toObject()))
                    out.held.append(*h);
                else
                    out.whole = false;
            }
            return out;
        }
    } else {
        // The line form stops at the first bad line, discards what it had and rescans the whole
        // text below, so entries after the bad line are not lost.
        for (const QByteArray &line : trimmed.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            const auto h = doc.isObject() ? fromJson(doc.object()) : std::nullopt;
            if (!h) {
                out.whole = false;
                break;
            }
            out.held.append(*h);
        }
        if (out.whole)
            return out;
    }
    // Damaged: each complete entry found anywhere in it is kept (an entry holds no
    // braces of its own, so every one is a flat "{...}").
    out = Parsed{{}, false};
    // Matches braces with none inside: in a file cut off as ...}\n{"table":"x the last fragment
    // has no closing brace and is skipped, while each complete entry is matched and checked again
    // by fromJson.
    static const QRegularExpression entry(QStringLiteral("\\{[^{}]*\\}"));
    const QString text = QString::fromUtf8(bytes);
    for (auto it = entry.globalMatch(text); it.hasNext();) {
        const QJsonDocument doc = QJsonDocument::fromJson(it.next().captured().toUtf8());
        if (const auto h = doc.isObject() ? fromJson(doc.object()) : std::nullopt)
            out.held.append(*h);
    }
    return out;
}

} // namespace

QString HeldPackageIds::fileIn(const QString &dataFolder, const QString &table)
{
    // Textoria and Pellora keep separate files in the same folder, chosen by the trace table.
    return QDir(dataFolder).filePath(table == SendTrace::ServiceTable ? QStringLiteral("pellora-held-package-ids.json")
                                                                      : QStringLiteral("held-package-ids.json"));
}

HeldPackageIds::HeldPackageIds(QString filePath) : m_path(std::move(filePath)) {}

void HeldPackageIds::readFile()
{
    // Only the first call reads the file; later calls return at once.
    if (std::exchange(m_read, true))
        return;
    // Held ids of many runs take a few kB: a larger file is no file of ours.
    const ChosenFile::Kept kept = ChosenFile::readKept(m_path, MaxFileBytes);
    // A missing file means nothing is held, not damage.
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return;
    const bool whole = kept.read();
    QString why = kept.why;
    const QByteArray &bytes = kept.bytes;
    Parsed parsed = parse(bytes);
    // Entries already in memory, then earlier entries of the file, win over later duplicates by
    // sameSend.
    for (const Held &h : std::as_const(parsed.held)) {
        if (std::none_of(m_held.cbegin(), m_held.cend(), [&](const Held &o) { return sameSend(o, h); }))
            m_held.append(h);
    }
    // A file read in full whose every entry parsed is left as it is, not rewritten.
    if (whole && parsed.whole)
        return;
    if (why.isEmpty())
        why = QStringLiteral("içeriği okunamadı");

    // Moved aside, never overwritten: what could not be read stays for a person to look at.
    const QString aside =
        AtomicFile::moveAside(m_path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const bool moved = !aside.isEmpty();
    m_damage = QStringLiteral("Bekletilen paket numaralarının dosyası (%1) okunamadı (%2). ").arg(m_path, why)
               + (moved ? QStringLiteral("Dosya %1 adıyla kenara alındı; ").arg(aside)
                        : QStringLiteral("Dosya kenara alınamadı; "))
               + QStringLiteral("içinden okunabilen %1 paket numarası korundu.").arg(m_held.size());
    // The recovered entries are written back only after the damaged file was moved; when the move
    // fails nothing is written, the damaged bytes stay in place and m_damage says so.
    if (moved)
        save();
}

std::optional<QList<HeldPackageIds::Held>> HeldPackageIds::peek(const QString &path, QString *why)
{
    // Reads any held-ids file without touching this object: a missing file gives an empty list, a
    // failed read gives nullopt with the reason, a damaged file gives whatever parse recovers.
    const ChosenFile::Kept kept = ChosenFile::readKept(path, MaxFileBytes);
    if (kept.outcome == ChosenFile::Kept::Outcome::Missing)
        return QList<Held>();
    if (!kept.read()) {
        if (why)
            *why = kept.why;
        return std::nullopt;
    }
    return parse(kept.bytes).held;
}

void HeldPackageIds::hold(Held held)
{
    // Reading first makes the save below write the file's entries back with the new one instead of
    // replacing them.
    readFile();
    // m_file is empty until writeHeld has read the identity; an entry still unnamed then is named
    // there.
    if (held.file.isEmpty())
        held.file = m_file;
    m_held.append(std::move(held));
    save();
}

QSet<QString> HeldPackageIds::tokens() const
{
    QSet<QString> out;
    for (const Held &h : m_held) {
        if (!h.token.isEmpty())
            out.insert(h.token);
    }
    return out;
}

std::optional<bool> HeldPackageIds::ownRowFound(QSqlDatabase db, const Held &h, QString *error)
{
    // The trace table, the token table and the journal of a file restored from
    // before them are made; no statement is tried that a read-only file refuses.
    const auto present = Sql::scalar(db,
                                     QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name "
                                                    "IN (?, 'SendToken', 'PelloraJournal')"),
                                     {h.table}, error);
    // Fewer than three names found means the trace table, SendToken or PelloraJournal is missing
    // and they are created first; a failed count or creation gives nullopt.
    if (!present || (present->toInt() < 3 && !Schema::createMissingTables(db, error)))
        return std::nullopt;
    // Spliced into the SQL text rather than bound, the name is limited to the two known trace
    // tables.
    const QString table = Sql::quoteIdentifier(h.table == SendTrace::ServiceTable ? SendTrace::ServiceTable
                                                                                  : SendTrace::TextoriaTable);
    // An id held by the earlier version has no token: its row is the one of the
    // same id, kind, moment and count that has none either.
    const auto found =
        h.token.isEmpty()
            ? Sql::scalar(db,
                          QStringLiteral("SELECT count(*) FROM %1 t WHERE t.id = ? AND t.logid = ? AND t.msgtype = ? "
                                         "AND t.moment = ? AND t.count = ? AND NOT EXISTS (SELECT 1 FROM SendToken k "
                                         "WHERE k.tbl = ? AND k.trace = t.id)")
                              .arg(table),
                          {h.traceId, h.logId, h.msgtype, DateTimeText(h.moment), h.count, h.table}, error)
            : Sql::scalar(db,
                          QStringLiteral("SELECT count(*) FROM %1 t JOIN SendToken k ON k.tbl = ? AND k.trace = t.id "
                                         "WHERE t.id = ? AND k.token = ? AND t.logid = ? AND t.msgtype = ? AND "
                                         "t.moment = ?")
                              .arg(table),
                          {h.table, h.traceId, h.token, h.logId, h.msgtype, DateTimeText(h.moment)}, error);
    if (!found)
        return std::nullopt;
    // The token query matches without count, since the token joined through SendToken already ties
    // the row to its send.
    return found->toInt() > 0;
}

bool HeldPackageIds::settle(QSqlDatabase db, const Held &h, QString *error)
{
    // The held fields rebuild the send as it began; settle marks it Taken with the held msgid.
    SendTrace::Send send;
    send.id = h.traceId;
    send.logId = h.logId;
    send.msgtype = h.msgtype;
    send.count = h.count;
    send.moment = h.moment;
    send.token = h.token;
    return SendTrace(db, h.table).settle(send, SendOutcome::Taken, h.msgid, h.alsoWrite, error);
}

bool HeldPackageIds::recordLost(QSqlDatabase db, const Held &h, QString *error)
{
    // The state packs msgtype, count and table as "T; 12 alıcı; table" for msgtype T and count 12;
    // lostRowText splits it, and takeUnsaidServiceLosses matches its ending.
    return Sql::exec(db,
                     QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, ?, ?, ?)"),
                     {LostKind, h.msgid, h.moment.date().toString(Qt::ISODate),
                      QStringLiteral("%1; %2 alıcı; %3").arg(h.msgtype).arg(h.count).arg(h.table),
                      DateTimeText(h.moment)},
                     error);
}

HeldPackageIds::Outcome HeldPackageIds::writeHeld(QSqlDatabase db, QString *error)
{
    Outcome out;
    // m_read is false only when neither readFile nor hold has run, so nothing is held yet.
    if (!m_read)
        return out;
    // The file in place; entries of an earlier version are taken as its own (read
    // the old way) and named anew below.
    if (const auto file = DataFileIdentity::ensure(db); file && !file->isNull())
        m_file = file->ident;
    // Set when an entry gets the current identity, so the file is saved even if nothing else
    // changes.
    bool named = false;
    for (Held &h : m_held) {
        if (h.file.isEmpty() && !m_file.isEmpty()) {
            h.file = m_file;
            named = true;
        }
        // An entry or a file without an identity counts as the same file.
        h.otherFile = !h.file.isEmpty() && !m_file.isEmpty() && h.file != m_file;
    }
    for (qsizetype i = 0; i < m_held.size();) {
        const Held &h = m_held.at(i);
        // In another file a row is its send's only by the token (an entry of an
        // earlier version has none: its row's fields there could be another send's).
        const auto own = h.otherFile && h.token.isEmpty() ? std::optional<bool>(false) : ownRowFound(db, h, error);
        // A found row whose settle fails leaves the entry held for another try.
        if (own && *own && settle(db, h, error)) {
            out.written.append(m_held.takeAt(i));
            continue;
        }
        // With no m_subjectWriter set, the entry counts as not written there and goes straight to
        // the lost record.
        if (own && !*own) {
            const auto subject = m_subjectWriter ? m_subjectWriter(db, h, error) : std::optional<bool>(false);
            if (subject && *subject) {
                out.subjects.append(m_held.takeAt(i));
                continue;
            }
            // A writer that failed (nullopt) or a failed recordLost keeps the entry held.
            if (subject && recordLost(db, h, error)) {
                out.lost.append(m_held.takeAt(i));
                continue;
            }
        }
        ++i;
    }
    // m_unsaved makes a save that failed earlier happen again even when this pass changed nothing.
    if (!out.written.isEmpty() || !out.subjects.isEmpty() || !out.lost.isEmpty() || m_unsaved || named)
        save();
    return out;
}

QString HeldPackageIds::writtenText(const Held &held)
{
    return QStringLiteral("%1 tarihinde başlayan gönderimin (%2, %3 alıcı) sonucu alınmıştı (paket numarası %4), ancak o "
                          "sırada veri dosyasına yazılamamıştı; şimdi yazıldı. Gönderim tekrarlanmadı.")
        .arg(displayDateTime(held.moment), held.msgtype)
        .arg(held.count)
        .arg(held.msgid.isEmpty() ? QStringLiteral("yok") : held.msgid);
}

namespace {
// What is in place of the data file the id was held for.
QString fileInPlace(const HeldPackageIds::Held &held)
{
    // Without otherFile the file in place is taken to be an older copy restored from backup.
    return held.otherFile ? QStringLiteral("Yerinde, gönderimin yapıldığı veri dosyası değil, başka bir veri dosyası var "
                                           "(başka bir bilgisayarınki ya da bu dosyanın başka yerde kullanılmış bir "
                                           "kopyası)")
                          : QStringLiteral("Veri dosyası o gönderimden önce alınmış bir yedekten geri yüklenmiş");
}
} // namespace

QString HeldPackageIds::subjectText(const Held &held)
{
    return QStringLiteral("%1 tarihinde başlayan gönderimin (%2, %3 alıcı) sonucu alınmıştı (paket numarası %4), ancak o "
                          "sırada veri dosyasına yazılamamıştı. %5; gönderilen mesajlar bu dosyada gönderildi olarak "
                          "işaretlendi ve paket numarasıyla kaydedildi. Gönderim tekrarlanmayacak.")
        .arg(displayDateTime(held.moment), held.msgtype)
        .arg(held.count)
        .arg(held.msgid, fileInPlace(held));
}

namespace {
QString journalOwner(const QString &table)
{
    return table == SendTrace::ServiceTable ? QStringLiteral("Pellora'nın") : QStringLiteral("Textoria'nın");
}
} // namespace

QString HeldPackageIds::lostText(const Held &held)
{
    // Placeholders bind by number, not by place: after %1 to %4, the three-argument arg fills %5
    // with the journal's owner and %6 with the state sentence, though %6 comes first.
    return QStringLiteral("%1 tarihinde başlayan gönderimin (%2, %3 alıcı) sonucu alınmıştı (paket numarası %4), ancak o "
                          "sırada veri dosyasına yazılamamıştı. Bu gönderimin kaydı veri dosyasında %6; paket "
                          "numarası hiçbir kayda yazılmadı, %5 günlüğünde (PelloraJournal) saklandı. Gönderimi SMS "
                          "Raporları sayfasında bu numarayla arayabilirsiniz.")
        .arg(displayDateTime(held.moment), held.msgtype)
        .arg(held.count)
        .arg(held.msgid, journalOwner(held.table),
             held.otherFile ? QStringLiteral("yok: yerinde, gönderimin yapıldığı veri dosyası değil, başka bir veri "
                                             "dosyası var (başka bir bilgisayarınki ya da bu dosyanın başka yerde "
                                             "kullanılmış bir kopyası)")
                            : QStringLiteral("artık yok (dosya o gönderimden önce alınmış bir yedekten geri yüklenmiş "
                                             "olabilir)"));
}

QString HeldPackageIds::lostRowText(const QString &msgid, const QString &state, const QDateTime &moment)
{
    // The row's state: "kind; n alıcı; table" (recordLost).
    const QStringList parts = state.split(QStringLiteral("; "));
    // Missing parts read as empty strings: a state "T" alone shows no ", n alıcı" part, and its
    // empty table is named as Textoria's journal.
    const QString kind = parts.value(0);
    const QString table = parts.value(2);
    return QStringLiteral("%1 tarihinde yapılan bir gönderimin (%2%3) paket numarası (%4) veri dosyasındaki hiçbir "
                          "kayda yazılamadı: veri dosyası o gönderimden önce alınmış bir yedekten geri yüklenmiş ve "
                          "gönderimin kaydı artık yok. Numara %5 günlüğünde saklandı; gönderimi SMS Raporları "
                          "sayfasında bu numarayla arayabilirsiniz.")
        .arg(displayDateTime(moment), kind, parts.size() > 1 ? QStringLiteral(", ") + parts.value(1) : QString(),
             msgid, journalOwner(table));
}

bool HeldPackageIds::keepInFile(QString *error)
{
    // With nothing held no file is touched.
    return m_held.isEmpty() || save(error);
}

bool HeldPackageIds::save(QString *error)
{
    QByteArray bytes;
    for (const Held &h : std::as_const(m_held))
        bytes += QJsonDocument(toJson(h)).toJson(QJsonDocument::Compact) + '\n';
    // An empty list removes the file rather than leaving an empty one.
    const bool saved = m_held.isEmpty() ? AtomicFile::remove(m_path, error) : AtomicFile::write(m_path, bytes, error, AtomicFile::Access::OwnerOnly);
    // Remembered so the next writeHeld saves again.
    m_unsaved = !saved;
    return saved;
}

std::optional<QList<HeldPackageIds::LostRow>> HeldPackageIds::takeUnsaidServiceLosses(QSqlDatabase db, QString *error)
{
    const auto present = Sql::scalar(
        db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'PelloraJournal'"), {},
        error);
    if (!present)
        return std::nullopt;
    // A file without the journal has nothing to report: an empty list, not a failure.
    if (present->toInt() == 0)
        return QList<LostRow>();
    // Only lost rows of the service table with no LostSaidKind row of the same ref are taken,
    // oldest first.
    const auto rows = Sql::rows(db,
                                QStringLiteral("SELECT j.ref, j.state, j.moment FROM PelloraJournal j WHERE j.kind = ? "
                                               "AND j.state LIKE ? AND NOT EXISTS (SELECT 1 FROM PelloraJournal s "
                                               "WHERE s.kind = ? AND s.ref = j.ref) ORDER BY j.id"),
                                {LostKind, QStringLiteral("%; ") + SendTrace::ServiceTable, LostSaidKind}, error);
    if (!rows)
        return std::nullopt;
    QList<LostRow> out;
    for (const Sql::Row &r : *rows) {
        const QString msgid = NullToEmpty(r.at(0));
        // Each returned row gets a LostSaidKind marker, so a loss is reported once; a failed
        // insert returns nullopt and drops the rows gathered so far.
        if (!Sql::exec(db,
                       QStringLiteral("INSERT INTO PelloraJournal (kind, ref, day, state, moment) VALUES (?, ?, '', '', ?)"),
                       {LostSaidKind, msgid, NullToEmpty(r.at(2))}, error))
            return std::nullopt;
        out.append({msgid, NullToEmpty(r.at(1)), parseDateTimeText(NullToEmpty(r.at(2)))});
    }
    return out;
}
