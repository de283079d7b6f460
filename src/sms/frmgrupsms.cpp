/*
 * Fills and drives the group-send page. At load it reads the group names into TreeView1 as
 * checkable nodes that carry each group's id under TagRole, and starts MemberCounts. MemberCounts'
 * counted signal rewrites the matching nodes in both trees; its finished signal drops the busy
 * sign, or empties the page when the counts failed. Ticked groups are copied into TreeView3 by
 * their tags. "İleri" checks the groups and the text, waits for any missing counts, sums the
 * counts as the wait box total and hands copies to send. send attaches the result screen and
 * builds the message list off the GUI thread through a connection of its own, passing each
 * member's number through a repeat filter.
 */
#include "sms/frmgrupsms.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/db/sideconnection.h"
#include "core/platform/prompt.h"
#include "sms/frmsmsfinal.h"
#include "ui/appcontext.h"
#include "ui/busysign.h"
#include "ui/windowlife.h"

#include <QPointer>
#include <QStyle>

#include <algorithm>
#include <limits>

namespace {
// The caption of every warning box this page shows.
const QString Uyari = QStringLiteral("Uyarı");


// Only top-level items are walked; this page creates each group node directly under its tree, so
// this gives every group node in display order.
QList<QTreeWidgetItem *> nodes(const QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out.append(tree->topLevelItem(i));
    return out;
}

// Reads back the id stored when the node was made; a node without the role gives 0, since an
// invalid QVariant converts to 0.
qint64 tagOf(const QTreeWidgetItem *node)
{
    return node->data(0, frmGrupSMS::TagRole).toLongLong();
}
} // namespace

// Delegates with the group page's own name, send type and Recipients::tenDigitKey as the repeat
// rule that decides which numbers count as the same.
frmGrupSMS::frmGrupSMS(AppContext &ctx, QWidget *parent)
    : frmGrupSMS(ctx, RecipientPage::smsOptions(Name, SendType), Recipients::tenDigitKey, parent)
{
}

// A sister page comes in here with its own options and repeat key; applyOptions sets up the tab,
// text box, label and placeholder button from them before any button is connected.
frmGrupSMS::frmGrupSMS(AppContext &ctx, RecipientPageOptions options, Recipients::NumberKey repeatKey,
                       QWidget *parent)
    : Page(options.name, QSize(595, 523), parent), m_ctx(ctx), m_repeatKey(std::move(repeatKey)),
      m_options(std::move(options))
{
    m_ui.setupUi(this);
    RecipientPage::applyOptions(ctx, m_options, this, m_ui.SSTab1, m_ui.Text1, m_ui.Label10, m_ui.TavXpButton5);

    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmGrupSMS::addTicked);
    connect(m_ui.TavXpButton4, &TavXpButton::Click, this, &frmGrupSMS::addAll);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &frmGrupSMS::remove);
    connect(m_ui.TavXpButton6, &TavXpButton::Click, this, &frmGrupSMS::removeAll);
    connect(m_ui.TavXpButton5, &TavXpButton::Click, this,
            [this] { RecipientPage::popupPlaceholderMenu(this, m_ui.Text1, m_ui.TavXpButton5); });
    connect(m_ui.TavXpButton3, &TavXpButton::Click, this, &frmGrupSMS::next);
    // The busy sign and the two MemberCounts connections are made once, so every later start of
    // m_counts reports to the same slots.
    m_busy = new BusySign(this);
    connect(&m_counts, &MemberCounts::counted, this, &frmGrupSMS::showCount);
    connect(&m_counts, &MemberCounts::finished, this, &frmGrupSMS::countsEnded);
}

void frmGrupSMS::load()
{
    // Cleared so that a next() after a fresh load is not taken for one on a page that has left.
    m_left = false;
    TreeViewYerlestir1();
    if (m_options.placeholderMenu)
        RecipientPage::fillPlaceholderMenu();
}

void frmGrupSMS::unload()
{
    // A next() still inside waitFor reads this flag when it returns and sends nothing once the
    // page is unloaded.
    m_left = true;
    m_counts.stop();
    m_busy->setBusy(false);
}

