/*
 * Runs the dialog that adds a contact (id 0) or edits one, together with its group memberships and
 * picture. The constructor wires the buttons and calls load(). load() fills the boxes, the group
 * tree and the check states, and sets m_gone or m_loadFailed, which opened() reports to the
 * caller. fillDateBox, keepsStored and dateBoxValue share m_keptNoDate, so a stored value that is
 * no date is written back unchanged unless its box was edited. save() gathers the boxes, has
 * ContactEditing::check them, copies the picture and writes the row and memberships through
 * PageWrite::run. CustomFieldName can run again later and switches boxes between masked and plain
 * without losing their contents.
 */
#include "phonebook/frmteldefkisi.h"

#include "core/text/contactdate.h"
#include "ui_frmteldefkisi.h"

#include "core/db/contactcriteria.h"
#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/db/sqlutil.h"
#include "core/platform/prompt.h"
#include "core/text/provinces.h"
#include "phonebook/contactediting.h"
#include "phonebook/contactstore.h"
#include "phonebook/frmcustomfieldchange.h"
#include "ui/appcontext.h"
#include "ui/dialogkeys.h"
#include "ui/pagewrite.h"
#include "ui/plaintext.h"
#include "ui/shownpicture.h"

#include <QDir>
#include <QRegularExpressionValidator>

namespace {
// The mask a custom box carries while its field is a date; CustomFieldName compares a box's mask
// with it to tell whether the box must be switched.
const QString dateMask = QStringLiteral("99.99.9999;_");
const QString warn = QStringLiteral("Uyarı");
}

frmTelDefKisi::frmTelDefKisi(AppContext &ctx, qint64 contactId, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx),
      m_ui(std::make_unique<Ui::frmTelDefKisi>()), m_id(contactId)
{
    m_ui->setupUi(this);
    // Locks the dialog at the size the form gave it in setupUi.
    setFixedSize(size());
    // Index k here is column cf(k+1): load, save and CustomFieldName all pair m_custom[k] with
    // c.cf[k] and with the k-th label.
    m_custom = {m_ui->cf01, m_ui->cf02, m_ui->cf03, m_ui->cf04, m_ui->cf05,
                m_ui->cf06, m_ui->cf07, m_ui->cf08, m_ui->cf09, m_ui->cf10};
    // Digits only, typed or pasted: a paste with anything else is refused whole.
    m_ui->Text1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), this));

    DialogKeys::install(this, m_ui->TavXpButton1, m_ui->Text1);

    // The dialog closes only when save returns true; any refusal or failure leaves it open with
    // what was typed.
    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, [this] {
        if (save())
            accept();
    });
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &QDialog::reject);
    connect(m_ui->TavXpButton3, &TavXpButton::Click, this, &frmTelDefKisi::changePicture);
    connect(m_ui->TavXpButton4, &TavXpButton::Click, this, &frmTelDefKisi::clearPicture);
    // Once the custom-field dialog closes, captions and masks are read again and applied to the
    // boxes in place, keeping their contents.
    connect(m_ui->zib_link_button1, &zib_link_button::LinkClick, this, [this] {
        frmCustomFieldChange dialog(m_ctx, this);
        dialog.exec();
        CustomFieldName();
    });
    // load runs last because it indexes m_custom and needs the masks that CustomFieldName sets.
    load();
}

frmTelDefKisi::~frmTelDefKisi() = default;

QString frmTelDefKisi::placeholderPicture() const
{
    // The placeholder is <dataFolder>/pictures/nopicture.jpg.
    return QDir(QDir(m_ctx.dataFolder).filePath(QStringLiteral("pictures"))).filePath(QStringLiteral("nopicture.jpg"));
}

void frmTelDefKisi::showPicture(const QString &path)
{
    m_ui->Image2->setPixmap(ShownPicture::readFor(m_ui->Image2, path).pixmap());
}

