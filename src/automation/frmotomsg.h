#pragma once

#include "automation/modalrunner.h"
#include "ui/holdbanner.h"
#include "ui/page.h"
#include "ui/pagewrite.h"

#include "ui_frmotomsg.h"

struct AppContext;

// "Otomatik Mesajlar" (title "Ajandam ve Otomatik SMS"): the agenda of single
// reminders on its first tab, the birthday, anniversary and custom-date
// greetings on its second. The page only stores; Pellora sends.
//
// The agenda lives in AgendaStore, the greetings in AutoMessageStore; the
// dialogs frmAjandaGir, frmGsmEkle and frmOtoMsgCustF open through the
// ModalRunner so tests can answer them.
class frmOtoMsg : public Page
{
    Q_OBJECT
public:
    explicit frmOtoMsg(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;
    void unload() override;
    void activate() override;

    Ui::frmOtoMsg &form() { return m_ui; }
    void setModalRunner(ModalRunner runner) { m_runner = std::move(runner); }
    bool loadFailed() const { return m_loadFailed; }
    // The caption of the current custom-date entry (the tag of Text1).
    QString currentCaption() const { return m_text1Tag; }

    // The caption chosen in frmOtoMsgCustF; empty: cancelled.
    QString CustFieldName;

    // The agenda: the selected day's entries into lw1. False when they could not be read.
    bool GridYerlestir();
    void GridAyar();
    // The "Otomatik SMS" tab from the database; ListSel shows the selected entry.
    void OtoMsg();
    void ListSel();

    // Handlers, in the order of the form.
    void onYeni();
    void onAjandaSil();
    void onKaydet();
    void onVazgec();
    void onEkle();
    void onSil();
    void onDegistir();
    void openMenu(QWidget *box, QWidget *button);

private:
    void showEntry(const QString &caption, const QString &msg);
    void setEditing(bool editing);
    void failure(const QString &text);
    // Makes a change the user asked for off the GUI thread; busy or failed is
    // said (a failure as `failureText` with the database's reason) and false.
    bool write(const QString &failureText, const PageWrite::Write &change);

    AppContext &m_ctx;
    Ui::frmOtoMsg m_ui;
    // Says where the user looks that Pellora holds this page's work.
    HoldBanner *m_hold = nullptr;
    ModalRunner m_runner;
    bool m_loadFailed = false; // LoadFailed
    QString m_readError;       // the database's text of the last failed list read
    QString m_text1Tag;        // Text1's tag: the caption last shown in Text1
};
