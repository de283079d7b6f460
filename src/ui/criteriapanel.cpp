/*
 * Builds the contact criteria panel from its form and turns what its controls hold into a
 * ContactCriteria. load sets both date pickers, reads each custom row's caption and input mask
 * from the database, and fills the province list. criteria() reads the controls, and FiltreOlustur
 * builds the conditions from them, showing any refusal's message and moving the focus. The ten
 * custom rows live in three parallel arrays (check box, box, stored caption) indexed 0 to 9.
 * setCustomColumns lays those rows out in one column or two and resizes the panel to fit.
 */
#include "ui/criteriapanel.h"
#include "ui_criteriapanel.h"

#include "core/db/customfieldstore.h"
#include "core/platform/prompt.h"
#include "core/text/provinces.h"
#include "ui/plaintext.h"

namespace {
// Two digits, two digits and four digits separated by dots, with '_' for blank positions; a box
// carrying any mask is read as a date by customValue.
const QString dateMask = QStringLiteral("99.99.9999;_");
} // namespace

CriteriaPanel::CriteriaPanel(QWidget *parent) : QWidget(parent), m_ui(std::make_unique<Ui::CriteriaPanel>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("CriteriaPanel"));
    // Index k of m_customChecks, m_customBoxes and m_customCaptions always names the same custom
    // row.
    m_customChecks = {m_ui->cfl_01, m_ui->cfl_02, m_ui->cfl_03, m_ui->cfl_04, m_ui->cfl_05,
                      m_ui->cfl_06, m_ui->cfl_07, m_ui->cfl_08, m_ui->cfl_09, m_ui->cfl_10};
    m_customBoxes = {m_ui->cf_01, m_ui->cf_02, m_ui->cf_03, m_ui->cf_04, m_ui->cf_05,
                     m_ui->cf_06, m_ui->cf_07, m_ui->cf_08, m_ui->cf_09, m_ui->cf_10};
    for (int k = 0; k < 10; ++k) {
        // The design caption stands as the row's caption until CustomFieldName finds a stored one.
        m_customCaptions[k] = m_customChecks[k]->text();
        // Each box named apart, by its field; the caption, once read, names it instead.
        m_customBoxes[k]->setAccessibleName(QStringLiteral("Özel Tanım %1").arg(k + 1));
    }

    // The number, first name and surname boxes each tick their own check box when typed into and
    // untick it when cleared.
    const std::pair<QLineEdit *, QCheckBox *> texts[] = {
        {m_ui->Text_1, m_ui->Check_1}, {m_ui->Text_2, m_ui->Check_2}, {m_ui->Text_3, m_ui->Check_3}};
    for (const auto &[box, check] : texts) {
        connect(box, &QLineEdit::textChanged, check,
                [check](const QString &t) { check->setChecked(!t.isEmpty()); });
    }
    for (int k = 0; k < 10; ++k) {
        // A masked box's text() keeps the mask's dots even when empty, so the tick goes by
        // customValue instead of the raw text.
        connect(m_customBoxes[k], &QLineEdit::textChanged, this,
                [this, k] { m_customChecks[k]->setChecked(!customValue(k).isEmpty()); });
    }
}

CriteriaPanel::~CriteriaPanel() = default;

void CriteriaPanel::load(Prompt &prompt, QSqlDatabase db, const QDate &today)
{
    m_ui->DTPicker_3->setDate(today);
    m_ui->DTPicker_4->setDate(today);
    CustomFieldName(prompt, db);
    // Cleared first so a second load does not list the provinces twice.
    m_ui->Combo1->clear();
    m_ui->Combo1->addItems(Provinces::names());
    // No province is chosen, so criteria() reads an empty province until the user picks one.
    m_ui->Combo1->setCurrentIndex(-1);
}

void CriteriaPanel::CustomFieldName(Prompt &prompt, QSqlDatabase db)
{
    bool empty = false;
    const auto fields = CustomFieldStore(db).load(&empty);
    // A failed load leaves every caption and mask as it was and shows nothing.
    if (!fields)
        return;
    if (empty) {
        prompt.message(QStringLiteral("Veri Tabanı Bozulmuş. Lütfen Sistem Yöneticinize Başvurun"),
                       QStringLiteral("Uyarı"), Prompt::Icon::Critical);
        return;
    }
    for (int k = 0; k < 10; ++k) {
        const CustomField &f = fields->at(k);
        if (f.type.isEmpty() && f.caption.isEmpty())
            continue; // no row for this column: the design caption stays
        // The caption is kept as stored, because criteria() hands that form on with the row's
        // value.
        m_customCaptions[k] = f.caption;
        m_customChecks[k]->setText(PlainText::noShortcut(f.caption));
        if (!f.caption.isEmpty()) // told apart from its check box, which the caption names
            m_customBoxes[k]->setAccessibleName(QStringLiteral("Aranacak ") + PlainText::noShortcut(f.caption));
        // Date fields get the date mask, "Text" and "Sayı" fields lose any mask, and any other
        // type keeps the mask the box already had.
        if (f.isDate())
            m_customBoxes[k]->setInputMask(dateMask);
        else if (f.type == QLatin1String("Text") || f.type == QStringLiteral("Sayı"))
            m_customBoxes[k]->setInputMask(QString());
    }
}

