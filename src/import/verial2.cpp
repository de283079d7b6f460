/*
 * Dialog where the user maps an outside table's columns to contact fields and starts the import.
 * Its check boxes Check1..Check21 and lists Combo1..Combo20 are found by name per field number.
 * mapping() reads them into an OutsideTableImport::Mapping that both the run and AlanGetir use.
 * load must succeed before the mapping means anything: it fills the group list, the custom
 * captions and every list with the table's column names. While a run goes on, m_running blocks the
 * buttons, reject and the close event, and ImportMeter shows the figures.
 */
#include "import/verial2.h"

#include "core/appstate.h"
#include "core/db/database.h"
#include "core/platform/prompt.h"
#include "import/groupchoice.h"
#include "import/importmeter.h"
#include "ui/appcontext.h"
#include "ui/stoppablewait.h"
#include "ui/plaintext.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QScreen>

#include <optional>

namespace {
const QString warn = QStringLiteral("Uyarı");
}

VeriAl2::VeriAl2(AppContext &ctx, QWidget *parent)
    : QDialog(parent), m_ctx(ctx), m_ui(std::make_unique<Ui::VeriAl2>())
{
    m_ui->setupUi(this);
    // Fixed border, no close box: the window closes through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    setModal(true);
    m_ui->Frame2->hide();
    // Lists start with no selection, so an untouched list maps to column -1.
    for (int field = 1; field <= 21; ++field)
        if (QComboBox *list = listOf(field))
            list->setCurrentIndex(-1);

    m_meter = new ImportMeter(*ctx.state,
                              {m_ui->lblDisVeriKaySay, m_ui->lblDisVeriSatirSay, m_ui->lblIslemHizi, m_ui->ProgressBar1},
                              this);
    connect(m_ui->cmdTamam, &TavXpButton::Click, this, &VeriAl2::DisKaynakVeriAl);
    connect(m_ui->cmdVazgec, &TavXpButton::Click, this, &VeriAl2::reject);
    connect(m_ui->cmdYeniGrup, &TavXpButton::Click, this, &VeriAl2::newGroup);

    // Centred on the parent's screen when there is a parent, else on its own.
    if (const QScreen *screen = parent ? parent->screen() : this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

VeriAl2::~VeriAl2() = default;

QCheckBox *VeriAl2::checkOf(int field) const
{
    // One check box per field number, including 11, the group box; numbers outside 1..21 give
    // nullptr.
    return (field >= 1 && field <= 21) ? findChild<QCheckBox *>(QStringLiteral("Check%1").arg(field)) : nullptr;
}

QComboBox *VeriAl2::listOf(int field) const
{
    // The custom fields' lists are numbered one lower than their check boxes.
    if (OutsideTableImport::valueOfField(field) < 0)
        return nullptr;
    // Field 12 finds Combo11 and field 21 finds Combo20; field 11 has no list.
    return findChild<QComboBox *>(QStringLiteral("Combo%1").arg(field <= 10 ? field : field - 1));
}

void VeriAl2::loadFailed()
{
    m_ctx.prompt->message(QStringLiteral("Bir Hata Oluştu Lütfen Program Yöneticiniz İle Görüşün"), warn,
                          Prompt::Icon::Critical);
}

bool VeriAl2::load()
{
    QString error;
    // Either failure shows the same fixed message; the error text is only collected.
    if (!Db::OpenDatabase(&error) || !fillImportGroupBox(m_ui->DataCombo1, &error)) {
        loadFailed();
        return false;
    }
    if (m_ui->DataCombo1->count() > 0)
        m_ui->DataCombo1->setCurrentIndex(0);
    m_ui->lblDisVeriSatirSay->setText(QStringLiteral("0"));

    const auto captions = OutsideTableImport::customCaptions(Db::DbConnection(), &error);
    if (!captions) {
        loadFailed();
        return false;
    }
    m_captions = *captions;
    // Custom field k's check box is field 12+k, so caption 0 labels Check12.
    for (int k = 0; k < m_captions.size(); ++k) {
        checkOf(12 + k)->setText(PlainText::noShortcut(m_captions.at(k)));
        // Its list named by the field's caption too, as a screen reader reads it beside the box.
        if (QComboBox *list = listOf(12 + k))
            list->setAccessibleName(m_captions.at(k) + QStringLiteral(" Kaynağı"));
    }

    // The connection text is parsed first; the table's rows are then read whole by m_source.
    const auto connection = OutsideConnection::fromText(strCon, &error);
    if (!connection || !m_source.load(*connection, m_password, strTable, &error)) {
        loadFailed();
        return false;
    }
    const QStringList names = m_source.columnNames();
    for (int field = 1; field <= 21; ++field) {
        if (QComboBox *list = listOf(field)) {
            // Every list holds the column names in the same order, so a list's index is the column
            // position the Mapping expects; the index is reset afterwards because adding to an
            // empty list selects its first item.
            list->addItems(names);
            list->setCurrentIndex(-1);
        }
    }
    return true;
}

OutsideTableImport::Mapping VeriAl2::mapping() const
{
    OutsideTableImport::Mapping m;
    for (int field = 1; field <= 21; ++field) {
        const int value = OutsideTableImport::valueOfField(field);
        if (value < 0)
            continue;
        m.ticked[value] = checkOf(field)->isChecked();
        // An unselected list gives -1, which checkMapping reports for a ticked field.
        m.column[value] = listOf(field)->currentIndex();
    }
    return m;
}

QString VeriAl2::AlanGetir(int gell) const
{
    // The mapping is rebuilt from the boxes on each call, so the value follows what the window
    // shows now.
    return m_source.fieldValue(mapping(), gell);
}

void VeriAl2::newGroup()
{
    // Ignored during a run, or when no new-group dialog is provided.
    if (m_running || !m_ctx.openNewGroup)
        return;
    m_ctx.openNewGroup(this);
    Db::OpenDatabase();
    // Refilled so a group just created can be chosen.
    fillImportGroupBox(m_ui->DataCombo1); // the group dialog reports its own failures
}

void VeriAl2::setRunning(bool on)
{
    m_running = on;
    m_ui->cmdTamam->setEnabled(!on);
    m_ui->cmdVazgec->setEnabled(!on);
    m_ui->cmdYeniGrup->setEnabled(!on);
    m_ui->Frame3->setVisible(!on);
    m_ui->Frame2->setVisible(on);
    if (!on)
        m_meter->stop();
}

void VeriAl2::DisKaynakVeriAl()
{
    if (m_running)
        return;
    // Read once, so the check and the run use the same mapping.
    const OutsideTableImport::Mapping map = mapping();
    const bool groupMode = m_ui->Check11->isChecked();
    // A group counts as chosen only with a current index and non-empty text.
    const bool groupChosen = m_ui->DataCombo1->currentIndex() >= 0 && !m_ui->DataCombo1->currentText().isEmpty();
    const QString problem =
        OutsideTableImport::checkMapping(m_source.rowCount() > 0, map, m_captions, groupMode, groupChosen);
    if (!problem.isEmpty()) {
        m_ctx.prompt->message(problem, warn, Prompt::Icon::Information);
        return;
    }
    // Without the group box ticked, 0 is passed as the group id.
    const qint64 groupId = groupMode ? m_ui->DataCombo1->currentData().toLongLong() : 0;

    QString error;
    if (!Db::OpenDatabase(&error)) {
        m_ctx.prompt->message(QStringLiteral("Veritabanı açılamadı, hiçbir kayıt aktarılmadı.\n") + error, warn,
                              Prompt::Icon::Critical);
        return;
    }
    setRunning(true);
    // Re-enables the window on every early return; dismissed on success because the dialog then
    // closes.
    auto restore = qScopeGuard([this] { setRunning(false); });
    m_meter->clear();
    m_ui->lblDisVeriSatirSay->setText(QStringLiteral("0"));

    // The box over the window counts the rows with a "Vazgeç" (Escape does the
    // same): a stopped run keeps the rows it wrote, whole, and says how many.
    // It shows the window's own figures (ImportMeter), not a count of its own.
    auto wait = std::make_optional<StoppableWait>(*m_ctx.state, this, false);
    OutsideTableImport::Hooks hooks;
    hooks.started = [this](int rows) { m_meter->started(rows); };
    hooks.finished = [this] { m_meter->finished(); };
    hooks.yield = [] { QCoreApplication::processEvents(); };
    // A program ending stops the run as the user's Vazgeç would.
    hooks.stopped = [&wait] { return wait->stopped() || OffThread::ending(); };
    QString message;
    const bool done = m_source.run(Db::DbConnection(), map, groupId, m_ctx.state, hooks, &message);
    wait.reset();
    if (!done) {
        // A group deleted meanwhile gets the information icon and a refilled list to choose again;
        // a stopped run is also information, any other failure is critical.
        const bool groupGone = message == ContactImporter::groupGoneText();
        m_ctx.prompt->message(message, warn,
                              groupGone || m_source.stopped() ? Prompt::Icon::Information : Prompt::Icon::Critical);
        if (groupGone)
            fillImportGroupBox(m_ui->DataCombo1);
        return;
    }
    m_meter->stop();
    m_ui->Frame1->hide();
    m_ctx.prompt->message(message, QStringLiteral("Bilgi"), Prompt::Icon::Information);
    restore.dismiss();
    // Cleared by hand since the guard was dismissed, so the buttons stay disabled while the dialog
    // closes.
    m_running = false;
    accept();
}

void VeriAl2::rowTick()
{
    m_meter->rowTick();
}

void VeriAl2::speedTick()
{
    m_meter->speedTick();
}

void VeriAl2::reject()
{
    if (m_running)
        return; // nothing closes the window while an import runs
    QDialog::reject();
}

void VeriAl2::closeEvent(QCloseEvent *event)
{
    // Close attempts are ignored while a run goes on, as in reject.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
