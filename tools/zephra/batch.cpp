/*
 * Turns a CSV list into a table and puts one row's values into the "{{column}}" placeholders of a
 * text. ParseCsv reads the input character by character into records, takes the first as the
 * header and refuses a record of another length. FillTemplate and FillText both go through Fill
 * and differ only in how a value is escaped. Fill looks a name up among the columns and uses its
 * position in the row, so it relies on the equal lengths that ParseCsv enforces.
 */
#include "tools/zephra/batch.h"

#include <nlohmann/json.hpp>

namespace zephra::tools {

namespace {

// Strips spaces and tabs only; text made of nothing else gives "". For " id " a is 1 and b is 2,
// so two characters are kept.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    const size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Replaces the placeholders of text; escape turns a value into what the
// text may hold.
template <typename Escape>
bool Fill(const std::string& text, const std::vector<std::string>& columns,
          const std::vector<std::string>& row, std::string* filled, std::string* error,
          Escape escape) {
    std::string out;
    // Everything before pos is already in out. Values go to out and are not scanned again, so a
    // value that itself holds "{{" stays as it is.
    size_t pos = 0;
    while (true) {
        const size_t open = text.find("{{", pos);
        if (open == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        const size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) {
            *error = "\"{{\" without \"}}\" in \"" + text.substr(open, 40) + "\"";
            return false;
        }
        const std::string name = Trim(text.substr(open + 2, close - open - 2));
        size_t c = 0;
        // The first match wins when two columns share a name.
        while (c < columns.size() && columns[c] != name) {
            ++c;
        }
        if (c == columns.size()) {
            std::string known;
            for (const std::string& k : columns) {
                known += (known.empty() ? "" : ", ") + k;
            }
            *error =
                "{{" + name + "}}: the list has no column \"" + name + "\" (it has " + known + ")";
            return false;
        }
        out += text.substr(pos, open - pos) + escape(row[c]);
        pos = close + 2;
    }
    *filled = std::move(out);
    return true;
}

} // namespace

std::optional<CsvTable> ParseCsv(const std::string& input, std::string* error) {
    std::string text = input;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    // Tells a record with an empty field from a blank line: a line holding just "" is a row, an
    // empty line is not. It is reset per record, not per field.
    bool fieldStarted = false;
    size_t line = 1;
    size_t quoteLine = 0;
    auto endRecord = [&] {
        record.push_back(std::move(field));
        field.clear();
        // A line with nothing on it is no row.
        if (!(record.size() == 1 && record[0].empty() && !fieldStarted)) {
            records.push_back(std::move(record));
        }
        record.clear();
        fieldStarted = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                line += c == '\n';
                field += c;
            }
            continue;
        }
        // A quote opens a quoted field only at the field's start; in 5"x it is an ordinary
        // character.
        if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            endRecord();
            ++line;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted) {
        *error = "line " + std::to_string(quoteLine) + ": a quoted field is not closed";
        return std::nullopt;
    }
    // The last line may lack a line break. After "a," the field is empty but fieldStarted is set,
    // so the empty second field is still added.
    if (fieldStarted || !field.empty()) {
        endRecord();
    }
    if (records.empty()) {
        *error = "the list is empty: it needs a header row of column names";
        return std::nullopt;
    }
    CsvTable table;
    for (std::string& name : records.front()) {
        table.Columns.push_back(Trim(name));
    }
    // r counts data records from 1, so blank lines and breaks inside quotes do not move the row
    // number in the message.
    for (size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != table.Columns.size()) {
            *error = "row " + std::to_string(r) + " has " + std::to_string(records[r].size()) +
                     " fields, the header " + std::to_string(table.Columns.size());
            return std::nullopt;
        }
        table.Rows.push_back(std::move(records[r]));
    }
    return table;
}

bool FillTemplate(const std::string& templateText, const std::vector<std::string>& columns,
                  const std::vector<std::string>& row, std::string* filled, std::string* error) {
    // With the replace handler, invalid UTF-8 becomes a replacement character instead of making
    // dump throw.
    return Fill(templateText, columns, row, filled, error, [](const std::string& v) {
        // The value goes inside a JSON string: escaped as one, without
        // the quotes.
        const std::string quoted =
            nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return quoted.substr(1, quoted.size() - 2);
    });
}

bool FillText(const std::string& text, const std::vector<std::string>& columns,
              const std::vector<std::string>& row, std::string* filled, std::string* error) {
    return Fill(text, columns, row, filled, error, [](const std::string& v) { return v; });
}

} // namespace zephra::tools
