#include "core/db/schema.h"

#include "core/db/datafileidentity.h"
#include "core/db/sqlutil.h"

#include <algorithm>

#include <QSqlQuery>
#include <QStringList>

namespace Schema {

namespace {
const QString idCol = QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
const QString text = QStringLiteral("TEXT NOT NULL DEFAULT ''");
const QString number = QStringLiteral("INTEGER NOT NULL DEFAULT 0");
// Date-and-time columns hold ISO text "yyyy-MM-dd HH:mm:ss", which sorts and compares right.
const QString moment = QStringLiteral("TEXT");
const QString bytes = QStringLiteral("BLOB NOT NULL DEFAULT x''");

QList<Column> cols(std::initializer_list<std::pair<const char *, const QString *>> list)
{
    QList<Column> out;
    for (const auto &[name, type] : list)
        out.append({QString::fromLatin1(name), *type});
    return out;
}
} // namespace

const QList<Table> &tables()
{
    static const QList<Table> all = [] {
        QList<Column> telDef = cols({{"id", &idCol}, {"GsmNo", &text}, {"Ad", &text}, {"Soyad", &text},
                                     {"Adres", &text}, {"Sehir", &text}, {"Telefon", &text},
                                     {"Fax", &text}, {"EMail", &text}, {"DGun", &text}, {"EvYil", &text}});
        for (int i = 1; i <= 10; ++i)
            telDef.append({QStringLiteral("cf%1").arg(i, 2, 10, QLatin1Char('0')), text});
        telDef.append({QStringLiteral("resim"), text});
        telDef.append({QStringLiteral("RejectedNumber"), text});

        return QList<Table>{
            {QStringLiteral("clientconfig"),
             cols({{"name", &text}, {"version", &text}, {"username", &text}, {"password", &text},
                   {"company", &text}, {"saveset", &text}, {"mainimagetype", &text},
                   {"about", &text}, {"aboutimagetype", &text}})},
            {QStringLiteral("TelDef"), telDef},
            {QStringLiteral("Grup"), cols({{"id", &idCol}, {"Grup", &text}})},
            {QStringLiteral("KisiGrup"), cols({{"id", &idCol}, {"kisiid", &number}, {"grupid", &number}})},
            {QStringLiteral("CustomFields"), cols({{"name", &text}, {"caption", &text}, {"type", &text}})},
            {QStringLiteral("GidenMesaj"),
             cols({{"id", &idCol}, {"msgid", &text}, {"msgtype", &text}, {"msgbody", &text}, {"msgdate", &moment},
                   // The send's own mark (SendTrace), made before its request left;
                   // empty for a row of an earlier version. Added after the others.
                   {"sendid", &text}})},
            {QStringLiteral("dbConnections"),
             cols({{"id", &idCol}, {"Ack", &text}, {"CnnStr", &text}, {"TName", &text}})},
            {QStringLiteral("int_Settings"),
             cols({{"ServiceStatus", &text}, {"UserName", &text}, {"Password", &text},
                   {"dgType", &text}, {"Type1Msg", &text}})},
            {QStringLiteral("int_parametre"),
             cols({{"Parametre", &text}, {"pt", &text}, {"s_field", &text}, {"returnmsg", &text},
                   {"kb", &text}, {"kb_returnmsg", &text}})},
            {QStringLiteral("OtoMsg"),
             cols({{"dgun", &text}, {"dgunmsg", &text}, {"evyil", &text}, {"evyilmsg", &text}, {"cust", &text}})},
            {QStringLiteral("OtoMsgCustF"), cols({{"id", &idCol}, {"CustFName", &text}, {"Msg", &text}})},
            {QStringLiteral("Ajanda"),
             cols({{"id", &idCol}, {"msgdate", &moment}, {"gsmno", &text}, {"msg", &text}, {"status", &text}})},
            {QStringLiteral("int_msgbox"),
             cols({{"id", &idCol}, {"msgdate", &moment}, {"gsmno", &text}, {"msg", &text}})},
            {QStringLiteral("int_return"), cols({{"id", &idCol}, {"g_id", &number}, {"returnmsg", &text}})},
            {QStringLiteral("OtoMesaj"), cols({{"tarih", &moment}})},
            {QStringLiteral("pellorastatus"), cols({{"status", &text}})},
            // Pellora's own records (what it has stored, sent or is sending), so that
            // nothing is done twice across ticks and restarts.
            {QStringLiteral("PelloraJournal"),
             cols({{"id", &idCol}, {"kind", &text}, {"ref", &text}, {"day", &text}, {"state", &text},
                   {"moment", &moment}})},
            // The inbound messages Pellora knows of each account (stored, or read before
            // it first polled the account): a hash of the message and how many of it.
            {QStringLiteral("InboundKnown"), cols({{"account", &text}, {"ident", &bytes}, {"n", &number}})},
            // Textoria's sends, written before the request leaves and settled on its
            // reply: a row still here at the next start is a send of unknown outcome.
            {QStringLiteral("SendTrace"),
             cols({{"id", &idCol}, {"logid", &number}, {"msgtype", &text}, {"msgbody", &text}, {"count", &number},
                   {"moment", &moment}})},
            // Pellora's sends, kept the same way: the kind of send and its recipients.
            {QStringLiteral("PelloraSend"),
             cols({{"id", &idCol}, {"logid", &number}, {"msgtype", &text}, {"msgbody", &text}, {"count", &number},
                   {"moment", &moment}})},
            // A mark no other send can have, written with each send's trace row (of
            // either table): a package id held for later is written only into the
            // row of the send that bears its mark, never into one that took the same
            // row id after a restore.
            {QStringLiteral("SendToken"), cols({{"id", &idCol}, {"tbl", &text}, {"trace", &number}, {"token", &text}})},
            // Imports under way: a run's row stays until its summary was reached, so a
            // run cut short is told at the next start.
            {QStringLiteral("ImportRun"), cols({{"id", &idCol}, {"source", &text}, {"rows", &number}})},
            // What the file is (DataFileIdentity): its identity, made once with it, and
            // a counter that only rises, with the random step of its last rise.
            {QStringLiteral("DataFile"),
             cols({{"ident", &text}, {"counter", &number}, {"step", &text}, {"made", &text}})},
        };
    }();
    return all;
}

const QStringList &originalTables()
{
    static const QStringList names{
        QStringLiteral("clientconfig"), QStringLiteral("TelDef"),       QStringLiteral("Grup"),
        QStringLiteral("KisiGrup"),     QStringLiteral("CustomFields"), QStringLiteral("GidenMesaj"),
        QStringLiteral("dbConnections"), QStringLiteral("int_Settings"), QStringLiteral("int_parametre"),
        QStringLiteral("OtoMsg"),       QStringLiteral("OtoMsgCustF"),  QStringLiteral("Ajanda"),
        QStringLiteral("int_msgbox"),   QStringLiteral("int_return"),   QStringLiteral("OtoMesaj"),
        QStringLiteral("pellorastatus")};
    return names;
}

const QList<LaterColumn> &laterColumns()
{
    static const QList<LaterColumn> all{{QStringLiteral("GidenMesaj"), QStringLiteral("sendid")}};
    return all;
}

namespace {
// The columns of `t` a file of an earlier version may lack, in the order they came.
QStringList laterColumnsOf(const Table &t)
{
    QStringList out;
    for (const LaterColumn &c : laterColumns()) {
        if (c.table == t.name)
            out << c.column;
    }
    return out;
}

QString columnDefinition(const Column &c)
{
    return Sql::quoteIdentifier(c.name) + QLatin1Char(' ') + c.type;
}

// The table as made, without its last `without` columns (those added later).
QString createStatement(const Table &t, bool ifNotExists, qsizetype without = 0)
{
    QStringList defs;
    for (qsizetype i = 0; i < t.columns.size() - without; ++i)
        defs << columnDefinition(t.columns.at(i));
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), Sql::quoteIdentifier(t.name),
             defs.join(QStringLiteral(", ")));
}
} // namespace

