#include "sms/frmkaysms.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/platform/prompt.h"
#include "sms/frmsmsfinal.h"
#include "sms/selectionlistmodel.h"
#include "ui/appcontext.h"
#include "ui/contactlistmodel.h"
#include "ui/pagestates.h"
#include "ui/searchwindow.h"
#include "ui/stoppablewait.h"
#include "ui/windowlife.h"

#include <QHeaderView>
#include <QPointer>

#include <climits>

namespace {
const QString Uyari = QStringLiteral("Uyarı");

} // namespace

namespace {
RecipientPageOptions recordOptions()
{
    RecipientPageOptions o = RecipientPage::smsOptions(frmKaySMS::Name, frmKaySMS::SendType);
    o.selectionList = [](AppContext &ctx) { return ctx.pages ? &ctx.pages->frmKaySMS.rsKopuk : nullptr; };
    return o;
}
} // namespace

frmKaySMS::frmKaySMS(AppContext &ctx, QWidget *parent) : frmKaySMS(ctx, recordOptions(), parent) {}

frmKaySMS::frmKaySMS(AppContext &ctx, RecipientPageOptions options, QWidget *parent)
    : Page(options.name, QSize(595, 523), parent), m_ctx(ctx), m_options(std::move(options))
{
    m_ui.setupUi(this);
    RecipientPage::applyOptions(ctx, m_options, this, m_ui.SSTab1, m_ui.Text1, m_ui.Label10, m_ui.TavXpButton5);

    m_list = m_options.selectionList ? m_options.selectionList(ctx) : nullptr;
    if (!m_list)
        m_list = &m_ownList;
    m_chosen = new SelectionListModel(m_list, this);
    m_ui.DataGrid2->setModel(m_chosen);
    m_ui.DataGrid2->horizontalHeader()->setStretchLastSection(true);
    m_contacts = new ContactListModel(QStringLiteral("SELECT * FROM TelDef"), QStringLiteral("Ad COLLATE TR, id"),
                                      {}, QStringLiteral("id"), this);
    for (QTableView *grid : {m_ui.DataGrid1, m_ui.DataGrid2})
        grid->verticalHeader()->setDefaultSectionSize(20);
    // The three columns take the grid's width; row numbers would cut the number.
    m_ui.DataGrid1->verticalHeader()->hide();

    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmKaySMS::add);
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmKaySMS::addAll);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmKaySMS::remove);
    connect(m_ui.TavXpButton7, &TavXpButton::Click, this, &frmKaySMS::removeAll);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmKaySMS::search);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this,
            [this] { RecipientPage::popupPlaceholderMenu(this, m_ui.Text1, m_ui.TavXpButton5); });
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmKaySMS::next);
}

const QStringList &frmKaySMS::chosenNumbers() const
{
    return *m_list;
}

void frmKaySMS::load()
{
    // The chosen list is left as it is: the report page may have filled it.
    QString error;
    // The grid shows the list also when its read failed: empty, never rows from before.
    m_ui.DataGrid1->setModel(m_contacts);
    if (!Db::OpenDatabase(&error) || !m_contacts->reload(&error)) {
        RecipientPage::showLoadFailure(m_ctx, error);
        return;
    }
    GridAyar();
    if (!m_contacts->isEmptyList())
        m_ui.DataGrid1->setCurrentIndex(m_contacts->index(0, 1));
    if (m_options.placeholderMenu)
        RecipientPage::fillPlaceholderMenu();
}

void frmKaySMS::unload()
{
    RecipientPage::releaseSearch(m_ctx, this);
    m_chosen->clear();
}

void frmKaySMS::GridAyar()
{
    frmSorgu::Grid2Ayar(m_ui.DataGrid1);
}

void frmKaySMS::add()
{
    if (m_contacts->isEmptyList())
        return;
    const QModelIndex current = m_ui.DataGrid1->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const QString number = m_contacts->value(row, QStringLiteral("GsmNo")).toString();
    if (!m_chosen->contains(number))
        m_chosen->append(number);
}

