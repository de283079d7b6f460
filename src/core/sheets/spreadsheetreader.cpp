/*
 * Opens a file by its first eight bytes: a zipMagic head goes to XlsxBook, an oleMagic head to
 * XlsBook, and any other head is read as text only when the name ends in .csv or .txt. readSheet,
 * surveySheet and readRows then dispatch on m_format. An XlsxBook stays open in m_xlsx between
 * calls, while each .xls call builds a fresh XlsBook. Text reading carries state across calls: a
 * survey stores the decoding and the undecoded lines, and readRows surveys first when that has not
 * been done. Failures go through fail() or failIn(), which record the kind and build its message
 * from SpreadsheetErrors; an unknown sheet instead leaves failure() at None with a noSheet text.
 */
#include "core/sheets/spreadsheetreader.h"

#include "core/platform/chosenfile.h"
#include "core/platform/helperprocess.h"
#include "core/sheets/cellformat.h"
#include "core/sheets/textsheet.h"
#include "core/sheets/xlsbook.h"
#include "core/sheets/xlsxbook.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SpreadsheetErrors {

// Path messages pass the path through toNativeSeparators, so on Windows it is shown with
// backslashes.
QString missing(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası bulunamadı.").arg(QDir::toNativeSeparators(path));
}

QString unreadable(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası açılamıyor. Dosya başka bir program tarafından kullanılıyor "
                          "ya da okuma izniniz yok.")
        .arg(QDir::toNativeSeparators(path));
}

QString corrupt(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. Dosya bozulmuş ya da desteklenmeyen bir biçimde olabilir.")
        .arg(QDir::toNativeSeparators(path));
}

QString passwordProtected(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası parola ile korunuyor. Dosyanın parolasını kaldırıp tekrar deneyiniz.")
        .arg(QDir::toNativeSeparators(path));
}

QString tooLarge(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. Dosyanın içeriği okunabilecek büyüklüğü aşıyor; "
                          "verileri daha küçük dosyalara bölüp tekrar deneyiniz.")
        .arg(QDir::toNativeSeparators(path));
}

QString tooSpread(const QString &path)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. Dosyadaki hücreler çok fazla satır ya da sütuna dağılmış; "
                          "verileri sayfanın ilk satır ve sütunlarında toplayıp tekrar deneyiniz.")
        .arg(QDir::toNativeSeparators(path));
}

QString undecodedLines(const std::vector<int> &lines)
{
    if (lines.empty())
        return {};
    constexpr std::size_t named = 20;
    QStringList numbers;
    for (std::size_t i = 0; i < lines.size() && i < named; ++i)
        numbers.append(QString::number(lines[i] + 1));
    // The two-argument arg() fills %2 and %3 in one pass, so text inside the list cannot be taken
    // for a placeholder.
    return QStringLiteral("%1 Adet Satırda dosyanın karakter kodlamasına uymayan bozuk karakterler bulundu, "
                          "bu satırlar alınmadı (satır: %2%3)")
        .arg(lines.size())
        .arg(numbers.join(QStringLiteral(", ")), lines.size() > named ? QStringLiteral(", ...") : QString());
}

QString noHelper(const QString &path, const QString &helper)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. Excel 97-2003 dosyalarını okuyan yardımcı program "
                          "(\"%2\") bulunamadı ya da çalıştırılamıyor. Programı yeniden kurunuz.")
        .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(helper));
}

QString noSheet(const QString &name)
{
    return QStringLiteral("\"%1\" sayfası dosyada bulunamadı.").arg(name);
}

QString stopped(const QString &path)
{
    return QStringLiteral("\"%1\" dosyasının okunması durduruldu.").arg(path);
}

// cell.line is widened to qint64 before the +1, so the largest int line cannot overflow. cellRef
// gets the stored 0-based column and line.
QString notANumber(const QString &path, const QString &sheet, SpreadsheetReader::CellPlace cell)
{
    return QStringLiteral("\"%1\" dosyası okunamıyor. \"%2\" sayfasının %3. satırındaki %4 hücresinde geçersiz bir "
                          "sayı (NaN ya da sonsuz) var; dosya bozulmuş olabilir. Hücreyi düzeltip tekrar deneyiniz.")
        .arg(QDir::toNativeSeparators(path), sheet, QString::number(qint64(cell.line) + 1),
             CellFormat::cellRef(cell.column, cell.line));
}

} // namespace SpreadsheetErrors

