#include "mms/mmslinks.h"

QList<PageLink> mmsPageLinks()
{
    // Access keys apart from the navigation bar's (T S N R O L M P).
    return {
        {QStringLiteral("zib_link_button4"), QStringLiteral("Kayıtlara MMS"), 240, 975, QStringLiteral("frmKayMMS"), QStringLiteral("K")},
        {QStringLiteral("zib_link_button5"), QStringLiteral("Gruplara MMS"), 1680, 960, QStringLiteral("frmGrupMMS"), QStringLiteral("G")},
        {QStringLiteral("zib_link_button6"), QStringLiteral("Dosyadan MMS"), 3120, 1065, QStringLiteral("frmDosyaMMS"), QStringLiteral("D")},
        {QStringLiteral("zib_link_button1"), QStringLiteral("MMS Raporları"), 4560, 1065, QStringLiteral("frmMMSREport"), QStringLiteral("A")},
    };
}
