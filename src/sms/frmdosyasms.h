#pragma once

#include "core/platform/offthread.h"
#include "core/sheets/sendfile.h"
#include "ui/page.h"

#include "ui_frmdosyasms.h"

#include <QList>

struct AppContext;
class SmsLinkBar;

// Send from file: numbers and texts from a workbook (number in the first column,
// text in the second, under a heading row) or a text file (one number, a
// separator and a text per line), handed to the result screen.
class frmDosyaSMS : public Page
{
    Q_OBJECT
public:
    static inline const QString Name = QStringLiteral("frmDosyaSMS");
    static inline const QString SendType = QStringLiteral("Dosyadan SMS Gönder");

    struct Entry
    {
        QString number;
        QString text;
    };
    struct Reading
    {
        using Outcome = SendFileTable::Outcome;
        Outcome outcome = Outcome::Read;
        QList<Entry> entries;
        int skipped = 0; // rows or lines that gave no entry
        std::vector<int> undecodedLines; // lines of a text file left out as undecodable
    };
    // The file's usable rows (workbook) or lines (text file, cut at the first
    // `separator`), read off the GUI thread (the window paints, input held).
    static Reading readFile(const QString &path, bool workbook, const QString &separator);
    // The same read handing each usable (number, text) to `take` as it comes,
    // on the thread it runs on: `job` hears how far it is and may stop it.
    // A clean UTF-8 text file's pairs go to `takeUtf8` instead, as their
    // UTF-8 bytes, when it is given. `entries` stays empty; `lines`, when
    // given, hears the file's line count.
    using Take = std::function<void(const QString &number, const QString &text)>;
    using TakeUtf8 = std::function<void(QByteArrayView number, QByteArrayView text)>;
    static Reading readEntries(const QString &path, bool workbook, const QString &separator, OffThread::Job &job,
                               const Take &take, const TakeUtf8 &takeUtf8 = {},
                               const std::function<void(qint64 lines)> &lines = {});

    explicit frmDosyaSMS(AppContext &ctx, QWidget *parent = nullptr);

    const Ui::frmDosyaSMS &form() const { return m_ui; }
    SmsLinkBar *linkBar() const { return m_bar; }

private:
    void browse(); // "Gözat"
    void next();   // "İleri ->"

    AppContext &m_ctx;
    Ui::frmDosyaSMS m_ui;
    SmsLinkBar *m_bar = nullptr;
};
