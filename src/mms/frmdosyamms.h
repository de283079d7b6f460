#pragma once

#include "mms/mmsnumberfile.h"
#include "ui/page.h"

#include "ui_frmdosyamms.h"

struct AppContext;

// "Dosyadan MMS Gönder": the numbers of a workbook or a text file and the MMS
// description, handed to the MMS result screen on "İleri ->".
class frmDosyaMMS : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmDosyaMMS");

    explicit frmDosyaMMS(AppContext &ctx, QWidget *parent = nullptr);

    const Ui::frmDosyaMMS &form() const { return m_ui; }

    // The numbers of the file chosen, read off the GUI thread (the window
    // paints, input held), as "İleri" reads them.
    static MmsNumberFile readFile(const QString &path, bool workbook);

private:
    void browse(); // "Gözat"
    void next();   // "İleri ->"

    AppContext &m_ctx;
    Ui::frmDosyaMMS m_ui;
};
