// The paged lists of the counter program: a condition joined piece by piece, and one page of a list reply
// read into a grid with its "總數: " and "顯示: " labels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TLabel;
class TStringGrid;
class WWWconnection;

// The piece alone when the condition is empty, else the condition, " and " and the piece.
void joinCondition(std::string& condition, const std::string& piece);

// What a list's rows carry in grid column 1: a text like the other columns, or the int32 stamp of the
// document's date, shown as its date alone or as its date and its time "hh:mm".
enum class TListDate { none, date, dateAndTime };

// What readListPage found: whether the reply came and whether a further page exists.
struct TListPage {
    bool received = false;
    bool more = false;
};

// Sends the list request built on the connection (command 9) and receives its reply; false when no reply
// came. A request that could not be sent fails its receive too, so the failure's text is there to read.
bool requestListPage(WWWconnection& connection);

// Reads the reply of a list request, received (or not) as the flag says: the int32 total and the rows (the
// first text of a row is its oid; an empty text ends the page) into the grid under its header row, the
// first row selected; shows the total and the range of the rows at the offset and raises pageSize to the
// rows read. The reader then stands behind the page's end text.
// When no reply came, nothing more is read: the grid keeps its header row alone, the total reads 0, and
// the failure's text ("Server disconnected.") is shown to the user; so is the text of a refusal (a status
// below 0 in place of the total). A reply that carries more between its
// total and its rows is read there by afterTotal, which gets the total.
// A money amount in the one form of a list's amount columns: two decimals (0.00 as well) and thousands
// separators; a text that is no number stays as it is.
std::string moneyText(const std::string& text);

TListPage readListPage(WWWconnection& connection, bool received, TStringGrid& grid, int32_t offset,
                       int32_t& pageSize, TLabel& totalRecord, TLabel& displayRecord,
                       TListDate dates = TListDate::none, const std::function<void(int32_t total)>& afterTotal = {});
