#pragma once

#include "sms/frmgrupsms.h"

struct AppContext;

// "Gruplara MMS Gönder": the groups page of the SMS side with the MMS link bar,
// no placeholder menu and the MMS description (160 characters, counted from
// 100); "İleri" hands every member's number of the chosen groups once, as
// stored, to the MMS result screen.
//
// The repeat test compares whole numbers: "905321234567" and "5321234567" are
// two recipients (one goes out, the other is shown as passed over), and a
// number that is part of a longer one taken before is still taken.
class frmGrupMMS : public frmGrupSMS
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmGrupMMS");

    explicit frmGrupMMS(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void send(const QList<qint64> &groups, const QString &text, qint32 total) override;
};
