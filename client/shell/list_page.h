// The paged lists of the counter program: a condition joined piece by piece, and one page of a list reply
// read into a grid with its "總數: " and "顯示: " labels.
#pragma once

#include <cstdint>
#include <string>

class TLabel;
class TStringGrid;
class WWWconnection;

// The piece alone when the condition is empty, else the condition, " and " and the piece.
void joinCondition(std::string& condition, const std::string& piece);

// Reads the int32 total and the rows of texts (the first text of a row is its oid; an empty text ends the
// page) into the grid under its header row, the first row selected. Shows the total and the range of the
// rows at the offset, raises pageSize to the rows read, and answers whether a further page exists.
bool readListPage(WWWconnection& connection, TStringGrid& grid, int32_t offset, int32_t& pageSize,
                  TLabel& totalRecord, TLabel& displayRecord);