void frmGrupSMS::TreeViewYerlestir1()
{
    // A count from an earlier fill is stopped and the busy sign dropped before the list and
    // m_groups are emptied; showCount ignores any id missing from m_groups.
    m_counts.stop();
    m_busy->setBusy(false);
    m_ui.TreeView1->clear();
    m_groups.clear();
    QString error;
    // On either read failure the available list stays empty and no count is started.
    if (!Db::OpenDatabase(&error)) {
        RecipientPage::showLoadFailure(m_ctx, error);
        return;
    }
    const auto groups = Recipients::readGroupNames(Db::DbConnection(), &error);
    if (!groups) {
        RecipientPage::showLoadFailure(m_ctx, error);
        return;
    }
    // One standard folder icon is shared by every group node.
    const QIcon picture = style()->standardIcon(QStyle::SP_DirIcon);
    QList<qint64> ids;
    for (const Recipients::Group &g : *groups) {
        auto *node = new QTreeWidgetItem(m_ui.TreeView1, {g.countingText()});
        node->setIcon(0, picture);
        // The id is kept both on the node and as the m_groups key: showCount, chosenGroups and
        // availableNode all find a group by it.
        node->setData(0, TagRole, g.id);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
        m_groups.insert(g.id, g);
        ids.append(g.id);
    }
    // Counted at once in a small phone book, else as they come.
    m_counts.start(Db::DbConnection(), Db::databasePath(), ids);
    // The busy sign stays on only if the count is still running when start returns.
    m_busy->setBusy(m_counts.running());
}

void frmGrupSMS::showCount(qint64 id, int members)
{
    // A count for an id that is no longer listed, for example after a refill, is dropped.
    const auto group = m_groups.find(id);
    if (group == m_groups.end())
        return;
    // The count is stored on the group so that nodeText includes it; a group already moved into
    // the chosen list gets its label updated too.
    group->members = members;
    const QString text = group->nodeText();
    for (const QTreeWidget *tree : {m_ui.TreeView1, m_ui.TreeView3}) {
        for (QTreeWidgetItem *node : nodes(tree)) {
            if (tagOf(node) == id)
                node->setText(0, text);
        }
    }
}

void frmGrupSMS::countsEnded(bool ok, const QString &error)
{
    m_busy->setBusy(false);
    if (ok)
        return;
    // A list whose counts cannot be read is no list: as when the groups cannot be read.
    m_ui.TreeView1->clear();
    // The chosen list is emptied as well, since its nodes name groups that are no longer held.
    m_ui.TreeView3->clear();
    m_groups.clear();
    RecipientPage::showLoadFailure(m_ctx, error);
}

// Top-to-bottom order of TreeView3; next sums counts over these ids and send reads the groups in
// this order.
QList<qint64> frmGrupSMS::chosenGroups() const
{
    QList<qint64> ids;
    for (const QTreeWidgetItem *node : nodes(m_ui.TreeView3))
        ids.append(tagOf(node));
    return ids;
}

QTreeWidgetItem *frmGrupSMS::availableNode(qint64 id) const
{
    for (QTreeWidgetItem *node : nodes(m_ui.TreeView1)) {
        if (tagOf(node) == id)
            return node;
    }
    return nullptr;
}

void frmGrupSMS::addTicked()
{
    QList<qint64> ticked;
    for (const QTreeWidgetItem *node : nodes(m_ui.TreeView1)) {
        if (node->checkState(0) == Qt::Checked)
            ticked.append(tagOf(node));
    }
    // With nothing ticked the chosen list is left exactly as it was.
    if (ticked.isEmpty())
        return;
    // The chosen tree is rebuilt from the order Recipients::addTicked returns for the current
    // chosen ids and the ticked ones, rather than appended to.
    const QList<qint64> order = Recipients::addTicked(chosenGroups(), ticked);
    // The chosen nodes are copies of the available ones: text, picture and Tag.
    QHash<qint64, QString> texts;
    for (const QTreeWidgetItem *node : nodes(m_ui.TreeView3))
        texts.insert(tagOf(node), node->text(0));
    m_ui.TreeView3->clear();
    for (qint64 id : order) {
        const QTreeWidgetItem *source = availableNode(id);
        // The available node's text wins when it exists, so a count that came in after the copy
        // was made shows in the rebuilt node.
        auto *node = new QTreeWidgetItem(m_ui.TreeView3, {source ? source->text(0) : texts.value(id)});
        if (source)
            node->setIcon(0, source->icon(0));
        node->setData(0, TagRole, id);
    }
}

// Ticks every available node and then follows the "Ekle->" path, so order and duplicates follow
// Recipients::addTicked.
void frmGrupSMS::addAll()
{
    for (QTreeWidgetItem *node : nodes(m_ui.TreeView1))
        node->setCheckState(0, Qt::Checked);
    addTicked();
}

void frmGrupSMS::remove()
{
    // Only the current item is removed, and only while it is selected; deleting a QTreeWidgetItem
    // takes it out of its tree.
    QTreeWidgetItem *node = m_ui.TreeView3->currentItem();
    if (node && node->isSelected())
        delete node;
}

void frmGrupSMS::removeAll()
{
    // Also unticks every available node, so the next "Ekle->" starts with nothing ticked.
    m_ui.TreeView3->clear();
    for (QTreeWidgetItem *node : nodes(m_ui.TreeView1))
        node->setCheckState(0, Qt::Unchecked);
}

