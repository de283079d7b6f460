/*
 * Wraps SpreadsheetExport::writeReplacing with the boxes the user sees. Every export goes through
 * writeShowingFailure, which writes the workbook and shows a critical box only on a Failed
 * outcome. The RecordSet overloads turn the records into an OpenRows callback with rowsOf and call
 * leaveAtEnd on them after the write, whatever its result. ExportToExcelAndShow adds the steps
 * after a successful write: closing the wait box, the completion box and opening the file through
 * Shell, all skipped when OffThread reports that the program is ending. GetExcelFileToSave repeats
 * the save dialog until a path is accepted or the dialog is cancelled.
 */
#include "core/sheets/spreadsheetexport.h"

#include "core/db/recordset.h"
#include "core/platform/offthread.h"
#include "core/platform/prompt.h"
#include "core/platform/shell.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const QString textShowFailed = QStringLiteral("Oluşturulan Excel dosyası görüntülenemiyor");
const QString textDone = QStringLiteral("Excel Dosyasına Veri Aktarımı Tamamlanmıştır");
const QString titleDone = QStringLiteral("Kestrum Yöneticisi");
const QString titleWarning = QStringLiteral("Uyarı");

// The description and the step share one critical box on two lines, titled with titleWarning.
void showFailure(Prompt &prompt, const QString &description, const QString &step)
{
    prompt.message(description + QLatin1Char('\n') + step, titleWarning, Prompt::Icon::Critical);
}

// The lambda holds records by reference, so the RecordSet must live until writeReplacing returns.
// The overloads below keep it alive for the whole call. The Job and error arguments go unused.
SpreadsheetExport::OpenRows rowsOf(RecordSet &records)
{
    return [&records](OffThread::Job &, QString *) { return std::make_unique<SpreadsheetExport::RecordSetRows>(records); };
}

// Writes the file, showing a failure in its box; whether it was written.
bool writeShowingFailure(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                         Prompt &prompt, const SpreadsheetExport::WaitBox &wait, QString *written = nullptr)
{
    // Only a Failed outcome shows a box; an outcome that is neither Failed nor Written returns
    // false without one.
    const SpreadsheetExport::Replacement done = SpreadsheetExport::writeReplacing(rows, path, headings, wait);
    // *written takes done.path whatever the outcome.
    if (written)
        *written = done.path;
    if (done.outcome == SpreadsheetExport::Replacement::Outcome::Failed)
        showFailure(prompt, done.description, done.step);
    return done.outcome == SpreadsheetExport::Replacement::Outcome::Written;
}

} // namespace

bool ExportToExcel(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                   Prompt &prompt, const SpreadsheetExport::WaitBox &wait)
{
    return writeShowingFailure(rows, path, headings, prompt, wait);
}

bool ExportToExcel(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                   const SpreadsheetExport::WaitBox &wait)
{
    const bool ok = ExportToExcel(rowsOf(records), path, headings, prompt, wait);
    // leaveAtEnd runs after the write on success and on failure alike, so the records are left the
    // same way on every return.
    SpreadsheetExport::leaveAtEnd(records);
    return ok;
}

bool ExportToExcelAndShow(RecordSet &records, const QString &path, const QStringList &headings, Prompt &prompt,
                          Shell &shell, const SpreadsheetExport::WaitBox &wait, bool *written)
{
    const bool ok = ExportToExcelAndShow(rowsOf(records), path, headings, prompt, shell, wait, written);
    SpreadsheetExport::leaveAtEnd(records);
    return ok;
}

bool ExportToExcelAndShow(const SpreadsheetExport::OpenRows &rows, const QString &path, const QStringList &headings,
                          Prompt &prompt, Shell &shell, const SpreadsheetExport::WaitBox &wait, bool *written)
{
    // Cleared first, so a caller reading *written after an early return sees false.
    if (written)
        *written = false;
    QString file;
    if (!writeShowingFailure(rows, path, headings, prompt, wait, &file))
        return false;
    // Set before the ending check and the viewer step, so *written stays true even when the
    // function later returns false because the file would not open.
    if (written)
        *written = true;
    // The program was told to end as the file went into place: nothing more is shown or opened.
    if (OffThread::ending())
        return true;
    if (wait.close)
        wait.close();
    prompt.message(textDone, titleDone, Prompt::Icon::Information);
    // A file that no program opens is reported with its native path, and the function returns
    // false although the file is on disk.
    if (!shell.openFile(file)) {
        showFailure(prompt,
                    QStringLiteral("\"%1\" dosyasını açacak bir program bulunamadı.").arg(QDir::toNativeSeparators(file)),
                    textShowFailed);
        return false;
    }
    return true;
}

QString GetExcelFileToSave(Prompt &prompt)
{
    const QString title = QStringLiteral("Save As");
    // A No answer continues the loop and shows the dialog again; only a cancel (an empty path) or
    // an accepted path leaves it.
    for (;;) {
        QString path = prompt.saveFileName(title, QDir::rootPath(), QStringLiteral("Microsoft Excel Dosyaları (*.xlsx)"));
        if (path.isEmpty())
            return {};
        // Example: typing rapor gives rapor.xlsx with extensionAdded true, while rapor.csv keeps
        // its suffix and gets no .xlsx.
        const bool extensionAdded = QFileInfo(path).suffix().isEmpty();
        if (extensionAdded)
            path += QStringLiteral(".xlsx");
        // The extension may take a name past what the file system takes.
        path = SpreadsheetExport::fittedPath(path);
        const QString shown = QDir::toNativeSeparators(path);
        if (QFileInfo::exists(path)) {
            // The dialog asked about the name as typed; the file it would
            // overwrite got its extension only now.
            if (extensionAdded
                && prompt.message(shown + QStringLiteral(" zaten var.\nDeğiştirmek istiyor musunuz?"), title,
                                  Prompt::Icon::Warning, Prompt::Buttons::YesNo)
                       != Prompt::Answer::Yes)
                continue;
        } else if (prompt.message(shown + QStringLiteral("\nBu dosya yok.\nDosya oluşturulsun mu?"), title,
                                  Prompt::Icon::Question, Prompt::Buttons::YesNo)
                   != Prompt::Answer::Yes) {
            // A path that does not exist yet is returned only after a Yes to creating it.
            continue;
        }
        return path;
    }
}
