#include "core/db/heldpackageids.h"
#include "core/db/pellorastatus.h"
#include "core/db/sendtrace.h"
#include "core/platform/filereason.h"
#include "core/platform/secretstore.h"
#include "service/inboundspool.h"
#include "service/sendjournal.h"

#include "support/linkshapes.h"
#include "support/seededrun.h"
#include "support/testdatabase.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Every file the programs keep beside data.mdb, written, emptied and moved
// aside by its own class, whatever the user made of its name: a file, a link
// to one elsewhere, a link to a link, a link to nothing, links in a loop. What
// changes is what the link leads to; nothing emptied stays there (a password
// removed is gone from the disk, not only from the link); what could not be
// read goes aside beside it; the links stay links; a loop is refused with the
// reason and nothing changes.
class TestKeptLinks : public QObject
{
    Q_OBJECT
private slots:
    void everyKindEveryShape();
};

namespace {

using Step = std::function<QString(const QString &folder, const QSqlDatabase &db, const QByteArray &marker)>;

// A file kind: its name in the data folder, how its class keeps `marker` in
// it, empties it (the marker gone from what it keeps), and reads it damaged
// (nothing for a kind never moved aside). Each step returns what the class
// said of a failure, empty when it said none.
struct Kind
{
    const char *name;
    QString file;
    Step keep;
    Step empty;
    Step readDamaged;
};

const QDateTime when(QDate(2026, 3, 2), QTime(9, 0));

HeldPackageIds::Held heldOf(const QByteArray &marker)
{
    HeldPackageIds::Held h;
    h.table = SendTrace::ServiceTable;
    h.traceId = 424242; // a send the data file does not hold: written out as lost
    h.token = QStringLiteral("belirteç-") + QString::fromLatin1(marker);
    h.msgid = QString::fromLatin1(marker);
    h.msgtype = QStringLiteral("Ajanda");
    h.count = 1;
    h.moment = when;
    return h;
}

SendJournal::Entry sendOf(const QByteArray &marker)
{
    return {QStringLiteral("t-") + QString::fromLatin1(marker), {}, {}, QStringLiteral("Gönderim"),
            QStringLiteral("Ajanda"), QStringLiteral("Hatırlatma ") + QString::fromLatin1(marker), when,
            {{SendJournal::Agenda, QStringLiteral("1"), {}, QStringLiteral("5321111111"),
              QStringLiteral("2026-03-02 09:00:00"), {}}},
            {}};
}

QList<Kind> kinds()
{
    const QString spoolName = QStringLiteral("pellora-inbound.spool");
    const auto heldKind = [](const char *name, const QString &table) {
        const QString file = HeldPackageIds::fileIn(QStringLiteral("."), table).mid(2);
        return Kind{name, file,
                    [file](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
                        HeldPackageIds ids(QDir(folder).filePath(file));
                        ids.hold(heldOf(marker));
                        return QString();
                    },
                    [file](const QString &folder, const QSqlDatabase &db, const QByteArray &) {
                        HeldPackageIds ids(QDir(folder).filePath(file));
                        ids.readFile();
                        QString error;
                        ids.writeHeld(db, &error);
                        return ids.isEmpty() ? QString() : QStringLiteral("still held: ") + error;
                    },
                    [file](const QString &folder, const QSqlDatabase &, const QByteArray &) {
                        HeldPackageIds ids(QDir(folder).filePath(file));
                        ids.readFile();
                        return ids.takeDamage().contains(QStringLiteral("kenara alındı")) ? QString()
                                                                                            : QStringLiteral("not said");
                    }};
    };
    return {
        {"secrets", QStringLiteral("secrets.json"),
         [](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
             SecretStore store(folder, SecretStore::Backend::File);
             return store.write(SecretStore::gatewayKey(), QString::fromLatin1(marker)) ? QString() : store.lastError();
         },
         [](const QString &folder, const QSqlDatabase &, const QByteArray &) {
             // The last saved password removed.
             SecretStore store(folder, SecretStore::Backend::File);
             return store.remove(SecretStore::gatewayKey()) ? QString() : store.lastError();
         },
         nullptr},
        heldKind("Textoria's held ids", SendTrace::TextoriaTable),
        heldKind("Pellora's held ids", SendTrace::ServiceTable),
        {"send journal", QStringLiteral("pellora-sent-journal.db"),
         [](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
             SendJournal journal(SendJournal::fileIn(folder));
             QString error;
             return journal.begin(sendOf(marker), &error) ? QString() : error;
         },
         [](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
             // Its only send refused.
             SendJournal journal(SendJournal::fileIn(folder));
             QString error;
             return journal.settle(sendOf(marker).token, SendOutcome::Refused, {}, &error) ? QString() : error;
         },
         [](const QString &folder, const QSqlDatabase &, const QByteArray &) {
             SendJournal journal(SendJournal::fileIn(folder));
             journal.readFile();
             return journal.takeDamage().isEmpty() ? QStringLiteral("not said") : QString();
         }},
        {"inbound spool", spoolName,
         [spoolName](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
             InboundSpool spool(QDir(folder).filePath(spoolName));
             QString error;
             return spool.write({{QStringLiteral("hesap"), QStringLiteral("7"), QStringLiteral("5321234567"),
                                  QStringLiteral("Merhaba ") + QString::fromLatin1(marker), when, {}, true}},
                                {}, &error)
                        ? QString()
                        : error;
         },
         [spoolName](const QString &folder, const QSqlDatabase &, const QByteArray &) {
             // Every waiting message stored.
             InboundSpool spool(QDir(folder).filePath(spoolName));
             QString error;
             return spool.write({}, {}, &error) ? QString() : error;
         },
         [spoolName](const QString &folder, const QSqlDatabase &, const QByteArray &) {
             InboundSpool spool(QDir(folder).filePath(spoolName));
             QList<InboundSpool::Entry> entries;
             bool later = false;
             if (spool.read(&entries, nullptr, &later) || later)
                 return QStringLiteral("read as a spool");
             QString error;
             return spool.moveAside(when, &error).isEmpty() ? error : QString();
         }},
        {"Pellora's hold", QStringLiteral("pellora-hold.json"),
         [](const QString &folder, const QSqlDatabase &, const QByteArray &marker) {
             QString error;
             return PelloraHold::hold(folder, {QString::fromLatin1(marker), QStringLiteral("adım"), {}}, &error)
                        ? QString()
                        : error;
         },
         [](const QString &folder, const QSqlDatabase &, const QByteArray &) {
             QString error;
             return PelloraHold::release(folder, &error) ? QString() : error;
         },
         nullptr},
    };
}

// The files outside data.mdb (where an emptied file's content may rightly go:
// a held id written out) that hold `bytes`.
QStringList keptHolding(const QStringList &roots, const QByteArray &bytes)
{
    QStringList out = LinkShapes::holding(roots, bytes);
    out.removeIf([](const QString &path) { return QFileInfo(path).fileName().startsWith(QLatin1String("data.mdb")); });
    return out;
}

} // namespace

