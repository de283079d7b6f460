#pragma once

#include <QString>

// Texts the phone-book page's commands share.
namespace TelDefText {
inline const QString advancedCaption = QStringLiteral("Gelişmiş Arama");
inline const QString allCaption = QStringLiteral("Tüm Kayıtlar");
inline const QString warn = QStringLiteral("Uyarı");
inline const QString failureText =
    QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun");
} // namespace TelDefText