namespace {

// Compared in open() with the first eight bytes of the file; zipMagic is four bytes long and
// oleMagic eight.
const QByteArray zipMagic("PK\x03\x04", 4);
const QByteArray oleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

} // namespace

// The .xls reader keeps nothing open between calls: each runs the helper.
SpreadsheetReader::SpreadsheetReader() = default;

SpreadsheetReader::SpreadsheetReader(const Options &options) : m_options(options) {}

SpreadsheetReader::~SpreadsheetReader() = default;

// A helper named in the options wins; otherwise the program xlsread beside the running executable
// is used.
QString SpreadsheetReader::xlsHelperPath(const Options &options)
{
    if (!options.xlsHelper.isEmpty())
        return options.xlsHelper;
    return HelperProcess::besideProgram(QStringLiteral("xlsread"));
}

// close() leaves m_path, m_error and m_failure as they are, so the last failure can still be read
// after it.
void SpreadsheetReader::close()
{
    m_xlsx.reset();
    m_sheetNames.clear();
    m_format = Format::None;
}

// Returns true only for Failure::None, which also clears the text. Every other kind sets the text
// from m_path and returns false, so callers can write return fail(...).
bool SpreadsheetReader::fail(Failure failure)
{
    m_failure = failure;
    switch (failure) {
    case Failure::None: m_error.clear(); return true;
    case Failure::Missing: m_error = SpreadsheetErrors::missing(m_path); break;
    case Failure::Unreadable: m_error = SpreadsheetErrors::unreadable(m_path); break;
    case Failure::Corrupt: m_error = SpreadsheetErrors::corrupt(m_path); break;
    case Failure::PasswordProtected: m_error = SpreadsheetErrors::passwordProtected(m_path); break;
    case Failure::TooLarge: m_error = SpreadsheetErrors::tooLarge(m_path); break;
    case Failure::TooSpread: m_error = SpreadsheetErrors::tooSpread(m_path); break;
    case Failure::NoHelper: m_error = SpreadsheetErrors::noHelper(m_path, xlsHelperPath(m_options)); break;
    case Failure::NotANumber:
        // m_sheetNames.value gives an empty name when m_failedSheet is out of range, as -1 is
        // before any failIn.
        m_error = SpreadsheetErrors::notANumber(m_path, m_sheetNames.value(m_failedSheet), m_badNumber);
        break;
    case Failure::Stopped: m_error = SpreadsheetErrors::stopped(m_path); break;
    }
    return false;
}

bool SpreadsheetReader::failIn(Failure failure, int index, CellPlace place)
{
    m_failedSheet = index;
    // The place is kept only for NotANumber; other failures reset m_badNumber to line and column
    // -1, so a failure raised here does not carry the cell of an earlier one.
    m_badNumber = failure == Failure::NotANumber ? place : CellPlace();
    return fail(failure);
}

// Forgets the previous file and opens the new one for reading; a missing,
// unreadable or not-a-file path fails with its description.
bool SpreadsheetReader::start(const QString &path, const TextOptions &text, QFile &file)
{
    // The previous file's state is reset before any check, so a failed open leaves the reader at
    // Format::None with the new path and its error.
    close();
    m_path = path;
    m_error.clear();
    m_failure = Failure::None;
    m_text = text;
    m_textSurveyed = false;
    m_textSettled = false;
    m_undecodedLines.clear();
    const QFileInfo info(path);
    // A folder on the way the user may not enter hides the file: that is no missing file.
    if (ChosenFile::kindOf(path) == ChosenFile::Kind::NoPermission)
        return fail(Failure::Unreadable);
    // An empty path also counts as missing.
    if (path.isEmpty() || !info.exists())
        return fail(Failure::Missing);
    // A folder or another non-file at the path is reported as Corrupt rather than Missing.
    if (!info.isFile())
        return fail(Failure::Corrupt);
    // The file is opened only to prove it can be read: open() then peeks at its head, and
    // openText() lets the QFile close unread when it goes out of scope.
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(Failure::Unreadable);
    return true;
}

