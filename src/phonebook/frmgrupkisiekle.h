#pragma once

#include <QDialog>

#include <memory>

struct AppContext;
struct ContactSet;
class ContactListModel;
namespace Ui {
class frmGrupKisiEkle;
}

// "Gruba Kişi Ekle": the contacts not yet in group `Grupid`, narrowed by the
// criteria panel, added to the group selected ("Seçtiklerimi aktar") or all
// ("Tümünü aktar"), each as one statement off the GUI thread. "Vazgeç" closes
// the dialog.
class frmGrupKisiEkle : public QDialog
{
    Q_OBJECT
public:
    frmGrupKisiEkle(AppContext &ctx, qint64 Grupid, QWidget *parent = nullptr);
    ~frmGrupKisiEkle() override;

    void GridAyar();
    void filtrele();
    void filtreKaldir();
    void tumunuAktar();
    void sectiklerimiAktar();
    void vazgec();

    ContactListModel *list() const { return m_list; }

private:
    void setRunning(bool running);
    // Adds the set to the group (PageWrite) and closes the dialog once written.
    void addToGroup(const ContactSet &contacts);

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmGrupKisiEkle> m_ui;
    ContactListModel *m_list = nullptr;
    qint64 m_group = 0;
};
