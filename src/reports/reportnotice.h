#pragma once

#include "core/platform/prompt.h"

#include <QString>

// The report page's three tabs: one package, a date range, one number.
enum class ReportTab { Package = 0, DateRange = 1, Number = 2 };

// One message box of the report page: its text, title and icon.
struct ReportNotice {
    QString text;
    QString title;
    Prompt::Icon icon = Prompt::Icon::Information;

    bool operator==(const ReportNotice &) const = default;
};

namespace ReportTexts {
inline const QString Uyari = QStringLiteral("Uyarı");
inline const QString Textoria = QStringLiteral("Textoria");
inline const QString CrLf = QStringLiteral("\r\n");
inline const QString NoReport = QStringLiteral("Önce Rapor Çekmelisiniz");
} // namespace ReportTexts
