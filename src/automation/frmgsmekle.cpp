/*
 * A modal picker listing phone book contacts from TelDef, narrowed through NameFilter by the two
 * name boxes. "Ekle" copies the current row's GsmNo into the caller's line edit and accepts. Load
 * and filter errors end in one critical message; a failed first load still shows the dialog with
 * whatever the model holds.
 */
#include "automation/frmgsmekle.h"

#include "core/platform/prompt.h"
#include "ui/contactlistmodel.h"
#include "ui/gridcolumns.h"
#include "ui/namefilter.h"
#include "ui/readfailure.h"

#include <QLineEdit>

frmGsmEkle::frmGsmEkle(Prompt &prompt, QLineEdit *txtGelen, QWidget *parent)
    : QDialog(parent), m_prompt(prompt), m_txtGelen(txtGelen)
{
    m_ui.setupUi(this);
    setFixedSize(size());
    // Every contact in table order; the filter only narrows it.
    m_contacts = new ContactListModel(QStringLiteral("SELECT GsmNo, Ad, Soyad FROM TelDef"), QStringLiteral("id"), {},
                                      QStringLiteral("id"), this);
    // The filter reloads m_contacts itself; after each applied run the column widths are set
    // again, as after the first load.
    m_filter = new NameFilter(m_ui.Text1, m_ui.Check1, m_ui.Text2, m_ui.Check2, m_contacts, this);
    connect(m_filter, &NameFilter::applied, this, [this] { SetGridColumns(); });
    connect(m_filter, &NameFilter::failed, this, &frmGsmEkle::failed);
    connect(m_ui.TavXpButton1, &TavXpButton::Click, this, &frmGsmEkle::onEkle);
    connect(m_ui.TavXpButton2, &TavXpButton::Click, this, &QDialog::reject);

    QString error;
    if (!m_contacts->reload(&error))
        failed(error);
    m_ui.DataGrid1->setModel(m_contacts);
    SetGridColumns();
    // The first row is made current so "Ekle" works without a click; an empty list leaves no
    // current index, and onEkle then returns without closing.
    if (m_contacts->rowCount() > 0)
        m_ui.DataGrid1->setCurrentIndex(m_contacts->index(0, 0));
}

void frmGsmEkle::failed(const QString &error)
{
    m_prompt.message(withDatabaseText(QStringLiteral("Tanımlanamıyan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), error),
                     QStringLiteral("Uyarı"), Prompt::Icon::Critical);
}

void frmGsmEkle::SetGridColumns()
{
    GridColumns::setNumberColumnWidth(m_ui.DataGrid1, 0, 1050 / 15);
    m_ui.DataGrid1->setColumnWidth(1, 1300 / 15);
    m_ui.DataGrid1->setColumnWidth(2, 1300 / 15);
}

void frmGsmEkle::onEkle()
{
    const QModelIndex current = m_ui.DataGrid1->currentIndex();
    if (!current.isValid())
        return;
    const QString number = m_contacts->value(current.row(), QStringLiteral("GsmNo")).toString();
    // A row without a number leaves the dialog open, so another row can be picked.
    if (number.isEmpty())
        return;
    // Whole, as stored: the appointment's own check refuses a wrong form, while a
    // box that cut it to ten characters could turn it into a valid, wrong number.
    if (m_txtGelen)
        m_txtGelen->setText(number);
    accept();
}