QString CriteriaPanel::customValue(int k) const
{
    const QLineEdit *box = m_customBoxes[k];
    // A masked box holds a date, so its text goes through maskedDateValue.
    return box->inputMask().isEmpty() ? box->text() : maskedDateValue(box->text());
}

ContactCriteria CriteriaPanel::criteria() const
{
    ContactCriteria c;
    c.gsmNo = {m_ui->Check_1->isChecked(), m_ui->Text_1->text()};
    c.ad = {m_ui->Check_2->isChecked(), m_ui->Text_2->text()};
    c.soyad = {m_ui->Check_3->isChecked(), m_ui->Text_3->text()};
    // An index of -1 (as load leaves it) gives an empty province rather than whatever text the
    // combo box holds.
    c.sehir = {m_ui->Check_4->isChecked(), m_ui->Combo1->currentIndex() < 0 ? QString() : m_ui->Combo1->currentText()};
    // Any state other than unchecked, including partly checked, sets the flag.
    c.dgun = {m_ui->Check_5->isChecked(), m_ui->DTPicker_3->date(), m_ui->Check_7->checkState() != Qt::Unchecked};
    c.evyil = {m_ui->Check_6->isChecked(), m_ui->DTPicker_4->date(), m_ui->Check_8->checkState() != Qt::Unchecked};
    for (int k = 0; k < 10; ++k)
        c.custom[k] = {m_customChecks[k]->isChecked(), m_customCaptions[k], customValue(k)};
    c.customDayMonth = m_ui->Check_19->checkState() != Qt::Unchecked;
    return c;
}

ContactCriteria::Result CriteriaPanel::FiltreOlustur(Prompt &prompt, QSqlDatabase db)
{
    ContactCriteria::Result r = criteria().build(CustomFieldStore(db));
    if (r.kind == ContactCriteria::Result::Kind::Refused) {
        prompt.message(r.message, QStringLiteral("Uyarı"), Prompt::Icon::Information);
        // focusControl is an object name looked up among the panel's descendants; when no widget
        // has that name, the focus stays where it was.
        if (auto *w = findChild<QWidget *>(r.focusControl))
            w->setFocus(Qt::OtherFocusReason);
    }
    return r;
}

void CriteriaPanel::setCustomColumns(int columns)
{
    QRect frame = m_ui->FrameOzel->geometry();
    // With two columns, k = 7 gives column 1 and row 2: the check box goes to (214, 68) and the
    // box to (316, 66). Check_19 sits under the fifth row at y 140, and the frame is 20 + 144 + 4
    // = 168 high.
    if (columns == 2) {
        for (int k = 0; k < 10; ++k) {
            const int col = k / 5, row = k % 5;
            m_customChecks[k]->setGeometry(8 + col * 206, 20 + row * 24, 100, 17);
            m_customBoxes[k]->setGeometry(110 + col * 206, 18 + row * 24, 90, 20);
        }
        m_ui->Check_19->move(8, 20 + 5 * 24);
        frame.setSize(QSize(418, 20 + 6 * 24 + 4));
    } else {
        for (int k = 0; k < 10; ++k) {
            m_customChecks[k]->setGeometry(8, 20 + k * 24, 104, 17);
            m_customBoxes[k]->setGeometry(114, 18 + k * 24, 100, 20);
        }
        m_ui->Check_19->move(8, 260);
        frame.setSize(QSize(222, 288));
    }
    m_ui->FrameOzel->setGeometry(frame);
    // QRect's right() and bottom() are inclusive, hence the +1. The panel covers FrameOzel's right
    // edge and whichever frame reaches lower.
    resize(frame.right() + 1, std::max(frame.bottom(), m_ui->FrameGenel->geometry().bottom()) + 1);
}

QLineEdit *CriteriaPanel::gsmBox() const
{
    return m_ui->Text_1;
}
