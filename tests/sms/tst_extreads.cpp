// "Dış Veritabanından SMS" reading outside tables of seeded random shape into
// its compact rows, and each read ended every way the user can end it.
//
// A case draws a source (a SQLite file, the SQLite ODBC driver, PostgreSQL),
// a table (text, integer and floating-point columns; Nulls; Turkish letters,
// numbers written as text with their leading zeros, texts longer than a
// screen, empty texts, quotes and LIKE characters), a read ("İleri" from the
// first tab, "Filtrele" with a number condition and a folded text one,
// "Filtre Kaldır") and a way of ending it ("Vazgeç" on the wait box, Escape,
// a click on a way out, nothing) at a random moment. A read that ran to its
// end holds exactly the values written, cell by cell, and the grid shows them;
// a stopped one holds nothing, says so, and is never sent from; a way out
// shows the page asked for.
//
// Seeded: TEXTORIA_EXTREADS_SEED replays a run (printed at the start and when a
// case fails), TEXTORIA_EXTREADS_CASES sets how many cases it draws.

#include "controls/tavxpbutton.h"
#include "support/signwaits.h"
#include "core/platform/secretstore.h"
#include "core/text/turkishtext.h"
#include "sms/frmextsms.h"
#include "sms/frmsmsfinal.h"
#include "smstestrig.h"
#include "support/outsidesources.h"
#include "support/seededrun.h"
#include "ui/inputguard.h"
#include "ui/waitbox.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

enum class End { Stop, Escape, WayOut, None };
const char *endName(End e)
{
    switch (e) {
    case End::Stop: return "Vazgeç";
    case End::Escape: return "Escape";
    case End::WayOut: return "another page";
    case End::None: return "nothing";
    }
    return "?";
}

enum class Read { Open, Filter, DropFilter };
const char *readName(Read r)
{
    switch (r) {
    case Read::Open: return "İleri";
    case Read::Filter: return "Filtrele";
    case Read::DropFilter: return "Filtre Kaldır";
    }
    return "?";
}

enum class Type { Text, Integer, Real };

// A table as the test wrote it: column 0 is "id" (1, 2, ...), the others drawn.
struct Table
{
    QString name;
    QStringList columns;
    QList<Type> types;
    QList<QVariantList> rows; // Null as an invalid QVariant
};

QString randomText(QRandomGenerator &random, bool mayBeLong)
{
    static const QString letters = QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ ");
    switch (random.bounded(8)) {
    case 0:
        return OutsideSources::turkishNames().at(int(random.bounded(OutsideSources::turkishNames().size())));
    case 1: // a number written as text: its leading zeros are its own
        return QStringLiteral("0%1").arg(qint64(random.bounded(qint64(5300000000LL), qint64(5599999999LL))));
    case 2:
        return QString();
    case 3:
        return QStringLiteral("O'Neil %_* \"çift\" \\ ");
    case 4:
        if (mayBeLong) {
            QString s;
            const int n = int(random.bounded(2000, 20000));
            for (int i = 0; i < n; ++i)
                s += letters.at(int(random.bounded(letters.size())));
            return s;
        }
        [[fallthrough]];
    default: {
        QString s;
        const int n = int(random.bounded(1, 24));
        for (int i = 0; i < n; ++i)
            s += letters.at(int(random.bounded(letters.size())));
        return s;
    }
    }
}

double randomReal(QRandomGenerator &random)
{
    switch (random.bounded(5)) {
    case 0: return 5321234567.0;
    case 1: return 1e-7;
    case 2: return -double(random.bounded(1000000)) / 1024.0;
    case 3: return random.generateDouble() * 1e6;
    default: return double(qint64(random.generate64() >> 12)) * 0.25;
    }
}

