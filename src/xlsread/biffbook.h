#pragma once

// The workbook stream of a .xls file (Excel 97 and later, and Excel 5/95
// with its code page) read for the values of its cells: the sheet list, the
// shared strings, the number formats and cell styles that tell a date, and
// every cell holding a text, a number, a boolean or an error, with formula
// cells by their last result.
//
// A text that does not fit one record goes on in CONTINUE records; each of
// them that carries on a text's characters starts with an option byte saying
// whether they are one byte or two each from there on, so a long text that
// switches between both comes back whole.

#include <cstdint>
#include <string>
#include <vector>

class BiffBook
{
public:
    enum class Status { Ok, Damaged, Protected };

    struct Sheet {
        std::string name; // UTF-8
        std::size_t offset = 0; // of its first record in the stream
    };

    struct Cell {
        uint32_t row = 0;
        uint32_t column = 0;
        char kind = 0;     // 'n' number, 't' text, 'b' boolean (number 0 or 1)
        uint16_t xf = 0;   // the cell's style, for a number
        double number = 0;
        uint32_t text = 0; // for a text: its index in texts()
    };

    // Reads the workbook's global records from the stream (which it keeps).
    Status open(std::vector<uint8_t> stream);

    const std::vector<Sheet> &sheets() const { return m_sheets; }
    bool date1904() const { return m_date1904; }
    // The number formats the workbook defines (id, code) and each cell
    // style's number format id, in style order.
    const std::vector<std::pair<uint16_t, std::string>> &formats() const { return m_formats; }
    const std::vector<uint16_t> &styleFormats() const { return m_styleFormats; }

    // The cells of a worksheet that hold a value, in row and column order.
    Status readSheet(std::size_t index, std::vector<Cell> *cells);
    const std::string &text(uint32_t index) const { return m_texts[index]; }

    // A record's data, or a continuation's.
    struct Segment {
        const uint8_t *data;
        std::size_t size;
    };

private:
    struct Record {
        uint16_t id = 0;
        // Its data, then that of each CONTINUE record that follows it.
        std::vector<Segment> segments;
    };

    // The record at pos and its continuations; pos moves past them.
    bool next(std::size_t &pos, Record *record) const;
    bool readGlobals(const Record &r);
    bool readSharedStrings(const Record &r);
    bool readCell(const Record &r, std::vector<Cell> *cells, Cell *pendingFormula);
    uint32_t addText(std::string text);

    std::vector<uint8_t> m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    std::string m_codepage = "CP1252";
    std::vector<Sheet> m_sheets;
    std::vector<std::pair<uint16_t, std::string>> m_formats;
    std::vector<uint16_t> m_styleFormats;
    std::vector<std::string> m_texts; // the shared strings, then the cells' own texts
    std::size_t m_sharedCount = 0;
    bool m_protected = false;
};