void frmTelDefKisi::load()
{
    m_ui->Combo1->addItems(Provinces::names());
    // No item is selected; the edit text defaults to İstanbul, and an existing contact's Sehir
    // replaces it below.
    m_ui->Combo1->setCurrentIndex(-1);
    m_ui->Combo1->setEditText(QStringLiteral("İstanbul"));
    // Masks must be in place before the values are filled, because the loop below picks
    // fillDateBox or setText by whether a box has a mask.
    CustomFieldName();

    QString error;
    // A failure here only sets the flag; the error text is shown once, at the end of load.
    if (!Db::OpenDatabase(&error)) {
        m_loadFailed = true;
    } else {
        QSqlDatabase db = Db::DbConnection();
        ContactStore store(db);
        QList<qint64> memberOf;
        if (m_id != 0) {
            // byId reports a deleted contact through m_gone; groupsOf is asked only when the
            // contact was found.
            const auto c = store.byId(m_id, &error, &m_gone);
            const auto groups = c ? store.groupsOf(m_id, &error) : std::nullopt;
            // Returning here skips the picture and the message, and m_loadFailed stays false, so
            // opened() gives Gone.
            if (m_gone) {
                return; // the caller says so and shows the list as it is now
            } else if (!c || !groups) {
                m_loadFailed = true;
            } else {
                memberOf = *groups;
                // save passes this opened-with number to ContactEditing::check.
                m_gsmNo = c->GsmNo;
                m_ui->Text1->setText(c->GsmNo);
                m_ui->Text2->setText(c->Ad);
                m_ui->Text3->setText(c->Soyad);
                m_ui->Text4->setPlainText(c->Adres);
                m_ui->Combo1->setEditText(c->Sehir);
                m_ui->Text6->setText(c->Telefon);
                m_ui->Text7->setText(c->Fax);
                m_ui->Text8->setText(c->EMail);
                fillDateBox(m_ui->MaskEdBox1, c->DGun);
                fillDateBox(m_ui->MaskEdBox2, c->EvYil);
                for (int k = 0; k < 10; ++k) {
                    if (m_custom[k]->inputMask().isEmpty())
                        m_custom[k]->setText(c->cf[k]);
                    else
                        fillDateBox(m_custom[k], c->cf[k]);
                }
                // May be empty, and then the placeholder is shown below.
                m_picturePath = c->resim;
            }
        }
        if (!m_loadFailed) {
            // The group list is read only when nothing has failed yet, sorted by name under the TR
            // collation and then by id.
            const auto groups = Sql::rows(db, QStringLiteral("SELECT id, Grup FROM Grup ORDER BY Grup COLLATE TR, id"),
                                          {}, &error);
            if (!groups) {
                m_loadFailed = true;
            } else {
                for (const Sql::Row &g : *groups) {
                    auto *item = new QTreeWidgetItem(m_ui->TreeView1, QStringList{g.value(1).toString()});
                    // The group id rides in UserRole; save reads it back from each checked item.
                    item->setData(0, Qt::UserRole, g.value(0).toLongLong());
                    // For a new contact memberOf is empty, so every group starts unchecked.
                    item->setCheckState(0, memberOf.contains(g.value(0).toLongLong()) ? Qt::Checked : Qt::Unchecked);
                }
            }
        }
    }
    // Typing into a date box starts at its first digit.
    for (QLineEdit *box : findChildren<QLineEdit *>()) {
        // Only masked boxes are moved, so plain boxes keep the cursor wherever setText left it.
        if (!box->inputMask().isEmpty())
            box->setCursorPosition(0);
    }
    // A picture file that went missing shows the placeholder; the stored
    // path stays, so saving other changes does not drop it.
    showPicture(m_picturePath.isEmpty() ? placeholderPicture() : m_picturePath);
    // error holds whichever open or read failed last.
    if (m_loadFailed)
        m_ctx.prompt->message(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun\nSistem Mesajı : ")
                                  + error,
                              warn, Prompt::Icon::Critical);
}

frmTelDefKisi::Opened frmTelDefKisi::opened() const
{
    // Gone is tested first: a deleted contact returns before anything could set m_loadFailed.
    return m_gone ? Opened::Gone : m_loadFailed ? Opened::Unreadable : Opened::Ready;
}