void frmKaySMS::addAll()
{
    if (m_contacts->isEmptyList())
        return;
    // Every number in one read, in the list's order (a list still reading its
    // rest has them all the same), off the GUI thread: the box counts the rows
    // with its "Vazgeç" (Escape, another page); stopped, the chosen list stays
    // as it was.
    QString error;
    const ContactListModel::ColumnRead read = m_contacts->columnRead(QStringLiteral("GsmNo"));
    std::optional<QVariantList> values;
    bool whole = false;
    if (read) {
        QPointer<frmKaySMS> self(this);
        {
            StoppableWait wait(*m_ctx.state, this, true);
            whole = wait.run([&](OffThread::Job &job) { values = read(job, &error); },
                             qint32(qMin<qsizetype>(m_contacts->rowCount(), INT_MAX)));
        }
        if (WindowLife::leaving(self))
            return;
        if (!whole) {
            m_ctx.prompt->message(AddAllStoppedText, Uyari, Prompt::Icon::Information);
            return;
        }
    } else {
        error = QStringLiteral("unknown column in the filter");
    }
    if (!values) {
        RecipientPage::showLoadFailure(m_ctx, error);
        return;
    }
    QStringList numbers;
    numbers.reserve(values->size());
    for (const QVariant &v : *values)
        numbers.append(v.toString());
    m_chosen->replaceAll(numbers);
    m_ui.DataGrid1->setCurrentIndex(m_contacts->index(m_contacts->rowCount() - 1, 1));
}

void frmKaySMS::remove()
{
    const QModelIndex current = m_ui.DataGrid2->currentIndex();
    if (current.isValid())
        m_chosen->removeAt(current.row());
}

void frmKaySMS::removeAll()
{
    m_chosen->clear();
}

void frmKaySMS::search()
{
    if (!m_ctx.search)
        return;
    SearchBinding b;
    b.frmGelen = this;
    b.frmName = m_options.name;
    b.rsGelen = m_contacts;
    b.grdGelen = m_ui.DataGrid1;
    m_ctx.search->show(b, /*fresh=*/false);
}

void frmKaySMS::next()
{
    if (m_list->isEmpty()) {
        m_ctx.prompt->message(QStringLiteral("Önce Mesaj Gönderilecek Kişileri Seçiniz"), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    if (m_ui.Text1->text().isEmpty()) {
        const QString text = m_options.emptyTextMessage.isEmpty() ? QStringLiteral("Gönderilecek Mesaj Boş Geçilemez")
                                                                  : m_options.emptyTextMessage;
        m_ctx.prompt->message(text, Uyari, Prompt::Icon::Information);
        return;
    }
    // Copies: the list is emptied when the page unloads.
    const QStringList numbers = *m_list;
    const QString text = m_ui.Text1->text();
    send(numbers, text);
}

void frmKaySMS::send(const QStringList &numbers, const QString &text)
{
    AppContext &ctx = m_ctx;
    // This page is gone once the result screen is attached: only the copies are used.
    QPointer<frmSMSfinal> screen = frmSMSfinal::attachNew(ctx);
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(SendType);
    const PersonalisedFill fill(text);
    const Recipients::ContactColumns columns = fill.contactColumns();
    const QString path = Db::databasePath();
    // Off the GUI thread, through a connection of its own: each number with
    // the contact row its text is personalised from, a chunk of numbers per
    // statement. The box counts the numbers with its "Vazgeç".
    MessageList list;
    bool read = true;
    QString error;
    const auto make = [&](OffThread::Job &job, MessageList &into) {
        into.reserve(numbers.size());
        const Db::SideConnection side(path, QStringLiteral("records-fill"), job.sideStop());
        read = side.isOpen();
        error = side.error();
        qsizetype done = 0;
        if (read)
            read = Recipients::forEachNumber(
                side.db(), numbers, fill.needsContact() ? &columns : nullptr,
                [&](const QString &number, const QVariantList *contact) {
                    into.addToSMS(number, fill.textFor(contact));
                    job.setProgress(++done);
                    return !job.stopped();
                },
                &error);
    };
    if (!frmSMSfinal::makeListOffThread(screen, qint32(numbers.size()), make, list))
        return;
    if (!read) {
        RecipientPage::failFill(*screen, ctx, error);
        return;
    }
    screen->endFill(std::move(list), 0);
}