QString sqlLiteral(const QVariant &v, Type type)
{
    if (!v.isValid())
        return QStringLiteral("NULL");
    switch (type) {
    case Type::Integer:
        return QString::number(v.toLongLong());
    case Type::Real:
        return QString::number(v.toDouble(), 'g', 17);
    case Type::Text:
        break;
    }
    QString t = v.toString();
    t.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// `narrow`: numbers within what the SQLite ODBC driver carries. It describes an
// INTEGER column as a 32-bit one and hands a REAL over as text of 15 significant
// digits, so wider numbers are cut before our code sees them.
Table makeTable(QRandomGenerator &random, const QString &name, int rowCount, bool narrow)
{
    Table t;
    t.name = name;
    t.columns << QStringLiteral("id");
    t.types << Type::Integer;
    const int extra = int(random.bounded(1, 5));
    static const QStringList names = {QStringLiteral("Ad Soyad"), QStringLiteral("Cep No"), QStringLiteral("Tutar"),
                                      QStringLiteral("Şehir"), QStringLiteral("Puan")};
    for (int c = 0; c < extra; ++c) {
        t.columns << names.at(c);
        t.types << Type(random.bounded(3));
    }
    t.types[1] = Type::Text; // one text column at least, for the folded condition
    const int nullPercent = int(random.bounded(0, 40));
    const bool mayBeLong = rowCount <= 300;
    for (int r = 0; r < rowCount; ++r) {
        QVariantList row{qlonglong(r + 1)};
        for (int c = 1; c < t.columns.size(); ++c) {
            if (int(random.bounded(100)) < nullPercent) {
                row << QVariant();
                continue;
            }
            switch (t.types.at(c)) {
            case Type::Text: row << randomText(random, mayBeLong); break;
            case Type::Integer:
                row << (narrow ? qlonglong(qint32(random.generate()))
                               : qlonglong(random.generate64()) / (random.bounded(2) ? 1 : 1000000000LL));
                break;
            case Type::Real:
                row << (narrow ? QString::number(randomReal(random), 'g', 15).toDouble() : randomReal(random));
                break;
            }
        }
        t.rows << row;
    }
    return t;
}

bool writeTable(const OutsideSources::Source &src, const Table &t, QString *error)
{
    const bool postgres = src.connection.kind == OutsideConnection::Kind::PostgreSQL;
    QStringList defs;
    for (int c = 0; c < t.columns.size(); ++c) {
        QString type;
        switch (t.types.at(c)) {
        case Type::Text: type = QStringLiteral("TEXT"); break;
        case Type::Integer: type = postgres ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"); break;
        case Type::Real: type = postgres ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL"); break;
        }
        defs << QStringLiteral("\"%1\" %2").arg(t.columns.at(c), type);
    }
    QStringList statements{QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(t.name, defs.join(QStringLiteral(", ")))};
    QStringList values;
    const auto flush = [&] {
        if (!values.isEmpty())
            statements << QStringLiteral("INSERT INTO \"%1\" VALUES %2").arg(t.name, values.join(QLatin1Char(',')));
        values.clear();
    };
    for (const QVariantList &row : t.rows) {
        QStringList cells;
        for (int c = 0; c < row.size(); ++c)
            cells << sqlLiteral(row.at(c), t.types.at(c));
        values << QLatin1Char('(') + cells.join(QLatin1Char(',')) + QLatin1Char(')');
        if (values.size() == 400)
            flush();
    }
    flush();
    return OutsideSources::exec(src, statements, error);
}

// Where a stored cell differs from the value written; empty when alike.
QString cellDiffers(const OutsideRows &rows, int r, int c, const QVariant &want, Type type)
{
    const QVariant got = rows.value(r, c);
    const QString where = QStringLiteral("row %1, column %2: ").arg(r).arg(c);
    if (!want.isValid())
        return rows.isNull(r, c) && got.isNull() && rows.text(r, c).isEmpty() ? QString()
                                                                              : where + QStringLiteral("not Null");
    if (rows.isNull(r, c))
        return where + QStringLiteral("Null, wanted %1").arg(want.toString().left(40));
    switch (type) {
    case Type::Integer:
        // Some drivers give a number as its text (PostgreSQL's bigint): kept as given, read alike.
        if (rows.kind(r, c) != OutsideRows::Kind::Real && got.toLongLong() == want.toLongLong()
            && rows.text(r, c) == QString::number(want.toLongLong()))
            return {};
        return where + QStringLiteral("%1, wanted the integer %2").arg(rows.text(r, c)).arg(want.toLongLong());
    case Type::Real:
        if (rows.kind(r, c) != OutsideRows::Kind::Integer && got.toDouble() == want.toDouble()
            && rows.text(r, c) == OutsideDb::valueText(want))
            return {};
        return where + QStringLiteral("%1, wanted %2").arg(rows.text(r, c), OutsideDb::valueText(want));
    case Type::Text:
        if (rows.kind(r, c) == OutsideRows::Kind::Text && got.toString() == want.toString()
            && rows.text(r, c) == want.toString())
            return {};
        return where + QStringLiteral("\"%1\", wanted \"%2\"").arg(rows.text(r, c).left(40), want.toString().left(40));
    }
    return where;
}

} // namespace

