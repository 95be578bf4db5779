// The .xlsx reader: a zip archive of XML parts. The workbook part lists the sheets and, through its
// relationships, their parts; cells take their texts from the shared strings or hold them inline, and
// their number formats from the styles. Formulas are read by their cached values.
#include "platform/big5.h"
#include "platform/spreadsheet/workbook.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// No part of a workbook that we read is bigger than this.
constexpr zip_uint64_t maxPartSize = 512u << 20;

// Owns the open archive for the length of one read and hands out whole parts by name. A part that
// is absent is an ordinary answer, left to the caller to judge; a part that is present but cannot
// be read in full raises EWorkbookError.
class ZipArchive {
  public:
    explicit ZipArchive(const std::string& fileName) {
        int error = 0;
        archive = zip_open(fileName.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr) {
            throw EWorkbookError("不是試算表檔案: " + fileName);
        }
    }
    // Closes the archive without writing anything back to it.
    ~ZipArchive() { zip_discard(archive); }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The part's bytes; false when the archive has no such part.
    bool read(const std::string& name, std::string& bytes) {
        // Without flags the name must match exactly, upper and lower case included.
        zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
        if (index < 0) {
            return false;
        }
        zip_stat_t stat;
        // The size is checked before the buffer is made, so an entry that declares a huge size
        // raises an error instead of a huge allocation.
        if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
            stat.size > maxPartSize) {
            throw EWorkbookError("試算表檔案損壞: " + name);
        }
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(index), 0);
        if (file == nullptr) {
            throw EWorkbookError("試算表檔案損壞: " + name);
        }
        bytes.assign(stat.size, '\0');
        zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // A short read counts as damage; otherwise the rest of the buffer would go to the XML
        // parser as zero bytes.
        if (got < 0 || zip_uint64_t(got) != stat.size) {
            throw EWorkbookError("試算表檔案損壞: " + name);
        }
        return true;
    }

  private:
    zip_t* archive;
};

// Loads one part as XML. A missing part gives false, or an error when required; a part that is
// there but is not well-formed raises an error even when it is optional. The document keeps its
// own copy of the text, so the bytes may go on return.
bool parse(ZipArchive& zip, const std::string& name, pugi::xml_document& document, bool required) {
    std::string bytes;
    if (!zip.read(name, bytes)) {
        if (required) {
            throw EWorkbookError("試算表檔案不完整: " + name);
        }
        return false;
    }
    if (!document.load_buffer(bytes.data(), bytes.size())) {
        throw EWorkbookError("試算表檔案損壞: " + name);
    }
    return true;
}

// Element names may carry a namespace prefix; compare their local part.
std::string_view localName(const pugi::xml_node& node) {
    // With a prefix, "x:row" gives "row"; without one the name is returned whole. The view points
    // into the document and must not outlive it.
    std::string_view name = node.name();
    std::string_view::size_type colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The first child of that local name, or a null node. Null nodes have no children, attributes or
// text, so lookups can be chained without checks between them.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node node : parent.children()) {
        if (localName(node) == name) {
            return node;
        }
    }
    return {};
}

template <typename F>
void forEachChild(const pugi::xml_node& parent, std::string_view name, F f) {
    for (pugi::xml_node node : parent.children()) {
        if (localName(node) == name) {
            f(node);
        }
    }
}

// The text of a string item: its own <t>, or the <t> of each run, phonetic runs left out.
std::string itemText(const pugi::xml_node& item) {
    std::string text;
    for (pugi::xml_node node : item.children()) {
        std::string_view name = localName(node);
        if (name == "t") {
            text += node.text().get();
        } else if (name == "r") {
            // A run without a <t> adds nothing. Runs "ab" and "cd" read as "abcd"; their own fonts
            // are not kept.
            text += child(node, "t").text().get();
        }
    }
    return text;
}

// The part a relationship target names, seen from the folder of the part that holds the relationship.
std::string resolvePart(const std::string& folder, std::string target) {
    // A leading slash means a path from the root of the archive, where names are stored without
    // that slash.
    if (!target.empty() && target[0] == '/') {
        return target.substr(1);
    }
    std::string path = folder;
    // Each "../" takes the last folder off the path, the search starting before its closing slash:
    // "xl/a/" becomes "xl/", and "xl/" becomes empty. So "worksheets/sheet1.xml" seen from "xl/"
    // is "xl/worksheets/sheet1.xml".
    while (target.compare(0, 3, "../") == 0) {
        target.erase(0, 3);
        std::string::size_type slash = path.find_last_of('/', path.size() >= 2 ? path.size() - 2 : 0);
        path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    }
    return path + target;
}

