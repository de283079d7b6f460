#pragma once

#include "sms/membercounts.h"
#include "sms/recipientlists.h"
#include "sms/recipientpage.h"
#include "ui/page.h"

#include "ui_frmgrupsms.h"

#include <QHash>
#include <QList>

struct AppContext;
class BusySign;
class QTreeWidgetItem;

// Send to groups: the groups with their member counts (read at load), ticked and
// moved into the chosen list; on "İleri" every member's number of the chosen
// groups once, in chosen-group and membership order, with the text personalised.
// The groups show at once; their counts follow from MemberCounts (off the GUI
// thread in a big phone book, the wait cursor on while it takes long), and the
// wait box's total of the send is made of them.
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
    void unload() override;

    const Ui::frmGrupSMS &form() const { return m_ui; }
    // The chosen groups' ids in the chosen list's order.
    QList<qint64> chosenGroups() const;

    // Clears and fills the available groups.
    void TreeViewYerlestir1();

protected:
    frmGrupSMS(AppContext &ctx, RecipientPageOptions options, Recipients::NumberKey repeatKey, QWidget *parent);

    // "İleri" past its two checks; the arguments are copies, the page may be gone
    // once the result screen is attached. `total` is the groups' member count
    // as the page shows it, for the wait box: the members read decide what goes.
    virtual void send(const QList<qint64> &groups, const QString &text, qint32 total);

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
    // A group's count came in: its nodes in both lists show it.
    void showCount(qint64 id, int members);
    void countsEnded(bool ok, const QString &error);

    RecipientPageOptions m_options;
    QHash<qint64, Recipients::Group> m_groups; // the groups listed, by id
    MemberCounts m_counts;
    BusySign *m_busy = nullptr;
    bool m_left = false; // unloaded
};
