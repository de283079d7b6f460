/*
 * Checks a contact before it is saved, and files its picture under a name made from the number.
 * check gives the first refusal it meets, with its message, title and the box to focus, or nothing
 * when the contact may be stored. storePicture copies the chosen file to the path that picturePath
 * derives.
 */
#include "phonebook/contactediting.h"

#include "core/platform/atomicfile.h"
#include "core/text/contactdate.h"
#include "core/text/sharedprocs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ContactEditing {

std::optional<Refusal> check(const Contact &contact, const QString &openedNumber,
                             const QList<std::pair<QString, QString>> &dateBoxes, const ContactStore &store)
{
    const QString warn = QStringLiteral("Uyarı");
    if (contact.GsmNo.isEmpty())
        return Refusal{QStringLiteral("GsmNo Alanı Boş Geçilemez"), warn, QStringLiteral("Text1")};
    if (CheckGsmNo(contact.GsmNo).isEmpty())
        return Refusal{QStringLiteral("Girdiğiniz Değer Düzgün Bir Cep Telefonu Numarası Değil"), warn,
                       QStringLiteral("Text1")};
    // A date stored here is read back as a day and month everywhere (greetings,
    // searches): an impossible or half-typed one, or one no reader takes for a
    // day (a year before 1000, digits of another script), would never match.
    for (const auto &[value, box] : dateBoxes) {
        if (value.isEmpty())
            continue;
        // Length comes first, so ContactDate::read is only asked about eight-character values.
        if (value.size() != 8 || !ContactDate::read(value))
            return Refusal{QStringLiteral("Girdiğiniz Tarih Geçerli Bir Tarih Değil. Lütfen Kontrol Ediniz"), warn, box};
    }
    // The store is asked only for a new contact (id 0) or a changed number, with the contact's own
    // id passed along. An empty answer means the lookup itself failed, and that refusal names no
    // box.
    if (contact.id == 0 || contact.GsmNo != openedNumber) {
        const auto taken = store.numberTaken(contact.GsmNo, contact.id);
        if (!taken)
            return Refusal{QStringLiteral("Tanımlanamayan Hata Oluştu. Lütfen Sistem Yöneticinize Başvurun"), warn, {}};
        if (*taken)
            return Refusal{QStringLiteral("Bu Numara Daha Önce Kaydedilmiş. Lütfen Kontrol Ediniz"),
                           QStringLiteral("Kayıt Yapılamıyor"), QStringLiteral("Text1")};
    }
    return std::nullopt;
}

QString picturePath(const QString &picturesFolder, const QString &number, const QString &source)
{
    QString ext;
    // Keeps only the ASCII letters and digits of the suffix, lowercased and later cut to four:
    // "Photo.JPEG" gives "jpeg", and "a.p-n_g" gives "png".
    for (QChar c : QFileInfo(source).suffix()) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            ext += c.toLower();
    }
    QString name;
    for (QChar c : number) {
        if (c.isDigit())
            name += c;
    }
    // A number with no digits is named "resim"; "+90 532" gives "90532".
    if (name.isEmpty())
        name = QStringLiteral("resim");
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext.left(4);
    return QDir(picturesFolder).filePath(name);
}

std::optional<QString> storePicture(const QString &picturesFolder, const QString &number, const QString &source,
                                    QString *error)
{
    const QString target = picturePath(picturesFolder, number, source);
    // Choosing the already stored file again copies nothing and returns its path.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return target;
    QDir().mkpath(picturesFolder);
    if (!AtomicFile::copy(source, target, error))
        return std::nullopt;
    return target;
}

} // namespace ContactEditing