void frmGrupSMS::next()
{
    if (m_ui.TreeView3->topLevelItemCount() == 0) {
        m_ctx.prompt->message(QStringLiteral("Lütfen Mesaj Gönderilecek Grupları Seçiniz"), Uyari,
                              Prompt::Icon::Information);
        return;
    }
    if (m_ui.Text1->text().isEmpty()) {
        // A sister page's emptyTextMessage replaces the default wording.
        const QString text = m_options.emptyTextMessage.isEmpty() ? QStringLiteral("Lütfen Gönderilecek Mesajı Yazınız")
                                                                  : m_options.emptyTextMessage;
        m_ctx.prompt->message(text, Uyari, Prompt::Icon::Information);
        m_ui.Text1->setFocus();
        return;
    }
    const QList<qint64> groups = chosenGroups();
    const QString text = m_ui.Text1->text();
    if (!m_counts.hasAll(groups)) {
        // Still being counted: the box waits for the count with a "Vazgeç"
        // (Escape, another page); stopped, the page stays as it was.
        const bool counted = m_counts.waitFor(groups, m_ctx.state, this);
        if (m_left || !counted)
            return; // left or stopped meanwhile, or the count failed and said so
    }
    // Counts missing from the map add 0. The sum is kept in qint64 and clamped for the wait box:
    // three groups of 1,000,000,000 make 3,000,000,000, which is sent as 2,147,483,647.
    qint64 total = 0;
    for (qint64 id : groups)
        total += m_counts.counts().value(id);
    send(groups, text, qint32(std::min<qint64>(total, std::numeric_limits<qint32>::max())));
}

void frmGrupSMS::send(const QList<qint64> &groups, const QString &text, qint32 total)
{
    // The context and repeat key are copied into locals while the page still exists; everything
    // after attachNew uses only these locals.
    AppContext &ctx = m_ctx;
    const Recipients::NumberKey repeatKey = m_repeatKey;
    // This page is gone once the result screen is attached: only the copies are used.
    QPointer<frmSMSfinal> screen = frmSMSfinal::attachNew(ctx);
    // With no navigator, or with the new screen already leaving, nothing is filled.
    if (WindowLife::leaving(screen))
        return;
    screen->beginFill(SendType);
    // The text is parsed once: contactColumns lists the contact columns its placeholders need, and
    // when needsContact is false members are read without contact rows (nullptr).
    const PersonalisedFill fill(text);
    const Recipients::ContactColumns columns = fill.contactColumns();
    // The path is read on the GUI thread; the job opens its own connection from it.
    const QString path = Db::databasePath();
    // Off the GUI thread, through a connection of its own: each member with the
    // contact row its text is personalised from, a chunk of members per
    // statement. The box counts the members with its "Vazgeç".
    MessageList list;
    bool read = true;
    QString error;
    const auto make = [&](OffThread::Job &job, MessageList &into) {
        // The filter is built inside the job, so each run starts empty. Only numbers that take
        // accepts get a message, which is how a member of two chosen groups goes once, at the
        // first group's place.
        Recipients::RepeatFilter repeats(repeatKey);
        // The reservation uses the page's count, which may differ from the members actually read.
        repeats.reserve(total);
        into.reserve(total);
        const Db::SideConnection side(path, QStringLiteral("group-fill"), job.sideStop());
        // If the side connection did not open, the loop never runs and its error reaches failFill.
        read = side.isOpen();
        error = side.error();
        qsizetype done = 0;
        // The loop stops at the first group whose read fails, or as soon as the job is stopped.
        for (qsizetype g = 0; read && g < groups.size() && !job.stopped(); ++g) {
            read = Recipients::forEachMember(
                side.db(), groups.at(g), fill.needsContact() ? &columns : nullptr,
                [&](const QVariant &number, const QVariantList *contact) {
                    if (repeats.take(number))
                        into.addToSMS(number.toString(), fill.textFor(contact));
                    // Every member read advances the progress, repeats included, so the box moves
                    // towards the total built from the counts; the callback returns false once the
                    // job is stopped.
                    job.setProgress(++done);
                    return !job.stopped();
                },
                &error);
        }
    };
    // False when the screen went or the wait was stopped; a stop has already put StoppedCaption on
    // the screen.
    if (!frmSMSfinal::makeListOffThread(screen, total, make, list))
        return;
    // A read failure is told only after the job has ended, on the GUI thread.
    if (!read) {
        RecipientPage::failFill(*screen, ctx, error);
        return;
    }
    // 0: this page drops no rows of its own before the list.
    screen->endFill(std::move(list), 0);
}
