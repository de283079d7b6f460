/*
 * Drives the outside-connection form: the kind combo picks a stacked page, the ODBC lists are read
 * the first time ODBC is shown, and collect() turns the chosen kind's fields into a description
 * plus password. accept() closes only when collect succeeds with reasons shown, and modalAsker
 * wraps one modal run so callers get the result or nullopt.
 */
#include "ui/outsideconnectiondialog.h"

#include "core/platform/prompt.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPushButton>

namespace {
const QString Uyari = QStringLiteral("Uyarı");
} // namespace

OutsideConnectionDialog::Asker OutsideConnectionDialog::modalAsker(Prompt &prompt)
{
    return [&prompt](QWidget *parent) -> std::optional<Result> {
        OutsideConnectionDialog dialog(prompt, parent);
        // The caller disables its window while the dialog is open; a child window
        // can still be enabled on its own.
        dialog.setEnabled(true);
        // accept() has already checked these same fields with reasons shown, so collecting again
        // quietly yields the accepted result.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.collect(false);
    };
}

OutsideConnectionDialog::OutsideConnectionDialog(Prompt &prompt, QWidget *parent) : QDialog(parent), m_prompt(prompt)
{
    m_ui.setupUi(this);
    m_ui.buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Tamam"));
    m_ui.buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("İptal"));
    connect(m_ui.buttons, &QDialogButtonBox::accepted, this, &OutsideConnectionDialog::accept);
    connect(m_ui.buttons, &QDialogButtonBox::rejected, this, &OutsideConnectionDialog::reject);
    connect(m_ui.cmdBrowse, &QPushButton::clicked, this, &OutsideConnectionDialog::browse);
    connect(m_ui.cboKind, &QComboBox::currentIndexChanged, this, &OutsideConnectionDialog::kindChanged);
    // The ODBC choice that is not taken stays greyed, so the form shows which one counts.
    auto odbcChoice = [this] {
        m_ui.cboDsn->setEnabled(m_ui.optDsn->isChecked());
        m_ui.cboDriver->setEnabled(m_ui.optDriver->isChecked());
        m_ui.txtOdbcFile->setEnabled(m_ui.optDriver->isChecked());
    };
    // Connecting optDsn alone covers both choices when the two buttons are exclusive, since
    // checking optDriver unchecks optDsn and fires its toggled signal.
    connect(m_ui.optDsn, &QRadioButton::toggled, this, odbcChoice);
    // Run once by hand so the greyed state and the shown page match the initial values before any
    // signal fires.
    odbcChoice();
    kindChanged(m_ui.cboKind->currentIndex());
}

void OutsideConnectionDialog::kindChanged(int index)
{
    m_ui.stkKind->setCurrentIndex(index);
    // The combo index is read as an OutsideConnection::Kind, so the combo's order must follow the
    // enum; the lists are filled only while both are empty, so returning to ODBC does not read
    // them again.
    if (index == int(OutsideConnection::Kind::Odbc) && m_ui.cboDriver->count() == 0 && m_ui.cboDsn->count() == 0)
        fillOdbcLists();
}

void OutsideConnectionDialog::fillOdbcLists()
{
    // Names only: unixODBC's registry decides which library a driver is.
    m_ui.cboDsn->clear();
    m_ui.cboDsn->addItems(OutsideDb::odbcDataSources());
    m_ui.cboDriver->clear();
    m_ui.cboDriver->addItems(OutsideDb::odbcDrivers());
    // With no data source but at least one driver, the driver choice is preselected.
    if (m_ui.cboDsn->count() == 0 && m_ui.cboDriver->count() > 0)
        m_ui.optDriver->setChecked(true);
}

void OutsideConnectionDialog::browse()
{
    const QString path = m_prompt.openFileName(QStringLiteral("Veritabanı Dosyası"),
                                               QFileInfo(m_ui.txtFile->text()).absolutePath(),
                                               QStringLiteral("SQLite Veritabanı (*.db *.sqlite *.sqlite3 *.db3);;"
                                                              "Tüm Dosyalar (*)"));
    // An empty path means the file dialog was cancelled, and the field keeps its text.
    if (!path.isEmpty())
        m_ui.txtFile->setText(path);
}

std::optional<OutsideConnectionDialog::Result> OutsideConnectionDialog::collect(bool showReason)
{
    // refuse always yields nullopt; the message and focus move happen only when showReason is
    // true.
    auto refuse = [&](const QString &text, QWidget *focus) -> std::optional<Result> {
        if (showReason) {
            m_prompt.message(text, Uyari, Prompt::Icon::Information);
            focus->setFocus();
        }
        return std::nullopt;
    };
    Result r;
    r.connection.kind = OutsideConnection::Kind(m_ui.cboKind->currentIndex());
    switch (r.connection.kind) {
    case OutsideConnection::Kind::SQLite:
        r.connection.file = m_ui.txtFile->text().trimmed();
        if (r.connection.file.isEmpty())
            return refuse(QStringLiteral("Lütfen Veritabanı Dosyasını Seçiniz"), m_ui.txtFile);
        // The path must name an existing regular file; a folder or missing path is refused, and
        // the file is not opened here.
        if (!QFileInfo(r.connection.file).isFile())
            return refuse(QStringLiteral("Veritabanı Dosyası Bulunamadı"), m_ui.txtFile);
        break;
    case OutsideConnection::Kind::PostgreSQL:
        r.connection.host = m_ui.txtHost->text().trimmed();
        r.connection.port = m_ui.spnPort->value();
        r.connection.database = m_ui.txtDatabase->text().trimmed();
        r.connection.user = m_ui.txtPgUser->text().trimmed();
        // The password is not trimmed, since spaces may belong to it; only the database name is
        // required, so host and user may be empty.
        r.password = m_ui.txtPgPassword->text();
        if (r.connection.database.isEmpty())
            return refuse(QStringLiteral("Lütfen Veritabanı Adını Giriniz"), m_ui.txtDatabase);
        break;
    case OutsideConnection::Kind::Odbc:
        // Only the chosen ODBC way is filled: a DSN leaves driver and file empty, a driver leaves
        // the DSN empty.
        if (m_ui.optDsn->isChecked()) {
            r.connection.dsn = m_ui.cboDsn->currentText();
            if (r.connection.dsn.isEmpty())
                return refuse(QStringLiteral("Lütfen Bir ODBC Veri Kaynağı Seçiniz"), m_ui.cboDsn);
        } else {
            r.connection.driver = m_ui.cboDriver->currentText();
            r.connection.file = m_ui.txtOdbcFile->text().trimmed();
            if (r.connection.driver.isEmpty())
                return refuse(QStringLiteral("Lütfen Bir ODBC Sürücüsü Seçiniz"), m_ui.cboDriver);
        }
        r.connection.user = m_ui.txtOdbcUser->text().trimmed();
        r.password = m_ui.txtOdbcPassword->text();
        break;
    }
    return r;
}

void OutsideConnectionDialog::accept()
{
    if (collect(true))
        QDialog::accept();
}