void TestKeptLinks::everyKindEveryShape()
{
    using namespace LinkShapes;
    SeededRun run("KEPTLINKS_SEED", "KEPTLINKS_CASES", 150);
    enum Way { Write, Remove, Aside };
    static const char *wayNames[] = {"write", "remove", "move aside"};
    const QList<Kind> all = kinds();
    for (int c = 0; c < run.cases; ++c) {
        const Kind &kind = all.at(run.random.bounded(int(all.size())));
        const auto shape = Shape(run.random.bounded(ShapeCount));
        // A link to nothing holds nothing to move aside.
        const auto way = Way(run.random.bounded(kind.readDamaged && shape != Dangling ? 3 : 2));
        const int where = run.random.bounded(3);
        TestDatabase data;
        QVERIFY(data.isValid());
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const Place place = make(data.folder(), elsewhere.path(), kind.file, shape, where, run.random);
        const QString label =
            QStringLiteral("case %1: %2, %3, %4").arg(c).arg(QLatin1String(kind.name), QLatin1String(wayNames[way]), place.label);
        QVERIFY2(place.made, qPrintable(label));
        const QStringList roots{data.folder(), elsewhere.path()};
        const QByteArray marker = QByteArray::number(100000 + run.random.bounded(900000));
        const QByteArray damaged = "{\"bozuk\": " + marker + " ,,, }\n";
        const QStringList links = LinkShapes::links(listing(roots));
        const auto said = [&](const QString &what, const QString &error) {
            return qPrintable(label + QStringLiteral(", ") + what + QStringLiteral(": ") + error);
        };

        if (shape == Loop) {
            // Nothing is kept through it, and a class that says why says the loop.
            const QStringList before = listing(roots);
            const QString kept = kind.keep(data.folder(), data.db(), marker);
            QVERIFY2(kept.isEmpty() ? kind.file.contains(QLatin1String("held")) : kept.contains(FileReason::of(ELOOP)),
                     said(QStringLiteral("keep"), kept));
            const QString emptied = kind.empty(data.folder(), data.db(), marker);
            QVERIFY2(emptied.isEmpty() || emptied.contains(FileReason::of(ELOOP)), said(QStringLiteral("empty"), emptied));
            QVERIFY2(listing(roots) == before, qPrintable(label));
            QVERIFY2(keptHolding(roots, marker).isEmpty(), qPrintable(label));
            continue;
        }

        if (way == Aside) {
            QFile f(place.holder);
            QVERIFY2(f.open(QIODevice::WriteOnly) && f.write(damaged) == damaged.size(), qPrintable(label));
            f.close();
            const QString error = kind.readDamaged(data.folder(), data.db(), marker);
            QVERIFY2(error.isEmpty(), said(QStringLiteral("read damaged"), error));
            // Kept, beside what the link leads to, under a dated name; nothing at its name.
            const QStringList withMarker = keptHolding(roots, marker);
            QVERIFY2(withMarker.size() == 1 && QFileInfo(withMarker.first()).absolutePath()
                                                   == QFileInfo(place.holder).absolutePath()
                         && QFileInfo(withMarker.first()).fileName().startsWith(QFileInfo(place.holder).fileName()
                                                                                 + QStringLiteral(".okunamayan-")),
                     qPrintable(label + QStringLiteral(": ") + withMarker.join(u',')));
            QVERIFY2(!QFileInfo::exists(place.holder), qPrintable(label));
        }

        // Kept: where the link leads, and nowhere else.
        const QByteArray kept = way == Aside ? marker + "1" : marker;
        const QString keepError = kind.keep(data.folder(), data.db(), kept);
        QVERIFY2(keepError.isEmpty(), said(QStringLiteral("keep"), keepError));
        QVERIFY2(keptHolding(roots, kept) == QStringList{place.holder},
                 qPrintable(label + QStringLiteral(": ") + keptHolding(roots, kept).join(u',')));
        if (way == Remove) {
            const QString error = kind.empty(data.folder(), data.db(), kept);
            QVERIFY2(error.isEmpty(), said(QStringLiteral("empty"), error));
            // Gone from the disk, not only from the link.
            QVERIFY2(keptHolding(roots, kept).isEmpty(), qPrintable(label + QStringLiteral(": ") + keptHolding(roots, kept).join(u',')));
            QVERIFY2(!QFileInfo::exists(place.holder), qPrintable(label));
        }
        const QStringList after = listing(roots);
        for (const QString &link : links)
            QVERIFY2(after.contains(link), qPrintable(label + QStringLiteral(": ") + link + QStringLiteral(" gone")));
        QVERIFY2(temporaries(after).isEmpty(), qPrintable(label + QStringLiteral(": ") + temporaries(after).join(u',')));
    }
}

QTEST_GUILESS_MAIN(TestKeptLinks)
#include "tst_keptlinks.moc"
