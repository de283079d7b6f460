#pragma once

#include "sms/recipientlists.h"
#include "sms/recipientpage.h"
#include "ui/page.h"

#include "ui_frmgrupsms.h"

#include <QList>

struct AppContext;
class QTreeWidgetItem;

// Send to groups: the groups with their member counts (read at load), ticked and
// moved into the chosen list; on "İleri" every member's number of the chosen
// groups once, in chosen-group and membership order, with the text personalised.
// A sister page reuses this one through the protected constructor, its own
// repeat rule and its own "İleri".
class frmGrupSMS : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmGrupSMS");
    static inline const QString SendType = QStringLiteral("Gruplara SMS Gönder");
    static constexpr int TagRole = Qt::UserRole; // the group's id (qint64)

    explicit frmGrupSMS(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;

    const Ui::frmGrupSMS &form() const { return m_ui; }
    // The chosen groups' ids in the chosen list's order.
    QList<qint64> chosenGroups() const;

    // Clears and fills the available groups.
    void TreeViewYerlestir1();

protected:
    frmGrupSMS(AppContext &ctx, RecipientPageOptions options, Recipients::NumberKey repeatKey, QWidget *parent);

    // "İleri" past its two checks; the arguments are copies, the page may be gone
    // once the result screen is attached.
    virtual void send(const QList<qint64> &groups, const QString &text);

    AppContext &m_ctx;
    Ui::frmGrupSMS m_ui;
    Recipients::NumberKey m_repeatKey;

private:
    void addTicked();   // "Ekle->"
    void addAll();      // "Tümünü Ekle"
    void remove();      // "<- Çıkart"
    void removeAll();   // "Tümünü Çıkart"
    void next();        // "İleri"
    QTreeWidgetItem *availableNode(qint64 id) const;

    RecipientPageOptions m_options;
};
