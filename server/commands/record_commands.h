// The record commands of the protocol: get (5), insert (6), update (7), delete (8) and list (9). Each
// receives its request, takes the exclusive database lock, serves the table or request name the request
// starts with and returns true, keeping the connection. A name that get, insert, update or delete does
// not serve gets no reply at all; the list command answers it with one empty text.
#pragma once

class WWWconnection;

bool getRecordCommand(WWWconnection& con);
bool insertRecordCommand(WWWconnection& con);
bool updateRecordCommand(WWWconnection& con);
bool deleteRecordCommand(WWWconnection& con);
bool listRecordsCommand(WWWconnection& con);