bool createMissingTables(QSqlDatabase &db, QString *error)
{
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    for (const Table &t : tables()) {
        if (!Sql::exec(db, createStatement(t, true), {}, error))
            return false;
    }
    return tx.commit(error);
}

bool isEmpty(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table'")) && q.next()
           && q.value(0).toInt() == 0;
}

namespace {
bool hasIndex(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='index' AND name=?"));
    q.addBindValue(name);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

// Indexes that older files lack. A contact belongs to a group once: the pair
// is unique, so an insert-or-ignore can never write a second membership.
// (No index uses the TR collation: a connection without it, such as an
// integrity check or another tool, could not read the file whole.)
const QStringList laterIndexes = {
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS KisiGrup_pair ON KisiGrup (kisiid, grupid)"),
};
// Lookups by a send's own mark and by the message an answer answers: a restored
// file's sends are found one by one among all it holds (an index each, or every
// lookup reads the whole table).
const QStringList lookupIndexes = {
    QStringLiteral("CREATE INDEX IF NOT EXISTS GidenMesaj_sendid ON GidenMesaj (sendid)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS int_return_g_id ON int_return (g_id)"),
};
} // namespace

namespace {
// Columns later versions added at the end of a table, added to a file that lacks
// them; the columns before them keep their places.
bool addLaterColumns(QSqlDatabase &db, QString *error)
{
    for (const Table &t : tables()) {
        for (const QString &name : laterColumnsOf(t)) {
            const auto present = Sql::scalar(
                db, QStringLiteral("SELECT count(*) FROM pragma_table_info(?) WHERE name = ?"), {t.name, name}, error);
            const auto exists = Sql::scalar(
                db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"), {t.name}, error);
            if (!present || !exists)
                return false;
            if (present->toInt() > 0 || exists->toInt() == 0)
                continue;
            const auto column = std::find_if(t.columns.cbegin(), t.columns.cend(),
                                              [&](const Column &c) { return c.name == name; });
            if (!Sql::exec(db,
                           QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                               .arg(Sql::quoteIdentifier(t.name), columnDefinition(*column)),
                           {}, error))
                return false;
        }
    }
    return true;
}
} // namespace

QStringList acceptedStatements(const Table &t)
{
    QStringList out{createStatement(t, false)};
    for (qsizetype without = 1; without <= laterColumnsOf(t).size(); ++without)
        out << createStatement(t, false, without);
    return out;
}

namespace {
bool addLookupIndexes(QSqlDatabase &db, QString *error)
{
    for (const QString &s : lookupIndexes) {
        if (!Sql::exec(db, s, {}, error))
            return false;
    }
    return true;
}
} // namespace

bool upgrade(QSqlDatabase &db, QString *error)
{
    if (!addLaterColumns(db, error))
        return false;
    if (!hasIndex(db, QStringLiteral("GidenMesaj_sendid")) || !hasIndex(db, QStringLiteral("int_return_g_id"))) {
        if (!addLookupIndexes(db, error))
            return false;
    }
    if (hasIndex(db, QStringLiteral("KisiGrup_pair")))
        return true;
    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    // Older files may hold a membership twice; the first row of a pair stays.
    if (!Sql::exec(db, QStringLiteral("DELETE FROM KisiGrup WHERE id NOT IN "
                                      "(SELECT min(id) FROM KisiGrup GROUP BY kisiid, grupid)"),
                   {}, error))
        return false;
    for (const QString &s : laterIndexes) {
        if (!Sql::exec(db, s, {}, error))
            return false;
    }
    return tx.commit(error);
}

namespace {
const QStringList firstIndexes = {
    QStringLiteral("CREATE INDEX TelDef_GsmNo ON TelDef (GsmNo)"),
    QStringLiteral("CREATE INDEX KisiGrup_kisiid ON KisiGrup (kisiid)"),
    QStringLiteral("CREATE INDEX KisiGrup_grupid ON KisiGrup (grupid)"),
    QStringLiteral("CREATE INDEX GidenMesaj_msgdate ON GidenMesaj (msgdate)"),
    QStringLiteral("CREATE INDEX int_msgbox_msgdate ON int_msgbox (msgdate)"),
    QStringLiteral("CREATE INDEX PelloraJournal_ref ON PelloraJournal (kind, ref, day)"),
    QStringLiteral("CREATE UNIQUE INDEX InboundKnown_ident ON InboundKnown (account, ident)"),
};
} // namespace

QStringList tableStatements()
{
    QStringList out;
    for (const Table &t : tables())
        out << createStatement(t, false);
    return out;
}

QStringList indexStatements()
{
    return firstIndexes + laterIndexes + lookupIndexes;
}

bool create(QSqlDatabase &db, QString *error)
{
    QStringList statements = tableStatements() + firstIndexes;

    Sql::Transaction tx(db);
    if (!tx.begin(error))
        return false;
    if (!isEmpty(db)) // the other program made the file while we waited for the lock
        return tx.commit(error);
    for (const QString &s : statements) {
        if (!Sql::exec(db, s, {}, error))
            return false;
    }
    for (int i = 1; i <= 10; ++i) {
        if (!Sql::exec(db, QStringLiteral("INSERT INTO CustomFields (name, caption, type) VALUES (?, ?, ?)"),
                       {QStringLiteral("cf%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("Özel Tanım%1").arg(i), QStringLiteral("Text")},
                       error))
            return false;
    }
    if (!DataFileIdentity::make(db, DataFileIdentity::MadeWithFile, error)
        || !Sql::exec(db, QStringLiteral("INSERT INTO pellorastatus (status) VALUES ('0')"), {}, error)
        || !Sql::exec(db, QStringLiteral("INSERT INTO int_parametre VALUES ('noprm','0','','','0','')"), {}, error))
        return false;
    for (const QString &s : laterIndexes) {
        if (!Sql::exec(db, s, {}, error))
            return false;
    }
    return addLookupIndexes(db, error) && tx.commit(error);
}

} // namespace Schema
