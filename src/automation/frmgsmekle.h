#pragma once

#include "ui_frmgsmekle.h"

#include <QDialog>
#include <QPointer>

class ContactListModel;
class NameFilter;
class Prompt;
class QLineEdit;

// "Yeni randevu için GSM numarası ekle": the phone book's numbers, filtered live
// by first name and surname; "Ekle" writes the chosen number, whole and
// unchecked, into the caller's box (txtGelen).
class frmGsmEkle : public QDialog
{
    Q_OBJECT
public:
    frmGsmEkle(Prompt &prompt, QLineEdit *txtGelen, QWidget *parent = nullptr);

    Ui::frmGsmEkle &form() { return m_ui; }
    ContactListModel *contacts() const { return m_contacts; }
    void onEkle();

private:
    void failed(const QString &error);
    void SetGridColumns();

    Prompt &m_prompt;
    QPointer<QLineEdit> m_txtGelen;
    Ui::frmGsmEkle m_ui;
    ContactListModel *m_contacts = nullptr; // rsKisiler
    NameFilter *m_filter = nullptr;
};
