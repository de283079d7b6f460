#pragma once

#include "automation/modalrunner.h"
#include "ui/holdbanner.h"
#include "ui/page.h"
#include "ui/pagewrite.h"

#include "ui_frminteractivesms.h"

#include <QTimer>

struct AppContext;
class InboxModel;

// "İnteraktif SMS": the inbound-message box with the reply sent to each message
// (refreshed every six seconds, keeping the current message), its export and
// query window, and on the second tab the reply mode and keyword rules that
// Pellora answers by. Stores: InboxModel, ReplyRulesStore, ReceivedMessages.
class frmInteractiveSMS : public Page
{
    Q_OBJECT
public:
    explicit frmInteractiveSMS(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;
    void unload() override;

    Ui::frmInteractiveSMS &form() { return m_ui; }
    InboxModel *inbox() const { return m_inbox; }
    QTimer &refreshTimer() { return m_timer; }
    void setModalRunner(ModalRunner runner) { m_runner = std::move(runner); }
    // The message shown now; -1 when none.
    qint64 currentId() const;

    // The dialog's answer: the new keyword, or "" for cancel.
    QString pblcParamatre;

    // Inbox
    void msgbox_ref();
    void onTimer();
    void onExcel();
    void onSorgula();
    void onLink();
    // Reply settings
    bool Ayarla();
    void ComboDoldur();
    void Parametre();
    void ListSel();
    void onTumAyarlariKaydet();
    void onYeni();
    void onSil();
    void onDegistir();
    void onVazgec();
    void onYardim();

private:
    void showRow(int row);
    void GridAyar();
    void showRule(const QString &keyword);
    void setEditing(bool editing);
    void failure();
    // Makes a change the user asked for off the GUI thread; busy or failed is said and false.
    bool write(const PageWrite::Write &change);

    AppContext &m_ctx;
    Ui::frmInteractiveSMS m_ui;
    // Says where the user looks that Pellora holds this page's work.
    HoldBanner *m_hold = nullptr;
    ModalRunner m_runner;
    InboxModel *m_inbox = nullptr;
    QTimer m_timer; // Timer1
    QString m_listTag; // List1's tag: the keyword whose rule the panel shows
};
