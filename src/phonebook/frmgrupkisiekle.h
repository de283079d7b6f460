#pragma once

#include <QDialog>

#include <memory>

struct AppContext;
class ContactListModel;
namespace Ui {
class frmGrupKisiEkle;
}

// "Gruba Kişi Ekle": the contacts not yet in group `Grupid`, narrowed by the
// criteria panel, added to the group selected ("Seçtiklerimi aktar") or all
// ("Tümünü aktar", stopped by "Vazgeç" through AppState::CancelRequested).
// While a run goes on, only "Vazgeç" stays live.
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

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmGrupKisiEkle> m_ui;
    ContactListModel *m_list = nullptr;
    qint64 m_group = 0;
};
