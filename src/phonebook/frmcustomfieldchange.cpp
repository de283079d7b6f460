/*
 * Edits the captions and types of the ten custom contact fields. The constructor gathers the ten
 * caption boxes and ten type combos into parallel lists, fills each combo with the store's types
 * and then calls load to fill the rows from CustomFieldStore. "Tamam" calls save, which refuses
 * while a row has no type and otherwise writes all ten fields through PageWrite. The dialog is
 * accepted only when that write happened.
 */
#include "phonebook/frmcustomfieldchange.h"
#include "ui_frmcustomfieldchange.h"

#include "core/db/customfieldstore.h"
#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "ui/appcontext.h"
#include "ui/dialogkeys.h"
#include "ui/pagewrite.h"

namespace {
const QString failureText = QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
}

frmCustomFieldChange::frmCustomFieldChange(AppContext &ctx, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ctx(ctx),
      m_ui(std::make_unique<Ui::frmCustomFieldChange>())
{
    m_ui->setupUi(this);
    setFixedSize(size());
    m_captions = {m_ui->Text9,  m_ui->Text10, m_ui->Text11, m_ui->Text12, m_ui->Text13,
                  m_ui->Text14, m_ui->Text15, m_ui->Text16, m_ui->Text17, m_ui->Text18};
    m_types = {m_ui->Combo1, m_ui->Combo2, m_ui->Combo3, m_ui->Combo4, m_ui->Combo5,
               m_ui->Combo6, m_ui->Combo7, m_ui->Combo8, m_ui->Combo9, m_ui->Combo10};
    for (QComboBox *c : m_types) {
        c->addItems(CustomFieldStore::types());
        // Index -1 leaves the box blank until load sets it; save treats a row still at -1 as one
        // load never reached.
        c->setCurrentIndex(-1);
    }
    DialogKeys::install(this, m_ui->TavXpButton1, m_ui->Text9);
    connect(m_ui->TavXpButton1, &TavXpButton::Click, this, [this] {
        if (save())
            accept();
    });
    connect(m_ui->TavXpButton2, &TavXpButton::Click, this, &QDialog::reject);
    load();
}

frmCustomFieldChange::~frmCustomFieldChange() = default;

void frmCustomFieldChange::load()
{
    Db::OpenDatabase();
    bool empty = false;
    const auto fields = CustomFieldStore(Db::DbConnection()).load(&empty);
    // A read that succeeded but returned no rows gets its own message; the rows stay blank and
    // save refuses them.
    if (fields && empty) {
        m_ctx.prompt->message(QStringLiteral("Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"),
                              QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    // Rows fill in order and stop at the first unknown type: with row 4 unknown, rows 1 to 3 are
    // filled, 4 to 10 stay blank and the failure text follows. Only reaching the last row returns
    // quietly; a failed read skips the loop.
    for (int k = 0; fields && k < CustomFieldStore::FieldCount; ++k) {
        const CustomField &f = fields->at(k);
        const int type = CustomFieldStore::types().indexOf(f.type);
        if (type < 0)
            break; // no row for this column, or a type the lists do not offer
        m_captions[k]->setText(f.caption);
        m_types[k]->setCurrentIndex(type);
        if (k == CustomFieldStore::FieldCount - 1)
            return;
    }
    m_ctx.prompt->message(failureText, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
}

bool frmCustomFieldChange::save()
{
    QList<CustomField> fields;
    for (int k = 0; k < CustomFieldStore::FieldCount; ++k) {
        // After a load that stopped part-way a row may hold no type: writing
        // its design text would overwrite the stored field.
        if (m_types[k]->currentIndex() < 0) {
            m_ctx.prompt->message(failureText, QStringLiteral("Uyarı"), Prompt::Icon::Critical);
            return false;
        }
        // Row k is written by name to column k + 1, not by its position in the loaded list.
        fields.append({CustomFieldStore::columnName(k + 1), m_captions[k]->text(), m_types[k]->currentText()});
    }
    // `fields` is captured by reference, as run returns its Result before save goes on.
    const PageWrite::Result written = PageWrite::run(
        *m_ctx.prompt,
        [&fields](const QSqlDatabase &db, QString *error) { return CustomFieldStore(db).save(fields, error); });
    // Only a Failed outcome gets a box here; every outcome not written returns false, so the
    // dialog stays open.
    if (written.outcome == PageWrite::Outcome::Failed)
        m_ctx.prompt->message(written.failureText(failureText), QStringLiteral("Uyarı"), Prompt::Icon::Critical);
    return written.written();
}