void frmTelDefKisi::CustomFieldName()
{
    // The result of opening is not checked here; if the fields cannot be read, load returns
    // nullopt and the method returns without a message.
    Db::OpenDatabase();
    bool empty = false;
    const auto fields = CustomFieldStore(Db::DbConnection()).load(&empty);
    if (!fields)
        return;
    // empty set by load is treated as a damaged database: a message is shown and no label or mask
    // changes.
    if (empty) {
        m_ctx.prompt->message(QStringLiteral("Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"), warn,
                              Prompt::Icon::Critical);
        return;
    }
    QLabel *labels[] = {m_ui->Label15, m_ui->Label16, m_ui->Label17, m_ui->Label18, m_ui->Label19,
                        m_ui->Label20, m_ui->Label21, m_ui->Label22, m_ui->Label23, m_ui->Label24};
    for (int k = 0; k < 10; ++k) {
        // Expects at least ten fields, one per cf column.
        const CustomField &f = fields->at(k);
        if (f.caption.isEmpty() && f.type.isEmpty())
            continue; // no row for this column
        // The label is its box's buddy: an "&" of the caption would make a shortcut.
        labels[k]->setText(PlainText::noShortcut(f.caption) + QStringLiteral(" :"));
        // A box is switched only when its mask differs from dateMask; a plain box's text passes
        // through fillDateBox, so a date shows as its day and anything else is kept as a stored
        // non-date.
        if (f.isDate()) {
            if (m_custom[k]->inputMask() != dateMask) {
                const QString typed = m_custom[k]->inputMask().isEmpty() ? m_custom[k]->text() : QString();
                m_custom[k]->setInputMask(dateMask);
                fillDateBox(m_custom[k], typed);
            }
        } else if (f.type == QLatin1String("Text") || f.type == QStringLiteral("Sayı")) {
            if (!m_custom[k]->inputMask().isEmpty()) {
                // The value is read before the mask is dropped, so a kept non-date or the masked
                // date carries over as plain text.
                const QString value = dateBoxValue(m_custom[k]);
                // The box is no longer a date box, so it forgets its kept value and the tooltip
                // that explained it.
                m_keptNoDate.remove(m_custom[k]);
                m_custom[k]->setToolTip(QString());
                m_custom[k]->setInputMask(QString());
                m_custom[k]->setText(value);
            }
        }
    }
}

bool frmTelDefKisi::save()
{
    // Checked first, before anything is read from the boxes or the database.
    if (m_loadFailed) {
        // Saving from a half-loaded dialog would rewrite the memberships and
        // the picture from what it failed to read.
        m_ctx.prompt->message(QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), warn,
                              Prompt::Icon::Critical);
        return false;
    }
    Contact c;
    c.id = m_id;
    c.GsmNo = m_ui->Text1->text();
    c.Ad = m_ui->Text2->text();
    c.Soyad = m_ui->Text3->text();
    c.Adres = m_ui->Text4->toPlainText();
    c.Sehir = m_ui->Combo1->currentText();
    c.Telefon = m_ui->Text6->text();
    c.Fax = m_ui->Text7->text();
    c.EMail = m_ui->Text8->text();
    // The date boxes' values are checked as dates, but for a stored value that
    // is no date in a box the user left alone.
    QList<std::pair<QString, QString>> dates;
    // Each date box's value is collected with its object name, so a refusal from check can name
    // the box to focus; a box still holding its stored non-date is left out of the check.
    const auto dateOf = [this, &dates](const QLineEdit *box) {
        const QString value = dateBoxValue(box);
        if (!keepsStored(box))
            dates.append({value, box->objectName()});
        return value;
    };
    c.DGun = dateOf(m_ui->MaskEdBox1);
    c.EvYil = dateOf(m_ui->MaskEdBox2);
    // Plain custom boxes are saved as typed and never checked as dates.
    for (int k = 0; k < 10; ++k)
        c.cf[k] = m_custom[k]->inputMask().isEmpty() ? m_custom[k]->text() : dateOf(m_custom[k]);

    const QString failure = QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
    QString error;
    if (!Db::OpenDatabase(&error)) {
        m_ctx.prompt->message(failure + QStringLiteral("\nSistem Mesajı : ") + error, warn, Prompt::Icon::Critical);
        return false;
    }
    QSqlDatabase db = Db::DbConnection();
    ContactStore store(db);
    // An empty focusControl marks a failure and gets the Critical icon; otherwise it is a refusal
    // about one box and gets Information.
    if (const auto refusal = ContactEditing::check(c, m_gsmNo, dates, store)) {
        const bool failed = refusal->focusControl.isEmpty();
        m_ctx.prompt->message(refusal->message, refusal->title,
                              failed ? Prompt::Icon::Critical : Prompt::Icon::Information);
        // When the box sits directly on a page of SSTab1, that page is shown first so the focused
        // box is visible.
        if (auto *w = findChild<QWidget *>(refusal->focusControl)) {
            if (QWidget *tab = w->parentWidget(); tab && m_ui->SSTab1->indexOf(tab) >= 0)
                m_ui->SSTab1->setCurrentWidget(tab);
            w->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }
    // With no picture path, c.resim is never assigned; otherwise the file is copied into the
    // pictures folder under the GSM number and the copy's path is stored.
    if (!m_picturePath.isEmpty()) {
        const auto stored =
            ContactEditing::storePicture(QDir(m_ctx.dataFolder).filePath(QStringLiteral("pictures")), c.GsmNo, m_picturePath);
        if (!stored) {
            m_ctx.prompt->message(failure, warn, Prompt::Icon::Critical);
            return false;
        }
        c.resim = *stored;
    }
    QList<qint64> groups;
    // Memberships are exactly the checked top-level items; unchecked groups are not sent.
    for (int i = 0; i < m_ui->TreeView1->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_ui->TreeView1->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            groups << item->data(0, Qt::UserRole).toLongLong();
    }
    // Written off the GUI thread: while another program holds data.mdb the
    // window keeps painting, and when it holds it too long the editor stays
    // open with everything typed.
    bool gone = false;
    // The lambda captures c and gone by reference, so ContactStore::save can set c.id and report a
    // deleted contact back here.
    const PageWrite::Result written = PageWrite::run(
        *m_ctx.prompt, [&](const QSqlDatabase &on, QString *why) { return ContactStore(on).save(c, groups, why, &gone); },
        warn);
    // A busy write returns false, so the dialog stays open with its contents.
    if (written.outcome == PageWrite::Outcome::Busy)
        return false;
    error = written.error;
    if (!written.written()) {
        if (!gone) {
            m_ctx.prompt->message(failure + QStringLiteral("\nSistem Mesajı : ") + error, warn, Prompt::Icon::Critical);
            return false;
        }
        // Deleted by another program while this dialog was open: what was
        // typed is kept, as a new contact when the user wants it.
        if (m_ctx.prompt->message(QStringLiteral("Bu kişi siz düzenlerken silinmiş.\n"
                                                 "Yazdıklarınız yeni bir kişi olarak kaydedilsin mi?"),
                                  warn, Prompt::Icon::Question, Prompt::Buttons::YesNo)
            != Prompt::Answer::Yes)
            return false;
        // Id 0 makes the next pass insert a new contact; the cleared number leaves check no
        // opened-with number to compare against.
        m_id = 0;
        m_gsmNo.clear();
        return save();
    }
    // The dialog's state now matches the written row, so contactId() and picturePath() report the
    // stored id and the copied picture.
    m_id = c.id;
    m_gsmNo = c.GsmNo;
    m_picturePath = c.resim;
    return true;
}

