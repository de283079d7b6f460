#pragma once

#include "core/db/outsidedb.h"
#include "core/db/recordset.h"
#include "core/db/savedconnections.h"
#include "core/platform/prompt.h"
#include "ui/outsideconnectiondialog.h"
#include "ui/page.h"

#include "ui_frmextsms.h"

#include <QList>

struct AppContext;
class SmsLinkBar;

// Send from an outside database. Tab 0 chooses the source: a connection built
// with the connection dialog or taken from the saved ones (dbConnections), and
// one of its tables. Tab 1 reads that table into memory, narrows it with
// conditions (quoted column names, bound values), and turns every row with a
// mobile number into one personalised entry of the result screen.
//
// The current connection is its description in Text1 and its password in
// memory; every action that reads the outside database opens its own
// connection from them and closes it when done.
class frmExtSMS : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmExtSMS");
    static inline const QString SendType = QStringLiteral("Dış Kaynak SMS Gönder");

    explicit frmExtSMS(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;

    // The connection dialog "Bağlantı Oluştur" shows; tests put a scripted one here.
    void setConnectionAsker(OutsideConnectionDialog::Asker asker) { m_asker = std::move(asker); }

    void ComboDoldur();
    void GridAyar();

    const Ui::frmExtSMS &form() const { return m_ui; }
    SmsLinkBar *linkBar() const { return m_bar; }
    // The rows of the table read (narrowed by the filter), as the grid shows them.
    const OutsideRows &records() const { return m_records; }
    const QList<OutsideCondition> &conditions() const { return m_conditions; }
    // The saved connection that DataGrid1 shows as current; -1 when none.
    int currentSavedRow() const;

private:
    // Tab 0
    void createConnection(); // "Bağlantı Oluştur"
    void saveConnection();   // "Bağlantıyı Kaydet"
    void useSaved();         // "Seçili Bağlantıyı Kullan"
    void deleteSaved();      // "Seçili Bağlantıyı Sil"
    void refreshSaved();
    void chooseSavedTable(const QString &saved); // a saved TName; asks when it means several
    void openTable();        // "İleri ->" on tab 0
    // Tab 1
    void addCondition();     // "Ekle"
    void removeCondition();  // "Kaldır"
    void applyFilter();      // "Filtrele"
    void dropFilter();       // "Filtre Kaldır"
    void insertField();      // "Alan Ekle"
    void buildList();        // "İleri ->" on tab 1
    void tabChanged(int index);

    void setBusy(bool busy); // the main window and the page, around the dialog and the table list
    // `read` off the GUI thread with the wait box counting the rows it reads
    // (`going`); its "Vazgeç", Escape and another page stop it. A stop is said
    // over the empty grid; Leaving: the page is on its way out, touch nothing.
    enum class ReadEnd { Done, Stopped, Leaving };
    ReadEnd readOffThread(const std::function<void(const RecordSet::Going &going)> &read);
    void message(const QString &text, Prompt::Icon icon);
    // The rows read take the grid's place; none with the state said beside it.
    void showRecords(OutsideRows records);
    // The rows shown are let go before a new read: two tables are never held.
    // The grid is empty, and stays so with `state` said over it when the read
    // does not end well.
    void dropRecords();
    void sayState(const QString &state);
    SavedConnections savedConnections();

    AppContext &m_ctx;
    Ui::frmExtSMS m_ui;
    SmsLinkBar *m_bar = nullptr;
    OutsideConnectionDialog::Asker m_asker;
    QString m_password; // of the connection in Text1; never shown, never stored here

    QList<SavedConnections::Entry> m_saved;
    RecordSet m_savedRecords;
    RecordSetModel *m_savedModel = nullptr;

    // What tab 1 reads: fixed by "İleri ->" on tab 0.
    OutsideConnection m_source;
    QString m_sourcePassword;
    OutsideTable m_table;
    QStringList m_columns;
    OutsideRows m_records;
    OutsideRowsModel *m_recordsModel = nullptr;
    bool m_recordsWhole = false; // the rows shown are a read that ran to its end
    QList<OutsideCondition> m_conditions; // one per line of List1
    int m_shownTab = 0;
};
