/*
 * Writes xlsx workbooks built to strain a sheet reader, one per kind name, for its tests. kinds()
 * lists the names. write() picks a branch by name and builds the package through
 * XlsxParts::writeWorkbook, handing one part as a Repeated value, so a small unit repeated many
 * times makes a part of hundreds of megabytes. inflatedSize() gives a byte size per kind; for the
 * repeated kinds it is the 1 MiB unit times its count, and write reads counts back from it. Most
 * workbooks also hold an ordinary heading and phone-like numbers, so a reader that copes still has
 * rows to find.
 */
#include "hostilebooks.h"

#include "xlsxparts.h"

namespace HostileBooks {

namespace {

// The SpreadsheetML main namespace, put on the worksheet, shared-string and style roots these
// helpers write.
const QByteArray ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Wraps rows in a complete worksheet document; beforeData goes between the root and sheetData,
// where nan and cut put a dimension element.
QByteArray sheet(const QByteArray &rows, const QByteArray &beforeData = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\">" + beforeData + "<sheetData>"
           + rows + "</sheetData></worksheet>";
}

// Wraps cells in a row numbered r; the cells carry their own references, which are not checked
// against r.
QByteArray row(int r, const QByteArray &cells)
{
    return "<row r=\"" + QByteArray::number(r) + "\">" + cells + "</row>";
}

// A numeric cell at column plus r, e.g. ("A", 2, 5321234567) gives <c
// r="A2"><v>5321234567</v></c>; style is raw attribute text with its own leading space, as in
// s="3".
QByteArray numberCell(const char *column, int r, qint64 value, const QByteArray &style = {})
{
    return "<c r=\"" + QByteArray(column) + QByteArray::number(r) + "\"" + style + "><v>" + QByteArray::number(value)
           + "</v></c>";
}

// A cell of type s whose value is an index into the shared strings, so the reader has to resolve
// it there.
QByteArray sharedCell(const char *column, int r, int index)
{
    return "<c r=\"" + QByteArray(column) + QByteArray::number(r) + "\" t=\"s\"><v>" + QByteArray::number(index)
           + "</v></c>";
}

// Repeats unit until the result reaches at least size bytes, so it can overshoot by up to one unit
// less a byte, which the reserve covers; e.g. an 18-byte unit filled to 1 MiB takes 58,255 copies,
// 1,048,590 bytes.
QByteArray filled(const QByteArray &unit, qsizetype size)
{
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    return out;
}

// Package paths under which write hands its repeated or altered contents to
// XlsxParts::writeWorkbook.
const QString sstPart = QStringLiteral("xl/sharedStrings.xml");
const QString stylesPart = QStringLiteral("xl/styles.xml");
const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");

} // namespace

// 27 kinds; every one of them has a branch in write.
QStringList kinds()
{
    return {QStringLiteral("sst_count"),    QStringLiteral("sst_size"),    QStringLiteral("sst_one"),
            QStringLiteral("sst_runs"),     QStringLiteral("sst_cdata"),   QStringLiteral("sst_comment"),
            QStringLiteral("styles"),
            QStringLiteral("styles_bomb"),  QStringLiteral("styles_fonts"), QStringLiteral("workbook"),
            QStringLiteral("workbook_views"), QStringLiteral("relationships"),
            QStringLiteral("zeros_100MB"),  QStringLiteral("zeros_1GB"),   QStringLiteral("many_sheets"),
            QStringLiteral("cut"),          QStringLiteral("dtd_inline"),  QStringLiteral("dtd_sst"),
            QStringLiteral("dtd_styles"),   QStringLiteral("dtd_workbook"), QStringLiteral("dtd_rels"),
            QStringLiteral("dtd_package_rels"), QStringLiteral("dtd_unused"), QStringLiteral("deep_rows"),
            QStringLiteral("deep_head"),    QStringLiteral("numbers"),     QStringLiteral("nan")};
}

// For the repeated kinds the value is the 1 MiB unit times its count, and write takes the count
// back as value >> 20; e.g. sst_count gives 500 << 20 and 500 copies. The sst_ test after the two
// exact matches catches sst_one, sst_runs, sst_cdata and sst_comment.
qint64 inflatedSize(const QString &kind)
{
    if (kind == u"sst_count")
        return qint64(500) << 20;
    if (kind == u"sst_size")
        return qint64(300) << 20;
    if (kind.startsWith(u"sst_") && kind != u"sst_count" && kind != u"sst_size")
        return qint64(400) << 20;
    if (kind == u"styles")
        return qint64(27) << 20;
    if (kind == u"styles_bomb" || kind == u"styles_fonts")
        return qint64(480) << 20;
    if (kind == u"workbook" || kind == u"relationships")
        return qint64(200) << 20;
    if (kind == u"workbook_views")
        return qint64(480) << 20;
    if (kind == u"zeros_100MB")
        return qint64(100) << 20;
    if (kind == u"zeros_1GB")
        return qint64(1000) << 20;
    // Not the expanded size: 20,000 repeats of 1,000 three-byte &e; references, 60,000,000 bytes
    // as written.
    if (kind == u"dtd_inline" || kind == u"dtd_sst")
        return qint64(20000) * 1000 * 3;
    // One million openings of 3 bytes and closings of 4 bytes, 7,000,000 bytes.
    if (kind.startsWith(u"deep_"))
        return qint64(7) * 1000000;
    // Every other kind, the small ones among them.
    return 1 << 20;
}

bool write(const QString &kind, const QString &path)
{
    const QString name = QStringLiteral("S1");
    // An inline-string heading in A1, so reading it needs neither shared strings nor styles.
    const QByteArray heading = row(1, "<c r=\"A1\" t=\"inlineStr\"><is><t>GsmNo</t></is></c>");
    if (kind == u"sst_count") {
        // About 58,255 tiny strings per 1 MiB unit, times 500 units, gives tens of millions of
        // entries, while B2 refers only to index 0.
        XlsxParts::Repeated sst{"<sst xmlns=\"" + ns + "\">", filled("<si><t>ab</t></si>", 1 << 20), 500, "</sst>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                                               + sharedCell("B", 2, 0)))}},
                                        "x", {}, {}, {{sstPart, sst}});
    }
    if (kind == u"sst_size") {
        // 300 strings of 1 MiB of x each. Rows 2 to 301 refer to them one by one (row r to index r
        // - 2), so every string is looked up.
        XlsxParts::Repeated sst{"<sst xmlns=\"" + ns + "\">", "<si><t>" + QByteArray(1 << 20, 'x') + "</t></si>", 300,
                                "</sst>"};
        QByteArray rows = heading;
        for (int r = 2; r <= 301; ++r)
            rows += row(r, numberCell("A", r, 5320000000LL + r) + sharedCell("B", r, r - 2));
        return XlsxParts::writeWorkbook(path, {{name, sheet(rows)}}, "x", {}, {}, {{sstPart, sst}});
    }
    // Only the four remaining sst_ kinds map to 400 MiB, so this one comparison selects them, and
    // count becomes 400.
    if (inflatedSize(kind) == qint64(400) << 20) {
        const QByteArray text(1 << 20, 'x');
        QByteArray marked = text; // markup inside comments and sections is no markup
        // A '<' every 1024 bytes, 1,024 per unit; the marked text goes only into the CDATA and
        // comment kinds, where it must be read as text.
        for (qsizetype i = 0; i < marked.size(); i += 1024)
            marked[i] = '<';
        const QByteArray head = "<sst xmlns=\"" + ns + "\">";
        const qint64 count = inflatedSize(kind) >> 20;
        XlsxParts::Repeated sst;
        // sst_one makes one string of 400 MiB, sst_runs one item of 400 runs of 1 MiB, sst_cdata
        // one CDATA section, and the last, sst_comment, a 400 MiB comment ahead of a single short
        // string.
        if (kind == u"sst_one")
            sst = {head + "<si><t>", text, count, "</t></si></sst>"};
        else if (kind == u"sst_runs")
            sst = {head + "<si>", "<t>" + text + "</t>", count, "</si></sst>"};
        else if (kind == u"sst_cdata")
            sst = {head + "<si><t><![CDATA[", marked, count, "]]></t></si></sst>"};
        else
            sst = {head + "<!-- ", marked, count, " --><si><t>a</t></si></sst>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                                               + sharedCell("B", 2, 0)))}},
                                        "x", {}, {}, {{sstPart, sst}});
    }
    // The cell of style 3 shows a date when the cell formats were read.
    const QByteArray contact = sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                       + numberCell("I", 2, 30000, " s=\"3\"")));
    // The style-sheet opening, with format 164 as dd.mm.yyyy; the branches that pair styles with
    // contact put the date format at cell-format index 3, the style of I2.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet xmlns=\""
                            + ns + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
                            "</numFmts>";
    // The office-document relationships namespace, used for the r: prefix on sheets and for
    // relationship types.
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    if (kind.startsWith(u"styles")) {
        XlsxParts::Repeated styles;
        if (kind == u"styles") {
            // As a workbook gets after years of copied sheets: formats of named
            // styles and cell formats in their tens of thousands, each with
            // what Excel writes for it, and their names.
            const auto xf = [](int i, int numFmt) {
                // Font and border ids cycle as i % 50 and i % 7, while xfId counts up with i.
                return "<xf numFmtId=\"" + QByteArray::number(numFmt) + "\" fontId=\"" + QByteArray::number(i % 50)
                       + "\" fillId=\"0\" borderId=\"" + QByteArray::number(i % 7) + "\" xfId=\"" + QByteArray::number(i)
                       + "\" applyNumberFormat=\"1\" applyAlignment=\"1\" applyProtection=\"1\"><alignment "
                         "horizontal=\"left\" vertical=\"center\" wrapText=\"1\"/><protection locked=\"0\"/></xf>";
            };
            // Repeated 11 times, this block gives the 55,000 named-style formats that cellStyleXfs
            // declares.
            QByteArray block; // 5,000 formats of named styles
            for (int i = 0; i < 5000; ++i)
                block += xf(i, 0);
            // Every fourth cell format, at indices 3, 7, 11 and so on, takes the date format 164,
            // so contact's style 3 shows a date.
            QByteArray tail = "</cellStyleXfs><cellXfs count=\"60000\">";
            for (int i = 0; i < 60000; ++i)
                tail += xf(i, i % 4 == 3 ? 164 : 0);
            tail += "</cellXfs><cellStyles count=\"55000\">";
            // 55,000 names, one per named-style format.
            for (int i = 0; i < 55000; ++i)
                tail += "<cellStyle name=\"Stil " + QByteArray::number(i) + "\" xfId=\"" + QByteArray::number(i) + "\"/>";
            tail += "</cellStyles><dxfs count=\"0\"/></styleSheet>";
            styles = {head + "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                             "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                             "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"55000\">",
                      block, 11, tail};
        } else if (kind == u"styles_bomb") {
            // 1 MiB of uncounted xf elements, repeated 480 times; each uses format 164, so index 3
            // is still a date.
            styles = {head + "<cellXfs>", filled("<xf numFmtId=\"164\"/>", 1 << 20), inflatedSize(kind) >> 20,
                      "</cellXfs></styleSheet>"};
        } else {
            // 480 MiB of fonts ahead of a short cellXfs of four, the fourth of which is the date
            // format.
            styles = {head + "<fonts>", filled("<font><sz val=\"11\"/><name val=\"Calibri\"/></font>", 1 << 20),
                      inflatedSize(kind) >> 20,
                      "</fonts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/>"
                      "<xf numFmtId=\"164\"/></cellXfs></styleSheet>"};
        }
        return XlsxParts::writeWorkbook(path, {{name, contact}}, {}, "x", {}, {{stylesPart, styles}});
    }
    if (kind == u"workbook") {
        // 200 MiB of sheet entries, all with the same name, id and relationship.
        XlsxParts::Repeated workbook{"<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel + "\"><sheets>",
                                     filled("<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>", 1 << 20), 200,
                                     "</sheets></workbook>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading)}}, {}, {}, {},
                                        {{QStringLiteral("xl/workbook.xml"), workbook}});
    }
    // 480 MiB of views lie between date1904, before them, and the one sheet entry after them, so a
    // reader has to keep the date system and get past every view to reach the sheet.
    if (kind == u"workbook_views") {
        // The dates of the 1904 system, said before the views.
        XlsxParts::Repeated workbook{"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\""
                                         + ns + "\" xmlns:r=\"" + rel
                                         + "\"><fileVersion appName=\"xl\" lastEdited=\"7\"/><workbookPr date1904=\"1\"/>"
                                           "<bookViews>",
                                     filled("<workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"28800\" "
                                            "windowHeight=\"12300\" activeTab=\"0\"/>",
                                            1 << 20),
                                     inflatedSize(kind) >> 20,
                                     "</bookViews><sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                     "<calcPr calcId=\"191029\"/></workbook>"};
        // A small style sheet of four cell formats, so that I2's style 3 resolves to the date.
        const QByteArray styles = head + "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"0\"/>"
                                         "<xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
        return XlsxParts::writeWorkbook(path, {{name, contact}}, {}, styles, {},
                                        {{QStringLiteral("xl/workbook.xml"), workbook}});
    }
    if (kind == u"relationships") {
        // 200 MiB of one relationship repeated, every copy with Id rId1 and pointing at the first
        // worksheet.
        XlsxParts::Repeated rels{"<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
                                 "openxmlformats.org/package/2006/relationships\">",
                                 filled("<Relationship Id=\"rId1\" Type=\"" + rel
                                            + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>",
                                        1 << 20),
                                 inflatedSize(kind) >> 20, "</Relationships>"};
        return XlsxParts::writeWorkbook(path, {{name, contact}}, {}, {}, {},
                                        {{QStringLiteral("xl/_rels/workbook.xml.rels"), rels}});
    }
    if (kind.startsWith(u"zeros_")) {
        // 1 MiB of NUL bytes repeated 100 or 1000 times under the worksheet's path, with no XML in
        // it at all.
        const XlsxParts::Repeated zeros{{}, QByteArray(1 << 20, '\0'), inflatedSize(kind) >> 20, {}};
        return XlsxParts::writeWorkbook(path, {{name, "x"}}, {}, {}, {}, {{sheetPart, zeros}});
    }
    if (kind == u"many_sheets") {
        QList<std::pair<QString, QByteArray>> sheets;
        // 5000 sheets, S1 to S5000, each with the heading and one number, 5320000000 plus its
        // index.
        for (int i = 1; i <= 5000; ++i)
            sheets.append({QStringLiteral("S%1").arg(i), sheet(heading + row(2, numberCell("A", 2, 5320000000LL + i)))});
        return XlsxParts::writeWorkbook(path, sheets);
    }
    // A document type whose one entity is long: what a reader that expands it holds grows a thousandfold.
    const QByteArray entity = "<!DOCTYPE x [<!ENTITY e \"" + QByteArray(4000, 'e') + "\">]>";
    // 1000 references of 3 bytes each: 3,000 bytes that expand to 4,000,000.
    const QByteArray named = QByteArray("&e;").repeated(1000);
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    if (kind == u"dtd_inline") {
        // 20,000 rows without r attributes after the heading, each an inline string made of the
        // references.
        const XlsxParts::Repeated body{declaration + entity + "<worksheet xmlns=\"" + ns + "\"><sheetData>" + heading,
                                       "<row><c t=\"inlineStr\"><is><t>" + named + "</t></is></c></row>", 20000,
                                       "</sheetData></worksheet>"};
        return XlsxParts::writeWorkbook(path, {{name, "x"}}, {}, {}, {}, {{sheetPart, body}});
    }
    if (kind == u"dtd_sst") {
        // 20,000 shared strings made of the references; B2 uses the first.
        const XlsxParts::Repeated sst{declaration + entity + "<sst xmlns=\"" + ns + "\">",
                                      "<si><t>" + named + "</t></si>", 20000, "</sst>"};
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, numberCell("A", 2, 5321234567)
                                                                               + sharedCell("B", 2, 0)))}},
                                        "x", {}, {}, {{sstPart, sst}});
    }
    if (kind == u"dtd_unused") // nothing to expand, and refused all the same: no workbook holds one
        return XlsxParts::writeWorkbook(path, {{name, declaration + entity + sheet(heading + row(2, numberCell("A", 2, 5321234567))).mid(declaration.size())}});
    if (kind.startsWith(u"dtd_")) {
        // The one part carries the document type; its first element names the entity.
        const QString part = kind == u"dtd_styles"     ? stylesPart
                             : kind == u"dtd_workbook" ? QStringLiteral("xl/workbook.xml")
                             : kind == u"dtd_rels"     ? QStringLiteral("xl/_rels/workbook.xml.rels")
                                                       : QStringLiteral("_rels/.rels");
        const QByteArray relNs = "http://schemas.openxmlformats.org/package/2006/relationships";
        // The reference sits in an attribute: a number format code, a sheet name, or a
        // relationship type beside a normal first relationship.
        const QByteArray body =
            kind == u"dtd_styles" ? "<styleSheet xmlns=\"" + ns + "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
                                    "formatCode=\"&e;\"/></numFmts><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs></styleSheet>"
            : kind == u"dtd_workbook" ? "<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel
                                            + "\"><sheets><sheet name=\"&e;\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"
            : kind == u"dtd_rels"
                ? "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"" + rel
                      + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId9\" Type=\"&e;\" "
                        "Target=\"x\"/></Relationships>"
                : "<Relationships xmlns=\"" + relNs + "\"><Relationship Id=\"rId1\" Type=\"" + rel
                      + "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId9\" Type=\"&e;\" "
                        "Target=\"x\"/></Relationships>";
        // An empty unit repeated zero times, so the part is just the declaration and document type
        // followed by body.
        return XlsxParts::writeWorkbook(path, {{name, contact}}, {}, kind == u"dtd_styles" ? "x" : QByteArray(), {},
                                        {{part, XlsxParts::Repeated{declaration + entity, {}, 0, body}}});
    }
    if (kind.startsWith(u"deep_")) {
        // Unknown elements nested a million deep: where rows are, or before them.
        const qint64 levels = 1000000;
        // open holds 1000 openings and is repeated levels / 1000 = 1000 times, while close holds
        // all one million closings in one block, so the nesting is balanced.
        const QByteArray open = QByteArray("<x>").repeated(1000);
        const QByteArray close = QByteArray("</x>").repeated(int(levels));
        const QByteArray start = declaration + "<worksheet xmlns=\"" + ns + "\">";
        // deep_rows nests inside sheetData after the heading row; deep_head nests before
        // sheetData, ahead of every row.
        const XlsxParts::Repeated body =
            kind == u"deep_rows"
                ? XlsxParts::Repeated{start + "<sheetData>" + heading, open, levels / 1000, close + "</sheetData></worksheet>"}
                : XlsxParts::Repeated{start, open, levels / 1000, close + "<sheetData>" + heading + "</sheetData></worksheet>"};
        return XlsxParts::writeWorkbook(path, {{name, "x"}}, {}, {}, {}, {{sheetPart, body}});
    }
    if (kind == u"numbers") {
        // Style 1 pads with ten zeros, style 2 shows a date.
        const QByteArray styles = head.left(head.indexOf("<numFmts")) + "<numFmts count=\"2\">"
                                  "<numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/>"
                                  "<numFmt numFmtId=\"165\" formatCode=\"0000000000\"/></numFmts><cellXfs count=\"3\">"
                                  "<xf numFmtId=\"0\"/><xf numFmtId=\"165\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
        // K2 has 17 digits, more than a double holds exactly (2^53 is about 9.007e15); L2 under
        // style 1 reads 0000000042; M2 and N2, one apart, both take the date style.
        const QByteArray cells = numberCell("A", 2, 5321234567) + "<c r=\"K2\"><v>12345678901234567</v></c>"
                                 + numberCell("L", 2, 42, " s=\"1\"") + numberCell("M", 2, 2958465, " s=\"2\"")
                                 + numberCell("N", 2, 2958466, " s=\"2\"");
        return XlsxParts::writeWorkbook(path, {{name, sheet(heading + row(2, cells))}}, {}, styles);
    }
    if (kind == u"nan") {
        QByteArray rows = heading;
        for (int r = 2; r <= 4; ++r)
            rows += row(r, numberCell("A", r, 5320000000LL + r));
        // Row 5 holds the text NaN where a number value belongs, within a dimension of A1:A5.
        rows += row(5, "<c r=\"A5\"><v>NaN</v></c>");
        return XlsxParts::writeWorkbook(path, {{name, sheet(rows, "<dimension ref=\"A1:A5\"/>")}});
    }
    if (kind == u"cut") {
        QByteArray rows = heading;
        for (int r = 2; r <= 1000; ++r)
            rows += row(r, numberCell("A", r, 5320000000LL + r));
        QByteArray whole = sheet(rows, "<dimension ref=\"A1:A1000\"/>");
        // Keeps 20 bytes from the start of row 500's tag: the 13-byte tag plus <c r="A. Rows 2 to
        // 499 stay whole, the dimension still claims A1000, and the worksheet never closes.
        whole.truncate(whole.indexOf("<row r=\"500\">") + 20);
        return XlsxParts::writeWorkbook(path, {{name, whole}});
    }
    // Reached only by a name that no branch matches.
    return false;
}

} // namespace HostileBooks
