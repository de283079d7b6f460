// The import wizard's runs (a workbook or text file, and the older version's
// data file) ended every way the user can end them, at a random moment: "Vazgeç" on the wait box, Escape in the wizard, a click elsewhere in
// the wizard (which the wait refuses with a sign), nothing at all, and the
// program's end. After each, what was stored before is there as it was, the
// rows that went in are a whole beginning of the file (every value, every
// membership), and the box says exactly how many; a run not stopped is whole.
//
// Seeded: TEXTORIA_IMPORTENDS_SEED replays a run (the seed is printed when a
// case fails), TEXTORIA_IMPORTENDS_CASES sets how many cases it draws. The
// program's end can only be drawn for the last case: nothing runs after it.

#include "core/appstate.h"
#include "support/signwaits.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/offthread.h"
#include "core/platform/prompt.h"
#include "import/contactimport.h"
#include "import/frmverial.h"
#include "import/importruns.h"
#include "importfixtures.h"
#include "mdbwriter.h"
#include "support/waitends.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using WaitEnds::End;

namespace {
QString fileNumber(int i)
{
    return QStringLiteral("53") + QString::number(i).rightJustified(8, u'0');
}

// A heading line and `rows` contacts, row i with its own number and values.
bool writeContacts(const QString &path, int rows)
{
    QByteArray bytes = "GsmNo;Ad;Soyad;Adres;Sehir\n";
    for (int i = 0; i < rows; ++i)
        bytes += fileNumber(i).toLatin1() + ";Ad" + QByteArray::number(i) + ";Soyad" + QByteArray::number(i)
                 + ";Adres" + QByteArray::number(i) + ";Şehir\n";
    return writeBytes(path, bytes);
}

// The older version's data file with the same contacts, no groups.
bool writeOldContacts(const QString &path, int rows)
{
    QList<QVariantList> contacts;
    contacts.reserve(rows);
    for (int i = 0; i < rows; ++i)
        contacts << QVariantList{i + 1, fileNumber(i), QStringLiteral("Ad%1").arg(i), QStringLiteral("Soyad%1").arg(i),
                                 QStringLiteral("Adres%1").arg(i), QStringLiteral("Şehir"), QString(), QString(),
                                 QString(), QString(), QString()};
    QString error;
    if (!MdbWriter::write(path, MdbWriter::oldVersionTables(contacts, {}, {}), {}, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}
} // namespace

class TestImportEnds : public QObject
{
    Q_OBJECT
private slots:
    void endsOfTheImport_data();
    void endsOfTheImport();
};

void TestImportEnds::endsOfTheImport_data()
{
    QTest::addColumn<bool>("old");
    QTest::newRow("workbook") << false;
    QTest::newRow("older version") << true;
}

void TestImportEnds::endsOfTheImport()
{
    QFETCH(bool, old);
    WaitEnds::Seeded run("TEXTORIA_IMPORTENDS_SEED", "TEXTORIA_IMPORTENDS_CASES", 8);
    QRandomGenerator &random = run.random;
    const quint32 seed = run.seed;
    const int cases = run.cases;

    QTemporaryDir dir;
    // (The test's writer of the older file holds about 20,000 contacts.)
    const QList<int> sizes = old ? QList<int>{3000, 8000, 16000} : QList<int>{3000, 25000, 80000};
    QStringList files;
    for (int size : sizes) {
        files << dir.filePath(QStringLiteral("kisiler%1.%2").arg(size).arg(old ? QStringLiteral("mdb") : QStringLiteral("csv")));
        QVERIFY(old ? writeOldContacts(files.constLast(), size) : writeContacts(files.constLast(), size));
    }

    for (int c = 0; c < cases; ++c) {
        const bool last = c == cases - 1;
        const int sizeIndex = int(random.bounded(sizes.size()));
        const int rows = sizes.at(sizeIndex);
        // The wizard is modal: no way out is reachable from it.
        const QList<End> ways = last ? QList<End>{End::Stop, End::Escape, End::RefusedClick, End::None, End::ProgramEnd}
                                     : QList<End>{End::Stop, End::Escape, End::RefusedClick, End::None};
        const End end = ways.at(int(random.bounded(ways.size())));
        const bool intoGroup = random.bounded(2) == 1 && !old; // the older file brings its own groups
        const int storedBefore = int(random.bounded(1, 40));
        // ms after "İleri", or as the box shows (-1).
        const int moment = run.moment(int(random.bounded(20, 650)));
        const bool escapeInBox = random.bounded(2) == 1; // where the focus is: the box or the wizard
        const QByteArray what = QStringLiteral("case %1: %2 rows, %3 %4, %5 group, %6 stored (seed %7)")
                                    .arg(c)
                                    .arg(rows)
                                    .arg(QString::fromUtf8(WaitEnds::name(end)) + (escapeInBox ? QStringLiteral(" (keys in the box)") : QString()))
                                    .arg(WaitEnds::momentName(moment))
                                    .arg(intoGroup ? QStringLiteral("into a") : QStringLiteral("no"))
                                    .arg(storedBefore)
                                    .arg(seed)
                                    .toUtf8();

        // Each case is a program of its own: the end drawn for the last case
        // of a row is not the next row's.
        OffThread::beginAnew();
        ImportWindowRig rig;
        const QSqlDatabase db = rig.tdb.db();
        // What was stored before: contacts of other numbers, members of the group.
        QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO Grup (Grup) VALUES ('Eski'), ('Kampanya')")));
        for (int i = 0; i < storedBefore; ++i) {
            QVERIFY(Sql::exec(db, QStringLiteral("INSERT INTO TelDef (GsmNo, Ad) VALUES (?, ?)"),
                              {QStringLiteral("54") + QString::number(i).rightJustified(8, u'0'),
                               QStringLiteral("Önceki %1").arg(i)}));
            QVERIFY(Sql::exec(db,
                              QStringLiteral("INSERT INTO KisiGrup (kisiid, grupid) SELECT max(id), "
                                             "(SELECT id FROM Grup WHERE Grup = 'Kampanya') FROM TelDef")));
        }

        frmVeriAl w(rig.ctx);
        auto *other = new QPushButton(QStringLiteral("Başka"), &w);
        other->move(0, 0);
        int otherClicks = 0;
        connect(other, &QPushButton::clicked, &w, [&] { ++otherClicks; });
        w.show();
        other->show();
        other->raise();
        if (old) {
            w.ui()->SSTab1->setCurrentIndex(1);
            w.ui()->Text2->setText(files.at(sizeIndex));
        } else {
            w.ui()->Text1->setText(files.at(sizeIndex));
            w.SayfaGetir();
            for (int i = 0; i < w.ui()->List1->count(); ++i)
                w.ui()->List1->item(i)->setCheckState(Qt::Checked);
            w.ui()->Check1->setChecked(intoGroup);
            w.ui()->DataCombo1->setCurrentIndex(w.ui()->DataCombo1->findText(QStringLiteral("Kampanya")));
        }

        const int refusedBefore = InputGuard::refusedCount();
        WaitEnds::Moment m;
        int doneThen = 0; // rows the run had come to at the moment
        WaitEnds::when(moment, &w, [&] {
            doneThen = rig.state.ProgressDone;
            WaitEnds::act(end, &w, nullptr, other, m, [] { OffThread::endEveryJob(); }, escapeInBox);
            m.during = m.during && w.isRunning();
        });
        w.next();
        // As the run left it: an ending drawn for later (Escape) lands on the wizard after.
        const int result = w.result();
        QTRY_VERIFY2_WITH_TIMEOUT(m.fired, what.constData(), 5000);
        QCoreApplication::processEvents();

        const QString left = WaitEnds::leftClean(m, &w);
        QVERIFY2(left.isEmpty(), qPrintable(what + ": " + left));
        QVERIFY2(!w.isRunning(), what.constData());

        // What was stored before is all there, with its memberships.
        QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo LIKE '54%' AND Ad LIKE 'Önceki %'")),
                 storedBefore);
        const QString membersOf = QStringLiteral("SELECT count(*) FROM KisiGrup k JOIN Grup g ON g.id = k.grupid "
                                                 "JOIN TelDef t ON t.id = k.kisiid WHERE g.Grup = 'Kampanya' AND "
                                                 "t.GsmNo LIKE ?");
        QCOMPARE(countRows(db, membersOf, {QStringLiteral("54%")}), storedBefore);

        // What went in is a whole beginning of the file: rows 0..n-1, each with
        // every value and (into a group) its membership.
        const int n = countRows(db, QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo LIKE '53%'"));
        QVERIFY2(n >= 0 && n <= rows, what.constData());
        QCOMPARE(countRows(db,
                           QStringLiteral("SELECT count(*) FROM TelDef WHERE GsmNo LIKE '53%' AND GsmNo < ? AND "
                                          "Ad = 'Ad' || CAST(substr(GsmNo, 3) AS INTEGER) AND "
                                          "Soyad = 'Soyad' || CAST(substr(GsmNo, 3) AS INTEGER) AND "
                                          "Adres = 'Adres' || CAST(substr(GsmNo, 3) AS INTEGER) AND Sehir = 'Şehir'"),
                           {fileNumber(n)}),
                 n);
        QCOMPARE(countRows(db, membersOf, {QStringLiteral("53%")}), intoGroup ? n : 0);

        const bool stopAsked = WaitEnds::asksStop(end);
        const QString lastText = rig.prompt.last() ? rig.prompt.last()->text : QString();
        // Stopped by the user: the box says so. Stopped by the program's end:
        // no box holds the end up (nothing said), the next start tells.
        const bool stopped = lastText == ContactImporter::stoppedText(n)
                             || (end == End::ProgramEnd && !rig.prompt.last());
        qInfo("%s: %d rows went in%s", what.constData(), n, stopped ? ", stopped" : qPrintable(QStringLiteral(" (said: %1)").arg(lastText.left(120))));
        if (end == End::ProgramEnd && stopped) {
            // No box is seen at the end: the next start tells what went in.
            // (Stopped while the file was first looked at, nothing went in and
            // the run may not have been recorded yet.)
            const QStringList told = ImportRuns::takeUnsettled(db);
            QVERIFY2(told.size() == 1 || (n == 0 && told.isEmpty()), what.constData());
            if (!told.isEmpty())
                QCOMPARE(told.first(), ImportRuns::cutShortText(files.at(sizeIndex), n));
        } else {
            QCOMPARE(countRows(db, QStringLiteral("SELECT count(*) FROM ImportRun")), 0);
        }
        if (stopped) {
            QVERIFY2(stopAsked && m.guarded, what.constData());
            QVERIFY2(result != QDialog::Accepted, what.constData());
            QVERIFY2(w.ui()->cmdIleri->isEnabled() && w.ui()->Frame2->isHidden(), what.constData());
            if (end != End::ProgramEnd)
                QCOMPARE(rig.prompt.last()->icon, Prompt::Icon::Information);
        } else {
            // Not stopped (nothing asked, or asked once every row was in): whole.
            QVERIFY2(!(stopAsked && m.during && doneThen < rows), what.constData());
            QCOMPARE(n, rows);
            QVERIFY2(lastText.startsWith(old ? QStringLiteral("Veri Aktarımı Tamamlandı")
                                             : QStringLiteral("Yükleme Tamamlandı")),
                     qPrintable(what + ": " + lastText));
            QCOMPARE(result, int(QDialog::Accepted));
        }
        if (end == End::RefusedClick) {
            // Refused with a sign while the run held the wizard, acted on otherwise.
            QVERIFY2(m.guarded ? InputGuard::refusedCount() == refusedBefore + 1 && otherClicks == 0
                             : otherClicks == 1,
                     what.constData());
        }
    }
}

QTEST_MAIN(TestImportEnds)
#include "tst_importends.moc"