bool SpreadsheetReader::open(const QString &path, const TextOptions &text)
{
    QFile file;
    if (!start(path, text, file))
        return false;
    // Eight bytes cover both magic strings; a shorter file matches neither and falls through to
    // the name test.
    const QByteArray head = file.read(8);
    if (head.startsWith(zipMagic)) {
        file.close();
        // The book is kept only after its open succeeds; on failure it is destroyed, and m_xlsx
        // stays empty from close().
        auto book = std::make_unique<XlsxBook>(path, m_options);
        if (const Failure failure = book->open(); failure != Failure::None)
            return fail(failure);
        m_sheetNames = book->sheetNames();
        m_xlsx = std::move(book);
        m_format = Format::Xlsx;
        return true;
    }
    if (head.startsWith(oleMagic)) {
        // The helper reads the container: a password-protected .xlsx is one
        // as well, its package in a stream of its own.
        file.close();
        // This XlsBook only lists the sheets and is then destroyed; every later read builds a new
        // one.
        XlsBook book(path, m_options);
        if (const Failure failure = book.open(); failure != Failure::None)
            return fail(failure);
        m_sheetNames = book.sheetNames();
        m_format = Format::Xls;
        return true;
    }
    // Decided by name alone, in any case: a file with no workbook head that ends in .csv or .txt
    // is text, and any other is Corrupt.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"csv" || suffix == u"txt") {
        m_format = Format::Text;
        m_sheetNames = {QFileInfo(path).fileName()};
        return true;
    }
    return fail(Failure::Corrupt);
}

bool SpreadsheetReader::open(const QString &path)
{
    return open(path, TextOptions());
}

bool SpreadsheetReader::openText(const QString &path, const TextOptions &text)
{
    QFile file;
    if (!start(path, text, file))
        return false;
    m_format = Format::Text;
    m_sheetNames = {QFileInfo(path).fileName()};
    return true;
}

bool SpreadsheetReader::readSheet(const QString &name, Table *table)
{
    // An unknown name sets failure() to None with a noSheet text, so a caller can tell it from a
    // failure of the file.
    const qsizetype index = m_sheetNames.indexOf(name);
    if (index < 0) {
        m_failure = Failure::None;
        m_error = SpreadsheetErrors::noSheet(name);
        return false;
    }
    return readSheet(int(index), table);
}

bool SpreadsheetReader::checkIndex(int index)
{
    // A read before a successful open keeps that open's error; with none recorded, it reports
    // Missing.
    if (m_format == Format::None)
        return m_error.isEmpty() ? fail(Failure::Missing) : false;
    if (index < 0 || index >= m_sheetNames.size()) {
        m_failure = Failure::None;
        // The message names the sheet by its 1-based number; index 2 gives sheet 3.
        m_error = SpreadsheetErrors::noSheet(QString::number(index + 1));
        return false;
    }
    return true;
}

bool SpreadsheetReader::readSheet(int index, Table *table)
{
    *table = Table();
    // m_lastSlices is reset before the index check, so a failed call reports 0 slices.
    m_lastSlices = 0;
    if (!checkIndex(index))
        return false;
    Failure failure = Failure::None;
    CellPlace bad;
    switch (m_format) {
    case Format::Xlsx:
        failure = m_xlsx->readSheet(index, table, &m_lastSlices);
        bad = m_xlsx->badNumber();
        break;
    case Format::Xls: {
        XlsBook book(m_path, m_options);
        failure = book.readSheet(index, table);
        bad = book.badNumber();
        break;
    }
    case Format::Text: failure = TextSheet::read(m_path, m_text, m_options, table, &m_undecodedLines); break;
    case Format::None: break;
    }
    // On failure the rows read so far are dropped, so a failed call hands back an empty table.
    if (failure != Failure::None) {
        *table = Table();
        return failIn(failure, index, bad);
    }
    return true;
}

bool SpreadsheetReader::surveySheet(int index, SheetShape *shape)
{
    *shape = SheetShape();
    if (!checkIndex(index))
        return false;
    Failure failure = Failure::None;
    CellPlace bad;
    switch (m_format) {
    case Format::Xlsx:
        failure = m_xlsx->surveySheet(index, shape);
        bad = m_xlsx->badNumber();
        break;
    case Format::Xls: {
        // An .xls sheet is small (65,536 rows at most): the helper reads it once to look.
        XlsBook book(m_path, m_options);
        failure = book.readRows(index, [&](int line, QStringList &row) {
            shape->lines = line + 1;
            shape->columns = std::max(shape->columns, int(row.size()));
            shape->hasData = shape->hasData || line > 0;
            return true;
        });
        bad = book.badNumber();
        break;
    }
    case Format::Text: {
        TextSheet::Survey survey;
        failure = TextSheet::survey(m_path, m_text, m_options, &survey);
        // The decoding and the undecoded lines are kept even when the survey fails, but
        // m_textSurveyed is set only on success, so readRows surveys again. m_textSettled turns
        // false, so readUtf8Rows refuses after a full survey.
        m_textDecoding = std::make_unique<TextSheet::Decoding>(std::move(survey.decoding));
        m_undecodedLines = std::move(survey.undecodedLines);
        m_textSurveyed = failure == Failure::None;
        m_textSettled = false;
        shape->lines = survey.lines;
        shape->columns = survey.widest;
        // Every text line counts, so a file of a single line has no data.
        shape->hasData = survey.lines > 1;
        break;
    }
    case Format::None: break;
    }
    // A damaged number below a data line ends the look there: reading the
    // rows meets it and takes those before it, as with a .xlsx sheet whose
    // first look ends at its first data line and never sees it.
    if (failure == Failure::NotANumber && shape->hasData) {
        shape->lines = std::max<qint64>(shape->lines, qint64(bad.line) + 1);
        failure = Failure::None;
    }
    if (failure != Failure::None) {
        *shape = SheetShape();
        return failIn(failure, index, bad);
    }
    return true;
}