// "B12" to column 2, row 12; false when it is not a cell reference within the sheet's limits.
bool parseReference(const char* text, int& column, int& row) {
    column = 0;
    row = 0;
    const char* p = text;
    while (*p >= 'A' && *p <= 'Z') {
        // Letters are digits from 1 to 26 without a zero: "AB" is 1 * 26 + 2 = 28, and "XFD" is
        // 16384, the last column.
        column = column * 26 + (*p - 'A' + 1);
        // Tested at each letter, as the row is at each digit, so that a long reference cannot
        // overflow the int.
        if (column > maxSheetColumn) {
            return false;
        }
        p++;
    }
    while (*p >= '0' && *p <= '9') {
        row = row * 10 + (*p - '0');
        if (row > maxSheetRow) {
            return false;
        }
        p++;
    }
    // Refuses a missing column or row and anything left over, such as the colon of "A1:B2". On
    // false the outputs may hold partial values.
    return *p == '\0' && column > 0 && row > 0;
}

// The format codes that every workbook knows by number without listing them.
std::string builtInFormat(int id) {
    switch (id) {
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 37: return "#,##0 ;(#,##0)";
        case 38: return "#,##0 ;[Red](#,##0)";
        case 39: return "#,##0.00;(#,##0.00)";
        case 40: return "#,##0.00;[Red](#,##0.00)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        case 49: return "@";
        default: break;
    }
    // These numbers stand for various date forms, folded here into one. Number 22 has a time as
    // well, which displayedText would not show for a date anyway.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) {
        return "yyyy/m/d";
    }
    // The empty code is General; number 0 and the numbers not listed above end here.
    return "";
}

// Fills the sheet from the worksheet part. Shared strings and styles are looked up by position, so
// both lists must be complete before the call. A cell with a bad reference or no usable value is
// skipped, and the rest of the sheet is still read.
void readSheet(const pugi::xml_node& worksheet, const std::vector<std::string>& sharedStrings,
               const std::vector<TCellFormat>& styleFormats, TSheet& sheet) {
    int nextRow = 0;
    forEachChild(child(worksheet, "sheetData"), "row", [&](const pugi::xml_node& rowNode) {
        // A row without a number follows the row before it: after row 5 comes 6, and the first is
        // 1.
        int rowNumber = rowNode.attribute("r").as_int(nextRow + 1);
        nextRow = rowNumber;
        int nextColumn = 0;
        forEachChild(rowNode, "c", [&](const pugi::xml_node& cellNode) {
            int column = nextColumn + 1;
            int row = rowNumber;
            pugi::xml_attribute reference = cellNode.attribute("r");
            // A reference sets both column and row and so overrides the number of the enclosing
            // row. Without one, the cell takes the column after the last one placed.
            if (reference && !parseReference(reference.value(), column, row)) {
                return;
            }
            // Set before the checks that may skip the cell, so an empty C1 still puts a following
            // cell without a reference in column D.
            nextColumn = column;
            // Needed for positions that were counted or came from the row's number, which
            // parseReference has not checked.
            if (row < 1 || row > maxSheetRow || column > maxSheetColumn) {
                return;
            }
            std::string_view type = cellNode.attribute("t").value();
            pugi::xml_node value = child(cellNode, "v");
            TCell cell;
            unsigned style = cellNode.attribute("s").as_uint(0);
            // A style outside the list leaves the default format, as does a workbook without
            // styles.
            if (style < styleFormats.size()) {
                cell.format = styleFormats[style];
            }
            if (type == "s") {
                // The value is a position in the shared strings, from 0. One outside the list
                // drops the cell.
                unsigned index = value.text().as_uint(~0u);
                if (!value || index >= sharedStrings.size()) {
                    return;
                }
                cell.kind = TCell::text;
                cell.textValue = sharedStrings[index];
            } else if (type == "inlineStr") {
                cell.kind = TCell::text;
                cell.textValue = utf8ToBig5(itemText(child(cellNode, "is")));
            } else if (type == "b") {
                if (!value) {
                    return;
                }
                cell.kind = TCell::text;
                // Truth values become texts, because TCell has no kind for them.
                cell.textValue = value.text().as_int() != 0 ? "TRUE" : "FALSE";
            } else if (type == "str" || type == "e" || type == "d") {
                if (!value) {
                    return;
                }
                cell.kind = TCell::text;
                cell.textValue = utf8ToBig5(value.text().get());
            } else {
                // Numbers, dates included: a date is a plain serial here, and only its format
                // makes it show as a date.
                if (!value) {
                    return;
                }
                const char* text = value.text().get();
                char* end = nullptr;
                double number = strtod(text, &end);
                // Nothing could be read as a number, so there is no cell.
                if (end == text) {
                    return;
                }
                cell.kind = TCell::number;
                cell.numberValue = number;
            }
            // As in readXls, an empty text leaves the cell unset, even when it has a style.
            if (cell.kind == TCell::text && cell.textValue.empty()) {
                return;
            }
            sheet.at(column, row) = std::move(cell);
        });
    });
}

}  // namespace

