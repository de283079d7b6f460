#pragma once

#include "sms/recipientpage.h"
#include "ui/page.h"

#include "ui_frmkaysms.h"

#include <QStringList>

struct AppContext;
class ContactListModel;
class SelectionListModel;

// Send to records: numbers picked from the phone book (narrowed, if wanted, by
// the advanced search) into the chosen list, one typed text personalised per
// number on "İleri".
//
// The chosen list lives in the page state (PageStates::frmKaySMS.rsKopuk), so
// the report page can fill it before attaching the page; it is emptied when
// the page unloads. A sister page reuses this one through the protected
// constructor and its own "İleri".
class frmKaySMS : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmKaySMS");
    static inline const QString SendType = QStringLiteral("Kayıtlara SMS Gönder");
    // What a stopped "Tümünü Ekle" says: the chosen list is as it was.
    static inline const QString AddAllStoppedText =
        QStringLiteral("Tümünü Ekle durduruldu. Seçilen kişiler listesi değiştirilmedi.");

    explicit frmKaySMS(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;
    void unload() override;

    const Ui::frmKaySMS &form() const { return m_ui; }
    ContactListModel *contacts() const { return m_contacts; }
    const QStringList &chosenNumbers() const;

    // Lays out DataGrid1: number, first name and surname only.
    void GridAyar();

protected:
    frmKaySMS(AppContext &ctx, RecipientPageOptions options, QWidget *parent);

    // "İleri" past its two checks: the numbers and text are copies, the page
    // may be gone once the result screen is attached.
    virtual void send(const QStringList &numbers, const QString &text);

    AppContext &m_ctx;
    Ui::frmKaySMS m_ui;

private:
    void add();       // "Ekle"
    void addAll();    // "Tümünü Ekle"
    void remove();    // "Çıkart"
    void removeAll(); // "Tümünü Çıkart"
    void search();    // "Arama"
    void next();      // "İleri"

    RecipientPageOptions m_options;
    QStringList m_ownList; // used when the program keeps no page state
    QStringList *m_list = nullptr;
    ContactListModel *m_contacts = nullptr;
    SelectionListModel *m_chosen = nullptr;
};