bool SpreadsheetReader::surveyTextLines(qint64 *lines)
{
    if (m_format == Format::Text) {
        TextSheet::Decoding decoding;
        switch (TextSheet::glance(m_path, m_text, m_options, &decoding, lines)) {
        case TextSheet::Glance::Settled:
            m_textDecoding = std::make_unique<TextSheet::Decoding>(std::move(decoding));
            m_undecodedLines.clear();
            m_textSurveyed = true;
            // Cut in its bytes where every character that cuts is ASCII.
            m_textSettled = std::all_of(m_text.separator.cbegin(), m_text.separator.cend(),
                                        [](QChar c) { return c.unicode() < 0x80; });
            return true;
        case TextSheet::Glance::Stopped:
            // Heard once: the survey would start the file over and ask again.
            *lines = 0;
            return failIn(Failure::Stopped, 0, {});
        case TextSheet::Glance::Unsettled: break;
        }
    }
    // An Unsettled glance, or any format other than text, falls to the full survey of sheet 0.
    SheetShape shape;
    const bool surveyed = surveySheet(0, &shape);
    *lines = shape.lines;
    return surveyed;
}

bool SpreadsheetReader::readRows(int index, const RowSink &sink)
{
    if (!checkIndex(index))
        return false;
    Failure failure = Failure::None;
    CellPlace bad;
    switch (m_format) {
    case Format::Xlsx:
        failure = m_xlsx->readRows(index, sink, &m_lastSlices);
        bad = m_xlsx->badNumber();
        break;
    case Format::Xls: {
        XlsBook book(m_path, m_options);
        failure = book.readRows(index, sink);
        bad = book.badNumber();
        break;
    }
    case Format::Text:
        // scan needs m_textDecoding, so a text file not yet surveyed is surveyed first; a failed
        // survey has already recorded its failure.
        if (!m_textSurveyed) {
            SheetShape shape;
            if (!surveySheet(index, &shape))
                return false;
        }
        failure = TextSheet::scan(m_path, m_text, m_options, *m_textDecoding, sink);
        break;
    case Format::None: break;
    }
    // failIn runs only on a failure and returns false, so the result is true exactly when failure
    // is None.
    return failure == Failure::None || failIn(failure, index, bad);
}

bool SpreadsheetReader::readUtf8Rows(const Utf8RowSink &sink)
{
    // Without a settled survey from surveyTextLines it returns false and records no error.
    if (!m_textSettled)
        return false;
    const Failure failure = TextSheet::scanUtf8(m_path, m_text, m_options, sink);
    return failure == Failure::None || failIn(failure, 0, {});
}

bool SpreadsheetReader::fitTogether(const QList<int> &indexes, int *crossing)
{
    *crossing = -1;
    if (m_format != Format::Xlsx)
        return true; // a text file's cells are counted as it is looked at; an .xls is small
    qint64 total = 0;
    // Indexes out of range are skipped. Sizes add up in list order, and the first sheet that takes
    // the sum past maxWorkbookBytes is reported. Example: with a bound of 10 and declared sizes 4,
    // 5 and 3, the sum reaches 12 at the third index, which becomes crossing.
    for (int index : indexes) {
        if (index < 0 || index >= m_sheetNames.size())
            continue;
        total += m_xlsx->declaredSize(index);
        if (total > m_options.maxWorkbookBytes) {
            *crossing = index;
            return fail(Failure::TooLarge);
        }
    }
    return true;
}
