#include "sms/frmdosyasms.h"

#include "core/appstate.h"
#include "core/platform/chosenfile.h"
#include "core/platform/prompt.h"
#include "core/sheets/sendfile.h"
#include "core/text/sharedprocs.h"
#include "sms/frmsmsfinal.h"
#include "sms/smslinkbar.h"
#include "ui/appcontext.h"
#include "ui/offthread.h"
#include "ui/windowlife.h"

#include <climits>

#include <QPointer>
#include <QStringDecoder>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
} // namespace

frmDosyaSMS::frmDosyaSMS(AppContext &ctx, QWidget *parent) : Page(Name, QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_bar = new SmsLinkBar(ctx, Name, this);
    m_ui.Combo3->addItems({QStringLiteral(";"), QStringLiteral(","), QStringLiteral("|"), QStringLiteral("||"),
                           QStringLiteral("#")});
    m_ui.Combo3->setCurrentIndex(-1);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmDosyaSMS::browse);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmDosyaSMS::next);
}

void frmDosyaSMS::browse()
{
    // Cancelled or refused: the previous choice stays.
    const QString path = chooseSendFile(*m_ctx.prompt, m_ui.Option1->isChecked());
    if (!path.isEmpty())
        m_ui.Text1->setText(path);
}

frmDosyaSMS::Reading frmDosyaSMS::readFile(const QString &path, bool workbook, const QString &separator)
{
    Reading r;
    QList<Entry> entries;
    // Off the GUI thread: a file of a million lines takes seconds to read.
    OffThread::Runner runner;
    RunOffThread(runner, [&](OffThread::Job &job) {
        r = readEntries(path, workbook, separator, job,
                        [&entries](const QString &number, const QString &text) { entries.append({number, text}); });
    });
    r.entries = std::move(entries);
    return r;
}

frmDosyaSMS::Reading frmDosyaSMS::readEntries(const QString &path, bool workbook, const QString &separator,
                                              OffThread::Job &job, const Take &take, const TakeUtf8 &takeUtf8,
                                              const std::function<void(qint64)> &lines)
{
    Reading r;
    qsizetype seen = 0;
    // Every line counts and may be the one a stop is heard at.
    const auto goOn = [&] {
        job.setProgress(++seen);
        return !job.stopped();
    };
    SendFileTable::Stream to;
    to.lines = lines;
    to.stopped = [&job] { return job.stopped(); };
    to.row = [&](QStringList &row) {
        if (!goOn())
            return false;
        if (row.isEmpty())
            return true; // a blank line is no record
        // A line without the separator is one cell: no text, skipped. The
        // number comes from a record's first cell only.
        const QString number = NormalizeGsmNo(row.value(0));
        const QString text = row.value(1);
        if (number.isEmpty() || text.isEmpty())
            ++r.skipped;
        else
            take(number, text);
        return true;
    };
    // A clean UTF-8 file's cells as its bytes, the same records.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    to.utf8Row = [&](const std::vector<QByteArrayView> &row) {
        if (!goOn())
            return false;
        if (row.empty())
            return true;
        char number[10];
        const QByteArrayView text = row.size() > 1 ? row[1] : QByteArrayView();
        if (!NormalizeGsmNo(row[0], number) || text.isEmpty())
            ++r.skipped;
        else if (takeUtf8)
            takeUtf8(QByteArrayView(number, 10), text);
        else
            take(QString::fromLatin1(number, 10), utf8.decode(text)); // a U+FEFF that begins it is its text
        return true;
    };
    r.outcome = SendFileTable::stream(path, workbook, {separator, 2}, to, &r.undecodedLines);
    return r;
}

void frmDosyaSMS::next()
{
    if (m_ui.Text1->text().isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Önce Kaynak Dosya Seçmelisiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    const bool workbook = m_ui.Option1->isChecked();
    if (!workbook && m_ui.Combo3->currentIndex() < 0) {
        m_ctx.prompt->message(QStringLiteral("Text Dosya Mesaj Ayıracını Seçmelisiniz"), Uyari,
                              Prompt::Icon::Information);
        m_ui.Combo3->setFocus();
        return;
    }
    // Copies first: this page is gone once the result screen is attached.
    const QString path = m_ui.Text1->text();
    // A typed path may name a pipe or a folder: refused before the result screen opens.
    if (const QString why = ChosenFile::refusalOfExisting(path); !why.isEmpty()) {
        m_ctx.prompt->message(why, Uyari, Prompt::Icon::Critical);
        return;
    }
    const QString separator = m_ui.Combo3->currentText();
    AppContext &ctx = m_ctx;

    QPointer<frmSMSfinal> screen = frmSMSfinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(SendType);
    // Off the GUI thread, straight into the list the screen shows: the box
    // counts the lines and its "Vazgeç" (Escape, another page) stops the reading.
    MessageList list;
    Reading r;
    const auto make = [&, state = ctx.state](OffThread::Job &job, MessageList &into) {
        r = readEntries(
            path, workbook, separator, job,
            [&into](const QString &number, const QString &text) { into.addToSMS(number, text); },
            [&into](QByteArrayView number, QByteArrayView text) { into.addUtf8ToSMS(number, text); },
            [&job, &into, state](qint64 lines) {
                // Room for every line at once: the list is never moved as it grows.
                into.reserve(qsizetype(lines));
                job.post([state, lines] { state->ProgressTotal = qint32(qMin<qint64>(lines, INT_MAX)); });
            });
    };
    if (!frmSMSfinal::makeListOffThread(screen, 0, make, list))
        return;
    if (r.outcome != SendFileTable::Outcome::Read) {
        screen->failFill();
        reportSendFileFailure(*ctx.prompt, r.outcome);
        return;
    }
    screen->endFill(std::move(list), r.skipped);
    reportUndecodedLines(*ctx.prompt, r.undecodedLines);
}
