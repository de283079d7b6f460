// A group send as the user waits for it, on a data folder made by demo-seed and
// walk-folder.py (N contacts, the group "Herkes" of them all):
//   counts   the page's member counts, as the groups page reads them when it
//            opens (off the GUI thread), beside the bare COUNT
//   fill     İleri to the filled result screen: the group's members read a chunk
//            at a time with the contact row each text is personalised from, the
//            texts filled in, the screen's list and its grid model
//   package  Evet to the request: the package built and encoded as it is posted
//            (what the result screen's builder thread does)
//   peer     bench/groupsend/group_send.py does the same on the same folder
//            (run by compare.sh beside this program)
// Prints wall time, rows per second, the document's size and peak memory.
//
//   QT_QPA_PLATFORM=offscreen bench_groupsend --folder DIR [--group NAME]
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "peakmemory.h"
#include "sms/messagelist.h"
#include "sms/membercounts.h"
#include "sms/messagelistmodel.h"
#include "sms/recipientlists.h"
#include "sms/recipientpage.h"
#include "sms/smspackage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace {
const QString Typed = QStringLiteral("Sayin [##Ad##] [##Soyad##], dogum gununuz [##DGun##] kutlu olsun. "
                                     "Size ozel indirim kodunuz hazir.");

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char *name, const QString &otherwise) {
        const qsizetype i = args.indexOf(QString::fromLatin1(name));
        return i > 0 && i + 1 < args.size() ? args.at(i + 1) : otherwise;
    };
    const QString folder = option("--folder", QString());
    const QString groupName = option("--group", QStringLiteral("Herkes"));
    if (folder.isEmpty()) {
        std::fprintf(stderr, "bench_groupsend --folder DIR [--group NAME]\n");
        return 2;
    }
    Db::setDatabasePath(QDir(folder).filePath(QStringLiteral("data.mdb")), Db::Creation::Never);
    QString error;
    if (!Db::OpenDatabase(&error)) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    const auto group = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT id FROM Grup WHERE Grup = ?"), {groupName});
    if (!group) {
        std::fprintf(stderr, "no group %s\n", qPrintable(groupName));
        return 1;
    }
    const double before = PeakMemory::peakMiB();

    // The page opens: its counts come from a thread while the groups show.
    QElapsedTimer t;
    t.start();
    const QList<qint64> groups{group->toLongLong()};
    MemberCounts counts;
    counts.start(Db::DbConnection(), Db::databasePath(), groups);
    counts.waitFor(groups);
    const double counting = seconds(t);
    t.restart();
    const auto bare = Sql::scalar(Db::DbConnection(), QStringLiteral("SELECT COUNT(*) FROM KisiGrup WHERE grupid = ?"),
                                  {groups.first()});
    const double bareCount = seconds(t);
    std::printf("member count at the page's open %.2f s (%d members; bare COUNT of memberships %.2f s, %lld)\n",
                counting, counts.counts().value(groups.first()), bareCount, bare ? bare->toLongLong() : -1LL);

    // İleri: what frmGrupSMS::send does per member, the count the page shows
    // sizing the list, and the screen's model.
    t.restart();
    MessageList list;
    MessageListModel model(list);
    list.reserve(counts.counts().value(groups.first()));
    {
        PersonalisedFill fill(Typed);
        const Recipients::ContactColumns columns = fill.contactColumns();
        Recipients::RepeatFilter repeats(Recipients::tenDigitKey);
        repeats.reserve(counts.counts().value(groups.first()));
        Recipients::forEachMember(Db::DbConnection(), group->toLongLong(), fill.needsContact() ? &columns : nullptr,
                                  [&](const QVariant &number, const QVariantList *contact) {
                                      if (repeats.take(number))
                                          list.addToSMS(number.toString(), fill.textFor(contact));
                                      return true;
                                  });
    }
    model.reload();
    const double fill = seconds(t);
    const double afterFill = PeakMemory::peakMiB();

    // Evet: the package, and its bytes as they go out.
    PeakMemory::resetPeak();
    const double base = PeakMemory::peakMiB();
    t.restart();
    SmsPackage::Request request;
    request.userName = QStringLiteral("demo-DEMO01");
    request.password = QStringLiteral("demo123");
    request.originator = QStringLiteral("DEMO");
    request.kind = list.MessageKind();
    QByteArray body;
    const auto package = SmsPackage::buildForPosting(list, request, {}, &body);
    const double build = seconds(t);
    const double peak = PeakMemory::peakMiB();

    std::printf("members %lld: fill %.2f s (%.0f rows/s), Evet to request body %.2f s, together %.2f s\n",
                qlonglong(list.size()), fill, list.size() / std::max(fill, 1e-9), build, fill + build);
    std::printf("  document %lld bytes (%.1f MiB); peak memory: %.0f MiB before, %.0f MiB after the fill, "
                "%.0f MiB over the build (%.0f MiB more than the list, %.2fx the body)\n",
                qlonglong(body.size()), body.size() / 1048576.0, before, afterFill, peak, peak - base,
                (peak - base) / std::max(body.size() / 1048576.0, 1e-9));
    return package ? 0 : 1;
}
