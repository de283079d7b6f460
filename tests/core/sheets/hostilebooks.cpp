#include "hostilebooks.h"

#include "xlsxparts.h"

namespace HostileBooks {

namespace {

const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

QByteArray sheet(const QByteArray &rows, const QByteArray &beforeData = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\">" + beforeData + "<sheetData>"
           + rows + "</sheetData></worksheet>";
}

QByteArray row(int r, const QByteArray &cells)
{
    return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
}

QByteArray numberCell(const char *column, int r, qint64 value, const QByteArray &style = {})
{
    return "<c r=\"" + QByteArray(column) + QByteArray::number(r) + "\"" + style + "><v>" + QByteArray::number(value)
           + "</v></c>";
}

QByteArray sharedCell(const char *column, int r, int index)
{
    return "<c r=\"" + QByteArray(column) + QByteArray::number(r) + "\" t=\"s\"><v>" + QByteArray::number(index)
           + "</v></c>";
}

QByteArray filled(const QByteArray &unit, qsizetype size)
{
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

const QString sstPart = QStringLiteral("xl/sharedStrings.xml");
const QString stylesPart = QStringLiteral("xl/styles.xml");
const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");

} // namespace

QStringList kinds()
{
    return {QStringLiteral("sst_count"),   QStringLiteral("sst_size"),  QStringLiteral("styles"),
            QStringLiteral("workbook"),    QStringLiteral("zeros_100MB"), QStringLiteral("zeros_1GB"),
            QStringLiteral("many_sheets"), QStringLiteral("cut")};
}

qint64 inflatedSize(const QString &kind)
{
    if (kind == u"sst_count")
        return qint64(500) << 20;
    if (kind == u"sst_size")
        return qint64(300) << 20;
    if (kind == u"styles")
        return qint64(50) << 20;
    if (kind == u"workbook")
        return qint64(200) << 20;
    if (kind == u"zeros_100MB")
        return qint64(100) << 20;
    if (kind == u"zeros_1GB")
        return qint64(1000) << 20;
    return 1 << 20;
}

bool write(const QString &kind, const QString &path)
{
    const QString name = QStringLiteral("S1");
    const QByteArray heading = row(1, "<c r=\"A1\" t=\"inlineStr\"><is><t>GsmNo</t></is></c>");
    if (kind == u"sst_count") {
        XlsxParts::Repeated sst{"<sst xmlns=\"" + ns + "\">", filled("<si><t>ab</t></si>", 1 << 20), 500, "</sst>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                                               + sharedCell("B", 2, 0)))}},
                                        "x", {}, {}, {{sstPart, sst}});
    }
    if (kind == u"sst_size") {
        XlsxParts::Repeated sst{"<sst xmlns=\"" + ns + "\">", "<si><t>" + QByteArray(1 << 20, 'x') + "</t></si>", 300,
                                "</sst>"};
        QByteArray rows = heading;
        for (int r = 2; r <= 301; ++r)
            rows += row(r, numberCell("A", r, 5320000000LL + r) + sharedCell("B", r, r - 2));
        return XlsxParts::writeWorkbook(path, {{name, sheet(rows)}}, "x", {}, {}, {{sstPart, sst}});
    }
    if (kind == u"styles") {
        XlsxParts::Repeated styles{"<styleSheet xmlns=\"" + ns + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                                   "formatCode=\"dd.mm.yyyy\"/></numFmts><cellXfs>",
                                   filled("<xf numFmtId=\"164\"/>", 1 << 20), 50, "</cellXfs></styleSheet>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                                               + numberCell("I", 2, 30000, " s=\"3\"")))}},
                                        {}, "x", {}, {{stylesPart, styles}});
    }
    if (kind == u"workbook") {
        const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
        XlsxParts::Repeated workbook{"<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel + "\"><sheets>",
                                     filled("<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>", 1 << 20), 200,
                                     "</sheets></workbook>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading)}}, {}, {}, {},
                                        {{QStringLiteral("xl/workbook.xml"), workbook}});
    }
    if (kind.startsWith(u"zeros_")) {
        const XlsxParts::Repeated zeros{{}, QByteArray(1 << 20, '\0'), inflatedSize(kind) >> 20, {}};
        return XlsxParts::writeWorkbook(path, {{name, "x"}}, {}, {}, {}, {{sheetPart, zeros}});
    }
    if (kind == u"many_sheets") {
        QList<std::pair<QString, QByteArray>> sheets;
        for (int i = 1; i <= 5000; ++i)
            sheets.append({QStringLiteral("S%1").arg(i), sheet(heading + row(2, numberCell("A", 2, 5320000000LL + i)))});
        return XlsxParts::writeWorkbook(path, sheets);
    }
    if (kind == u"cut") {
        QByteArray rows = heading;
        for (int r = 2; r <= 1000; ++r)
            rows += row(r, numberCell("A", r, 5320000000LL + r));
        QByteArray whole = sheet(rows, "<dimension ref=\"A1:A1000\"/>");
        whole.truncate(whole.indexOf("<row r=\"500\">") + 20);
        return XlsxParts::writeWorkbook(path, {{name, whole}});
    }
    return false;
}

} // namespace HostileBooks