void frmTelDefKisi::fillDateBox(QLineEdit *box, const QString &stored)
{
    bool notDate = false;
    // storedForm gives the box text and sets notDate when the stored value cannot be shown as a
    // date.
    const QString form = ContactDate::storedForm(stored, &notDate);
    if (notDate) {
        m_keptNoDate.insert(box, stored);
        box->setToolTip(PlainText::toolTip(QStringLiteral("Kayıtlı değer tarih değil, olduğu gibi korunur: ") + stored));
    } else {
        // Refilling a box that once kept a non-date drops that kept value and its tooltip.
        m_keptNoDate.remove(box);
        box->setToolTip(QString());
    }
    // A date an import left in another form fills the box as its day.
    box->setText(notDate ? QString() : form);
}

bool frmTelDefKisi::keepsStored(const QLineEdit *box) const
{
    // QLineEdit::setText clears isModified, so a box counts as edited only after the user has
    // typed into it.
    return m_keptNoDate.contains(box) && !box->isModified();
}

QString frmTelDefKisi::dateBoxValue(const QLineEdit *box) const
{
    // Otherwise the masked text is turned into the stored form by maskedDateValue.
    return keepsStored(box) ? m_keptNoDate.value(box) : maskedDateValue(box->text());
}

void frmTelDefKisi::changePicture()
{
    // Only .jpg files are offered; a cancelled dialog returns an empty name and nothing changes.
    const QString file = m_ctx.prompt->openFileName(QString(), QString(), QStringLiteral("Resim Dosyaları (*.jpg)"));
    if (file.isEmpty())
        return;
    const ShownPicture picture = ShownPicture::readFor(m_ui->Image2, file);
    // An unreadable file shows its error and keeps the current picture and path.
    if (picture.isNull()) {
        m_ctx.prompt->message(picture.error, warn, Prompt::Icon::Critical);
        return;
    }
    m_ui->Image2->setPixmap(picture.pixmap());
    // Only the chosen file's path is remembered; save copies it into the pictures folder.
    m_picturePath = file;
}

void frmTelDefKisi::clearPicture()
{
    showPicture(placeholderPicture());
    // With the path empty, save leaves c.resim unassigned.
    m_picturePath.clear();
}
