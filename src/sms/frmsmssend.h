#pragma once

#include "core/platform/prompt.h"
#include "ui/page.h"

#include "ui_frmsmssend.h"

struct AppContext;
class SmsLinkBar;

// Quick SMS: one text to a few typed numbers, sent through the gateway client's
// basket and logged by the page itself. The phone book opens it with a preset
// number (PageStates::frmSMSSend.prmgsmno), added when the page becomes active.
class frmSMSSend : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmSMSSend");

    explicit frmSMSSend(AppContext &ctx, QWidget *parent = nullptr);

    void activate() override;
    void unload() override;

    const Ui::frmSMSSend &form() const { return m_ui; }
    SmsLinkBar *linkBar() const { return m_bar; }
    qint16 partCount() const { return m_parts; }

protected:
    // The main window coming back to the front activates the page again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addNumber();    // "Ekle"
    void removeNumber(); // "Çıkart"
    void send();         // "SMS Gönder"
    bool listHolds(const QString &number) const;
    void message(const QString &text, Prompt::Icon icon);

    AppContext &m_ctx;
    Ui::frmSMSSend m_ui;
    SmsLinkBar *m_bar = nullptr;
    qint16 m_parts = 0; // set by the counter at every change of the text
    bool m_busy = false;
    bool m_watchingWindow = false;
};
