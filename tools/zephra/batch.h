// Batches: one card per row of a list of people. The list is CSV (a header
// row of column names, then one row per card; fields may be quoted with ",
// and a quoted field may hold commas, quotes written twice and line
// breaks). The template is a job file in which "{{column}}" in any text
// (texts, image files, track data) stands for the row's value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephra::tools {

struct CsvTable {
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows; // each as long as Columns
};

// nullopt and *error naming the line when the text is not such a table
// (no header, a row of another length, an unclosed quote).
std::optional<CsvTable> ParseCsv(const std::string& text, std::string* error);

// The template's text with every "{{column}}" (spaces inside the braces
// allowed) replaced by the row's value, escaped for a JSON string; false
// and *error naming a column the table does not have.
bool FillTemplate(const std::string& templateText, const std::vector<std::string>& columns,
                  const std::vector<std::string>& row, std::string* filled, std::string* error);

// The same for a plain text (--track data), without JSON escaping.
bool FillText(const std::string& text, const std::vector<std::string>& columns,
              const std::vector<std::string>& row, std::string* filled, std::string* error);

} // namespace zephra::tools