class TestExtReads : public QObject
{
    Q_OBJECT
private slots:
    void readsKeepEveryValueAndEndCleanly();
};

void TestExtReads::readsKeepEveryValueAndEndCleanly()
{
    SeededRun run("TEXTORIA_EXTREADS_SEED", "TEXTORIA_EXTREADS_CASES", 14);
    const quint32 seed = run.seed;
    const int cases = run.cases;
    QRandomGenerator &random = run.random;

    QTemporaryDir dir;
    QList<OutsideSources::Source> sources{OutsideSources::sqlite(dir.filePath(QStringLiteral("dis.db"))),
                                          OutsideSources::odbc(dir.filePath(QStringLiteral("odbc.db"))),
                                          OutsideSources::postgres()};
    for (const OutsideSources::Source &s : std::as_const(sources))
        QVERIFY2(s.ok(), qPrintable(s.error));

    SmsRig rig;
    SecretStore secrets{rig.db.folder(), SecretStore::Backend::File};
    rig.ctx.secrets = &secrets;
    auto *wayOut = new QPushButton(QStringLiteral("Telefon Defteri"), &rig.host);
    InputGuard::markWayOut(wayOut);
    connect(wayOut, &QPushButton::clicked, &rig.host, [&] { rig.nav.AttachForm(QStringLiteral("frmBrowser")); });
    wayOut->move(500, 0);
    wayOut->show();

    const QList<int> sizes = {0, 1, 9, 250, 4000, 40000};
    int stoppedCases = 0;
    int wholeCases = 0;
    const auto tally = qScopeGuard([&] { qInfo("%d reads stopped, %d read whole", stoppedCases, wholeCases); });
    for (int c = 0; c < cases; ++c) {
        const int sourceIndex = int(random.bounded(sources.size()));
        const OutsideSources::Source &src = sources.at(sourceIndex);
        const int rowCount = sizes.at(int(random.bounded(sizes.size())));
        const Read read = Read(random.bounded(3));
        const End end = End(random.bounded(4));
        // ms after the click: within the read of a large table as often as after it
        const int moment = int(random.bounded(rowCount >= 4000 ? 200 : 40));
        const Table table = makeTable(random, QStringLiteral("T%1_%2").arg(seed).arg(c), rowCount,
                                      src.connection.kind == OutsideConnection::Kind::Odbc);
        const QByteArray what = QStringLiteral("case %1: source %2, %3 rows, %4 columns, %5 ended by %6 after %7 ms "
                                               "(seed %8)")
                                    .arg(c)
                                    .arg(sourceIndex)
                                    .arg(rowCount)
                                    .arg(table.columns.size())
                                    .arg(QString::fromUtf8(readName(read)), QString::fromUtf8(endName(end)))
                                    .arg(moment)
                                    .arg(seed)
                                    .toUtf8();
        QString error;
        QVERIFY2(writeTable(src, table, &error), qPrintable(what + ' ' + error.toUtf8()));

        rig.nav.AttachForm(frmExtSMS::Name);
        QPointer<frmExtSMS> page = rig.page<frmExtSMS>();
        QVERIFY2(page, what.constData());
        page->setConnectionAsker([&src](QWidget *) -> std::optional<OutsideConnectionDialog::Result> {
            return OutsideConnectionDialog::Result{src.connection, src.password};
        });
        const Ui::frmExtSMS &ui = page->form();
        emit ui.TavXpButton5->Click();
        const int item = ui.Combo1->findData(OutsideTable{{}, table.name, {}}.key());
        const int itemPg = ui.Combo1->findData(OutsideTable{QStringLiteral("public"), table.name, {}}.key());
        QVERIFY2(item >= 0 || itemPg >= 0, what.constData());
        ui.Combo1->setCurrentIndex(item >= 0 ? item : itemPg);

        // The rows the read should give, in id order.
        QList<QVariantList> expected = table.rows;
        TavXpButton *button = ui.TavXpButton3;
        if (read != Read::Open) {
            emit ui.TavXpButton3->Click();
            QVERIFY2(ui.SSTab1->currentIndex() == 1 && page->records().recordCount() == rowCount, what.constData());
            // A number condition the source compares, and a text one matched through the Turkish fold.
            const qlonglong from = qlonglong(random.bounded(rowCount + 1)) + 1;
            const QString value = rowCount > 0 ? table.rows.at(int(random.bounded(rowCount))).at(1).toString()
                                               : QStringLiteral("yok");
            const QString folded = TurkishText::fold(value);
            const auto add = [&](const QString &column, const QString &op, const QString &typed, bool number) {
                auto &u = const_cast<Ui::frmExtSMS &>(ui);
                u.Combo3->setCurrentIndex(u.Combo3->findText(column));
                u.Combo4->setCurrentIndex(u.Combo4->findText(op));
                u.Text3->setText(typed);
                (number ? u.Option4 : u.Option3)->setChecked(true);
                emit u.TavXpButton6->Click();
            };
            add(QStringLiteral("id"), QStringLiteral(">="), QString::number(from), true);
            if (!value.isEmpty())
                add(table.columns.at(1), QStringLiteral("="), value, false);
            QCOMPARE(page->conditions().size(), value.isEmpty() ? 1 : 2);
            if (read == Read::Filter) {
                button = ui.TavXpButton8;
                QList<QVariantList> kept;
                for (const QVariantList &row : std::as_const(expected)) {
                    if (row.at(0).toLongLong() >= from
                        && (value.isEmpty()
                            || (row.at(1).isValid() && TurkishText::fold(row.at(1).toString()) == folded)))
                        kept << row;
                }
                expected = kept;
            } else {
                emit ui.TavXpButton8->Click();
                button = ui.TavXpButton9;
            }
        }

        rig.prompt.clear();
        bool during = false;
        bool fired = false;
        qint64 heldDuring = -1; // the bytes the page held for rows while it read
        int gridDuring = -1;
        QTimer::singleShot(moment, &rig.host, [&] {
            fired = true;
            frmBekle *box = frmBekle::shared();
            auto *vazgec = box ? box->findChild<QPushButton *>(QStringLiteral("cmdVazgec")) : nullptr;
            // "Vazgeç" shows once the work is under way; a hidden button is no click.
            during = box && box->isVisible() && (end != End::Stop || (vazgec && vazgec->isVisible()));
            if (during && page) {
                heldDuring = page->records().bytesHeld();
                gridDuring = page->form().DataGrid2->model()->rowCount();
            }
            switch (end) {
            case End::Stop:
                if (during)
                    QTest::mouseClick(vazgec, Qt::LeftButton);
                break;
            case End::Escape:
                QTest::keyClick(&rig.host, Qt::Key_Escape);
                break;
            case End::WayOut:
                QTest::mouseClick(wayOut, Qt::LeftButton);
                break;
            case End::None:
                break;
            }
        });
        emit button->Click();
        QTRY_VERIFY2_WITH_TIMEOUT(fired, what.constData(), 10000);
        QCoreApplication::processEvents();
        QVERIFY2(!InputGuard::isGuarded(&rig.host), what.constData());
        // The rows shown before were let go before the new read filled: never two tables at once.
        if (during)
            QVERIFY2(heldDuring == 0 && gridDuring == 0, what.constData());

        if (end == End::WayOut) {
            QVERIFY2(rig.shownPage() == QStringLiteral("frmBrowser"), what.constData());
            continue;
        }
        QVERIFY2(page, what.constData());
        const bool stopped = during && end != End::None;
        const OutsideRows &rows = page->records();
        if (stopped) {
            ++stoppedCases;
            // Nothing held, the state said, and never sent from.
            QVERIFY2(rows.recordCount() == 0 && page->form().DataGrid2->model()->rowCount() == 0, what.constData());
            if (read == Read::Open) {
                QVERIFY2(ui.SSTab1->currentIndex() == 0 && !ui.SSTab1->isTabEnabled(1), what.constData());
                QCOMPARE(ui.Label12->text(), QStringLiteral("Tablo okuma durduruldu."));
                QVERIFY2(!ui.Label12->isHidden(), what.constData());
            } else {
                QVERIFY2(ui.Label11->text().startsWith(QStringLiteral("Tablo okuma durduruldu.")),
                         qPrintable(what + " says: " + ui.Label11->text().toUtf8()));
                QVERIFY2(!ui.Label11->isHidden(), what.constData());
                auto &u = const_cast<Ui::frmExtSMS &>(ui);
                u.Combo5->setCurrentIndex(1);
                u.Text2->setPlainText(QStringLiteral("Merhaba"));
                emit u.TavXpButton11->Click();
                QVERIFY2(rig.shownPage() == frmExtSMS::Name, what.constData());
                QVERIFY2(rig.prompt.last() && rig.prompt.last()->text == ui.Label11->text(), what.constData());
            }
            continue;
        }
        // Whole: every value as written, and the grid showing it.
        ++wholeCases;
        QVERIFY2(ui.Label11->isHidden() && ui.Label12->isHidden(), what.constData());
        QVERIFY2(ui.SSTab1->currentIndex() == 1, what.constData());
        QCOMPARE(rows.fieldNames(), table.columns);
        QVERIFY2(rows.recordCount() == expected.size(),
                 qPrintable(what + QByteArray(" got ") + QByteArray::number(rows.recordCount()) + " rows, wanted "
                            + QByteArray::number(expected.size())));
        const QAbstractItemModel *model = ui.DataGrid2->model();
        QCOMPARE(model->rowCount(), rows.recordCount());
        // In the source's order (a table without ORDER BY may come in any): each row by its id, once.
        QHash<qlonglong, int> byId;
        for (int r = 0; r < expected.size(); ++r)
            byId.insert(expected.at(r).at(0).toLongLong(), r);
        QSet<qlonglong> seen;
        for (int r = 0; r < rows.recordCount(); ++r) {
            const qlonglong id = rows.value(r, 0).toLongLong();
            QVERIFY2(byId.contains(id) && !seen.contains(id),
                     qPrintable(what + QByteArray(" row ") + QByteArray::number(r) + " has id " + QByteArray::number(id)));
            seen.insert(id);
            const QVariantList &want = expected.at(byId.value(id));
            for (int f = 0; f < table.columns.size(); ++f) {
                const QString differs = cellDiffers(rows, r, f, want.at(f), table.types.at(f));
                QVERIFY2(differs.isEmpty(), qPrintable(what + ' ' + differs.toUtf8()));
                if (r < 50)
                    QCOMPARE(model->index(r, f).data().toString(), OutsideDb::valueText(want.at(f)));
            }
        }
    }
}

QTEST_MAIN(TestExtReads)
#include "tst_extreads.moc"
