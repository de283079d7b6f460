#pragma once

#include <QDialog>
#include <QHash>

#include <array>
#include <memory>

struct AppContext;
class QLineEdit;
namespace Ui {
class frmTelDefKisi;
}

// "Kişi Ekle /Düzelt": adds a contact (id 0) or edits the contact of an id.
// The whole save (row and memberships) is one transaction; a refused or failed
// save keeps the dialog open with what the user typed. A contact deleted by
// another program while it is edited is not written back half: the user is
// asked whether what is typed becomes a new contact, else the dialog stays.
class frmTelDefKisi : public QDialog
{
    Q_OBJECT
public:
    frmTelDefKisi(AppContext &ctx, qint64 contactId, QWidget *parent = nullptr);
    ~frmTelDefKisi() override;

    // Labels and masks of the ten custom boxes from CustomFields, by column name.
    void CustomFieldName();
    // "Tamam": true when the contact was written (the dialog then closes).
    bool save();
    // "Resmi Değiştir" and "Resmi Temizle".
    void changePicture();
    void clearPicture();

    // What the dialog's load found: the contact to edit is gone (deleted by
    // another program since the list was read: nothing to show, and no box
    // yet), or something could not be read (its box was shown).
    enum class Opened { Ready, Gone, Unreadable };
    Opened opened() const;

    qint64 contactId() const { return m_id; }
    QString picturePath() const { return m_picturePath; }

private:
    void load();
    void showPicture(const QString &path);
    QString placeholderPicture() const;
    // A date box shows a stored value as its day. A value that is no date (an
    // import kept "sonra bakılacak") leaves the box empty and is saved back as
    // stored until the user edits that box.
    void fillDateBox(QLineEdit *box, const QString &stored);
    bool keepsStored(const QLineEdit *box) const;
    QString dateBoxValue(const QLineEdit *box) const;

    AppContext &m_ctx;
    std::unique_ptr<Ui::frmTelDefKisi> m_ui;
    std::array<QLineEdit *, 10> m_custom{};
    qint64 m_id = 0;
    QString m_gsmNo;       // the number the contact was opened with
    QString m_picturePath; // shown picture: the stored copy or a newly chosen file
    bool m_loadFailed = false;
    bool m_gone = false;
    QHash<const QLineEdit *, QString> m_keptNoDate; // date box -> the stored value that is no date
};
