#pragma once

#include "core/platform/offthread.h"
#include "sms/messagelist.h"
#include "sms/smspackage.h"
#include "ui/appcontext.h"
#include "ui/page.h"

#include "ui_frmsmsfinal.h"

#include <QPointer>

#include <functional>
#include <memory>

class InputGuard;
class MessageListModel;
class QTimer;

// The result screen: the common last step of the bulk sending pages. A sending
// page attaches it in its own place and fills it; the screen shows the list, its
// kind and credit, the account's credit and originators, and sends the whole
// list as one gateway package on "Gönder".
//
// Filling, in this order (the screen relies on it):
//   frmSMSfinal *s = frmSMSfinal::attachNew(ctx);   // the sending page is gone now
//   s->beginFill("Dosyadan SMS Gönder");             // send type, overlay, input guard
//   s->addToSMS(number, text) ...                    // one call per recipient
//   s->endFill(skipped);                             // total, grid back, account steps
// or s->failFill(...) when the page found nothing to send. While a fill runs the
// main window takes no input.
class frmSMSfinal : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmSMSfinal");
    static inline const QString FillingCaption = QStringLiteral("Mesaj listesi oluşturuluyor...");
    static inline const QString NothingFoundCaption = QStringLiteral("Mesaj gönderilecek kayıt bulunamadı...");

    explicit frmSMSfinal(AppContext &ctx, QWidget *parent = nullptr);
    ~frmSMSfinal() override;

    // Detaches the shown page and attaches a new result screen; null when the
    // program has no page host.
    static frmSMSfinal *attachNew(AppContext &ctx);

    void load() override;
    void unload() override;
    void activate() override;

    // Steps 2 and 3 of a fill: the send type, the grid unbound, the overlay with
    // `caption`; `waitBoxTotal` > 0 also shows the wait box over that many rows.
    void beginFill(const QString &sendType, const QString &caption = FillingCaption, qint32 waitBoxTotal = 0);
    void addToSMS(const QString &GsmNo, const QString &Mesaj);
    // Step 5: total, grid back, overlay hidden, then the account steps again.
    // `skippedByPage` rows the page did not hand over are counted in the note.
    void endFill(int skippedByPage = 0);
    // The same for a list the page made off the GUI thread (MessageList::addToSMS
    // for every recipient): it takes the list's place.
    void endFill(MessageList &&list, int skippedByPage);
    // Step 4 off the GUI thread, for a list in proportion to the data: `make`
    // adds every recipient to `list` on a runner (the window paints) while the
    // wait box counts its Job::setProgress against `total` (0: as `make` posts
    // it) with a "Vazgeç"; Escape does the same and a click on the navigation
    // bar stops it and shows that page. True when `make` ran to its end and
    // `screen` is still there; false when the user stopped it (the overlay says
    // so: StoppedCaption) or the screen went.
    using ListMaker = std::function<void(OffThread::Job &job, MessageList &list)>;
    static bool makeListOffThread(const QPointer<frmSMSfinal> &screen, qint32 total, const ListMaker &make,
                                  MessageList &list);
    static inline const QString StoppedCaption = QStringLiteral("Mesaj listesi oluşturma durduruldu.");
    // A fill that found nothing: the overlay says so and stays over the empty list.
    void failFill(const QString &caption = NothingFoundCaption);

    void grid1ayar();

    const MessageList &messageList() const { return m_list; }
    const Ui::frmSMSfinal &form() const { return m_ui; }

private:
    void bindGrid(bool bound);
    void ShowMessageKind();
    void runAccountSteps();
    void showLeftOut();
    void sendList();     // "Gönder"
    void cancelList();   // "Vazgeç"
    void removeCurrent(); // "Listeden Çıkart"
    void tickClock();
    void onDateChanged();
    void onTimeChanged();
    QDateTime now() const;
    // Shows the report page in this screen's place; the screen is gone afterwards.
    void leaveFor(const QString &pageName);
    void failUnexpectedly();
    // The package of the list, built off the GUI thread with the wait box up;
    // its document comes in *body as the UTF-8 bytes that are posted (the
    // package's own text is let go, so a long one is not held twice). The
    // user may stop it (*stopped): then nothing is built.
    std::optional<SmsPackage::Package> buildOffThread(SmsPackage::Request request, QByteArray *body, bool *stopped);

    AppContext &m_ctx;
    Ui::frmSMSfinal m_ui;
    MessageList m_list;
    MessageListModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    std::unique_ptr<InputGuard> m_fillGuard;
    int m_skippedByPage = 0;
    bool m_busy = false; // a send or the account steps run
    bool m_accountStopped = false; // the user stopped the account steps
};
