#pragma once

#include "sms/frmkaysms.h"

struct AppContext;

// "Kayıtlara MMS Gönder": the records page of the SMS side with the MMS link
// bar, no placeholder menu and the MMS description (100 characters); "İleri"
// hands the chosen numbers, as stored, to the MMS result screen.
class frmKayMMS : public frmKaySMS
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmKayMMS");

    explicit frmKayMMS(AppContext &ctx, QWidget *parent = nullptr);

protected:
    void send(const QStringList &numbers, const QString &text) override;
};
