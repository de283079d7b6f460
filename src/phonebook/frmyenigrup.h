#pragma once

#include <QDialog>

#include <memory>

struct AppContext;
namespace Ui {
class frmYeniGrup;
}

// "Yeni Grup Ekle": creates a group ("ins") or renames one ("upd"). The caller
// sets the state, shows the dialog modally and reads its group list again.
class frmYeniGrup : public QDialog
{
    Q_OBJECT
public:
    explicit frmYeniGrup(AppContext &ctx, QWidget *parent = nullptr);
    ~frmYeniGrup() override;

    // Durum "ins" (GrupAdi empty, id -1) or "upd" (the group's name and id).
    // Sets the name box for "upd"; shows nothing.
    void SetGrupUpdInsState(const QString &Durum, const QString &GrupAdi, qint64 id);
    // "Tamam": true when the dialog may close (written, or a state that writes nothing).
    bool save();

private:
    AppContext &m_ctx;
    std::unique_ptr<Ui::frmYeniGrup> m_ui;
    QString m_durum;
    QString m_grupAdi;
    qint64 m_id = -1;
};
