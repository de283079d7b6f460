#pragma once

#include "core/db/recordset.h"
#include "core/platform/offthread.h"
#include "mms/mmssendlist.h"
#include "ui/page.h"

#include "ui_frmmmsfinal.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

struct AppContext;
class InputGuard;
class StoppableWait;
class QTimer;

// The MMS result screen: the last step of the three MMS recipient pages. It
// shows the send list, takes the picture or video file, and sends the file with
// the description to the list's "OK" numbers over the MMS web service. Credit
// and originators are fetched at every activation.
//
// Filling, in this order (the recipient pages rely on it):
//   QPointer<frmMMSFinal> s = frmMMSFinal::attachNew(ctx); // the page is gone now;
//                                                        // null: the activation left
//   s->beginFill(kind, waitBoxTotal);    // send type, overlay, input guard
//   if (WindowLife::leaving(s)) return;  // the box's events may take it away
//   s->addNumber(number) ...             // one per number; false: the screen is gone
//   s->endFill(description, leftOut);    // counters, grid back, overlay hidden
// or s->failFill() when the page found nothing. While a fill runs the main window
// takes no input; the fill lets the event loop run a few times a second so that
// the wait box and the screen repaint.
class frmMMSFinal : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmMMSFinal");
    static inline const QString FillingCaption = QStringLiteral("Mesaj listesi oluşturuluyor...");
    static inline const QString NothingFoundCaption = QStringLiteral("Mesaj gönderilecek kayıt bulunamadı...");
    // How often a fill lets the event loop run.
    static constexpr int DefaultYieldMs = 150;

    // How a recipient page fills the screen.
    struct FillKind
    {
        QString sendType;         // SendTypeLabel
        bool holdsFileButton;     // "Bilgisayarımdan Dosya Seç" off while the list is built
    };
    static const FillKind Contacts;
    static const FillKind Groups;
    static const FillKind File;

    explicit frmMMSFinal(AppContext &ctx, QWidget *parent = nullptr);
    ~frmMMSFinal() override;

    // Detaches the shown page and attaches a new result screen; null when the
    // program has no page host or the activation already left the screen.
    static frmMMSFinal *attachNew(AppContext &ctx);

    void load() override;
    void unload() override;
    void activate() override;

    // The fill API (see above). `waitBoxTotal` >= 0 shows the wait box over that
    // many numbers; each addNumber() and skipNumber() counts one of them.
    void beginFill(const FillKind &kind, qint32 waitBoxTotal = -1);
    // Appends one number as given, "OK" or "PASS". false once the screen has gone
    // (the caller stops and touches it no more).
    bool addNumber(const QString &gsmNo);
    // A number the page passes over (a repeat): counted on the wait box only.
    bool skipNumber();
    // `leftOut`: lines or rows of the page's source that gave no number. A fill
    // whose box was stopped meanwhile ends as a stopped one: no list, StoppedCaption.
    void endFill(const QString &description, int leftOut = 0);
    // Work of a fill begun with the wait box, off the GUI thread under that box
    // (its "Vazgeç", Escape, another page): true when it ran to its end; false
    // when it was stopped (the overlay says so over no list) or the screen went
    // (the caller touches it no more).
    static bool runInFill(const QPointer<frmMMSFinal> &screen, const OffThread::Runner::Work &work);
    // A fill that found nothing: the overlay says so over the empty list, and the
    // file button is back.
    void failFill(const QString &caption = NothingFoundCaption);
    // What the overlay says over the empty list once the user stopped a fill.
    static inline const QString StoppedCaption = QStringLiteral("Mesaj listesi oluşturma durduruldu.");

    void grid1ayar();

    const MmsSendList &sendList() const { return m_list; }
    QString MmsFilePath() const { return m_filePath; }
    const Ui::frmMMSFinal &form() const { return m_ui; }

    // Stands in for the modal preview (tests); by default frmMMSPrv is shown.
    using PreviewRunner = std::function<void(QWidget *owner, const QString &subject, const QString &fileName)>;
    void setPreviewRunner(PreviewRunner runner) { m_preview = std::move(runner); }
    void setYieldInterval(int ms) { m_yieldMs = ms; }

private:
    void bindGrid(bool bound);
    void LoadUserInfo();
    void chooseFile();   // "Bilgisayarımdan Dosya Seç"
    void preview();      // "Önizleme"
    void openGallery();  // "Hazır MMS Galerisi"
    void cancel();       // "Vazgeç"
    void send();         // "Gönder"
    void clearFile();
    void showNet();
    void tickClock();
    QDateTime now() const;
    // Lets the event loop run when the last time is long enough ago; false when
    // the screen went meanwhile.
    bool yieldIfDue();
    // The fill's box and input guard go (after the screen is set: see the .cpp).
    void closeFillWait();
    void countProgress();

    AppContext &m_ctx;
    Ui::frmMMSFinal m_ui;
    MmsSendList m_list;
    RecordSetModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    QString m_filePath; // MmsFilePath
    std::unique_ptr<InputGuard> m_fillGuard;
    std::unique_ptr<StoppableWait> m_fillWait; // a fill with the wait box: the box and its "Vazgeç"
    QElapsedTimer m_sinceYield;
    int m_yieldMs = DefaultYieldMs;
    int m_refused = 0;       // numbers too long for a row
    bool m_waitBox = false;  // the fill drives the wait box
    bool m_holdsFile = false;
    bool m_busy = false;     // a service call runs
    bool m_accountStopped = false; // the user stopped the account call
    PreviewRunner m_preview;
};
