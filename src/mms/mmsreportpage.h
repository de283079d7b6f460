#pragma once

#include "ui/page.h"

#include "ui_frmmmsreport.h"

#include <QString>

struct AppContext;

// "MMS Raporları": the MMS packets of a date range and the delivery status of
// every number of one packet, both from the MMS web service. Nothing is read
// from or written to the database; the lists start empty at every opening.
class frmMMSREport : public Page
{
    Q_OBJECT
public:
    explicit frmMMSREport(AppContext &ctx, QWidget *parent = nullptr);

    void load() override;

    // "Rapor Görüntüle" and "Rapor Detayları Görüntüle".
    void MMSRaporCek();
    void MMSRaporDetay();

private:
    struct Counters
    {
        qint64 listed = 0;  // Text1
        qint64 sent = 0;    // Text3
        qint64 notSent = 0; // Text5
    };

    void ListeAyarla();
    // Counts one number by its status code and gives its status word.
    static QString MMSDurumu(const QString &code, Counters &counters);
    void showCounters(const Counters &counters);
    void info(const QString &text);
    void critical(const QString &text);

    Ui::frmMMSREport m_ui;
    AppContext &m_ctx;
};