// Reads the parts in the order they depend on each other: the workbook part, the relationships,
// the shared strings and the styles, then each sheet, which needs what came before. Only the
// workbook part is required; without the others the defaults serve.
TWorkbook readXlsx(const std::string& fileName) {
    ZipArchive zip(fileName);
    TWorkbook workbook;

    pugi::xml_document workbookPart;
    parse(zip, "xl/workbook.xml", workbookPart, true);
    pugi::xml_node workbookNode = workbookPart.document_element();
    pugi::xml_attribute date1904 = child(workbookNode, "workbookPr").attribute("date1904");
    // Kept with the workbook because the cells hold raw serials, and displayedText needs the flag
    // to turn them into the right day.
    workbook.dates1904 = date1904.as_bool() || std::string_view(date1904.value()) == "1";

    // From relationship id to the full name of the part in the archive.
    std::map<std::string, std::string> targets;
    pugi::xml_document relationships;
    if (parse(zip, "xl/_rels/workbook.xml.rels", relationships, false)) {
        forEachChild(relationships.document_element(), "Relationship", [&](const pugi::xml_node& node) {
            targets[node.attribute("Id").value()] = resolvePart("xl/", node.attribute("Target").value());
        });
    }

    // Items without text are stored too, since leaving one out would shift the position of those
    // after it.
    std::vector<std::string> sharedStrings;
    pugi::xml_document strings;
    if (parse(zip, "xl/sharedStrings.xml", strings, false)) {
        forEachChild(strings.document_element(), "si",
                     [&](const pugi::xml_node& item) { sharedStrings.push_back(utf8ToBig5(itemText(item))); });
    }

    std::vector<TCellFormat> styleFormats;
    pugi::xml_document styles;
    if (parse(zip, "xl/styles.xml", styles, false)) {
        // Format codes go by their id, while fonts and styles go by their position, so those two
        // lists take an entry for each element.
        std::map<int, std::string> codes;
        std::vector<bool> boldFonts;
        forEachChild(child(styles.document_element(), "fonts"), "font",
                     [&](const pugi::xml_node& node) { boldFonts.push_back(bool(child(node, "b"))); });
        forEachChild(child(styles.document_element(), "numFmts"), "numFmt", [&](const pugi::xml_node& node) {
            codes[node.attribute("numFmtId").as_int()] = node.attribute("formatCode").value();
        });
        forEachChild(child(styles.document_element(), "cellXfs"), "xf", [&](const pugi::xml_node& node) {
            int id = node.attribute("numFmtId").as_int();
            auto found = codes.find(id);
            unsigned font = node.attribute("fontId").as_uint(0);
            // A code listed in the file goes before the built-in one of the same number. A font
            // outside the list counts as not bold.
            styleFormats.push_back(TCellFormat{found != codes.end() ? found->second : builtInFormat(id),
                                               font < boldFonts.size() && boldFonts[font]});
        });
    }

    int sheetNumber = 0;
    forEachChild(child(workbookNode, "sheets"), "sheet", [&](const pugi::xml_node& node) {
        sheetNumber++;
        std::string relationship;
        for (pugi::xml_attribute attribute : node.attributes()) {
            std::string_view name = attribute.name();
            // The prefix is the file's choice, usually "r:id", so the ending is compared. The
            // colon keeps the plain sheetId attribute from matching.
            if (name.size() > 3 && name.substr(name.size() - 3) == ":id") {
                relationship = attribute.value();
            }
        }
        auto target = targets.find(relationship);
        // Without a usable relationship the part is guessed from the place in the list: the second
        // sheet is "xl/worksheets/sheet2.xml".
        std::string part = target != targets.end() ? target->second
                                                   : "xl/worksheets/sheet" + std::to_string(sheetNumber) + ".xml";
        TSheet sheet;
        sheet.name = utf8ToBig5(node.attribute("name").value());
        pugi::xml_document sheetPart;
        // A sheet whose part is missing stays in the list as an empty one, so the sheets after it
        // keep their numbers.
        if (parse(zip, part, sheetPart, false)) {
            readSheet(sheetPart.document_element(), sharedStrings, styleFormats, sheet);
        }
        workbook.sheets.push_back(std::move(sheet));
    });
    if (workbook.sheets.empty()) {
        throw EWorkbookError("試算表沒有工作表: " + fileName);
    }
    return workbook;
}
