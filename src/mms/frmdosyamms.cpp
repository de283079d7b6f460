#include "mms/frmdosyamms.h"

#include "core/appstate.h"
#include "core/platform/chosenfile.h"
#include "core/platform/prompt.h"
#include "mms/frmmmsfinal.h"
#include "mms/mmsdescription.h"
#include "mms/mmslinks.h"
#include "mms/mmsnumberfile.h"
#include "ui/appcontext.h"
#include "ui/offthread.h"
#include "ui/windowlife.h"

#include <QPointer>

#include <climits>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
} // namespace

frmDosyaMMS::frmDosyaMMS(AppContext &ctx, QWidget *parent) : Page(Name, QSize(593, 462), parent), m_ctx(ctx)
{
    m_ui.setupUi(this);
    m_ui.CoolBar1->setLinks(mmsPageLinks(), Name, ctx.navigator);
    setUpMmsDescription(m_ui.Text2, 160, m_ui.Label10);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmDosyaMMS::browse);
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmDosyaMMS::next);
}

void frmDosyaMMS::browse()
{
    // Cancelled or refused: the previous choice stays.
    const QString path = chooseSendFile(*m_ctx.prompt, m_ui.Option1->isChecked());
    if (!path.isEmpty())
        m_ui.Text1->setText(path);
}

void frmDosyaMMS::next()
{
    Prompt &prompt = *m_ctx.prompt;
    if (m_ui.Text1->text().isEmpty()) {
        prompt.message(QStringLiteral("Önce Kaynak Dosya Seçmelisiniz"), Uyari, Prompt::Icon::Information);
        return;
    }
    const bool workbook = m_ui.Option1->isChecked();
    if (m_ui.Text2->text().isEmpty()) {
        prompt.message(QStringLiteral("MMS Açıklama Metni Boş Geçilemez"), Uyari, Prompt::Icon::Information);
        m_ui.Text2->setFocus();
        return;
    }
    // Copies first: this page is gone once the result screen is attached.
    const QString path = m_ui.Text1->text();
    if (const QString why = ChosenFile::refusalOfExisting(path); !why.isEmpty()) {
        prompt.message(why, Uyari, Prompt::Icon::Critical);
        return;
    }
    const QString description = m_ui.Text2->text();
    AppContext &ctx = m_ctx;

    QPointer<frmMMSFinal> screen = frmMMSFinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    // The file is read off the GUI thread under the fill's box, which counts
    // its lines and then the numbers listed; its "Vazgeç" (Escape, another
    // page) stops either, and a stopped fill leaves no list.
    screen->beginFill(frmMMSFinal::File, 0);
    if (WindowLife::leaving(screen))
        return;
    MmsNumberFile file;
    const bool read = frmMMSFinal::runInFill(screen, [&, state = ctx.state](OffThread::Job &job) {
        MmsNumberFile::Progress progress;
        progress.lines = [&job, state](qint64 lines) {
            job.post([state, lines] { state->ProgressTotal = qint32(qMin<qint64>(lines, INT_MAX)); });
        };
        progress.row = [&job](qsizetype rows) { job.setProgress(rows); };
        progress.stopped = [&job] { return job.stopped(); };
        file = MmsNumberFile::read(path, workbook, progress);
    });
    if (!read)
        return;
    if (file.outcome != SendFileTable::Outcome::Read) {
        screen->failFill();
        reportSendFileFailure(*ctx.prompt, file.outcome);
        return;
    }
    ctx.state->ProgressTotal = qint32(qMin<qsizetype>(file.numbers.size(), INT_MAX));
    ctx.state->ProgressDone = 0;
    for (const QString &number : file.numbers) {
        if (!screen->addNumber(number))
            return;
    }
    screen->endFill(description, file.leftOut);
    reportUndecodedLines(*ctx.prompt, file.undecodedLines);
}

MmsNumberFile frmDosyaMMS::readFile(const QString &path, bool workbook)
{
    MmsNumberFile file;
    // Off the GUI thread: a file of a million numbers takes seconds to read.
    RunOffThread([&] { file = MmsNumberFile::read(path, workbook); });
    return file;
}
