/*
 * Sends one table's record commands and runs the dialog loops around adding and changing. A
 * request is appended to the connection in a fixed order, the table's name, then the oid for a
 * change or delete, then the caller's fields, before send issues the command and reads the status.
 */
#include "client/shell/record_edits.h"

#include "client/shell/server_connection.h"
#include "engine/net/connection.h"
#include "helpers/dialogs.h"

int32_t TRecordEdits::send(int32_t command) const
{
    bool sent = connection.sendCommand(command);
    // receiveMessage stands first so that it runs even when sending failed; the other order would
    // skip it.
    replied = connection.receiveMessage() && sent;
    return connection.readInt4();
}

bool TRecordEdits::fetch(int32_t oid, const std::function<bool()>& unpack) const
{
    return requestRecord(connection, table, oid) == statusDone && unpack();
}

std::optional<int32_t> TRecordEdits::insertThrough(const TShow& show, const TRead& read, const TAppend& append) const
{
    while (show()) {
        // The record is complete before anything goes into the request.
        if (!read())
            continue;
        connection.appendString(table);
        append();
        int32_t status = send(insertCommand);
        // An add may answer with the new oid, so every status from statusDone upwards counts as
        // taken.
        if (status >= statusDone)
            return status;
        showMessageBox(refusalText(connection, replied, texts.insertRefusal), &owner);
    }
    return std::nullopt;
}

bool TRecordEdits::updateThrough(const TShow& show, int32_t oid, const TRead& read, const TAppend& append) const
{
    while (show()) {
        if (!read())
            continue;
        int32_t status = sendUpdate(oid, append);
        if (status == statusDone)
            return true;
        // sendUpdate has already told the user, so the loop just ends.
        if (status == statusOtherVersion)
            return false;
    }
    return false;
}

int32_t TRecordEdits::sendUpdate(int32_t oid, const TAppend& append) const
{
    connection.appendString(table);
    connection.appendInt4(oid);
    append();
    int32_t status = send(updateCommand);
    if (status == statusOtherVersion)
        showMessageBox(texts.otherVersion, &owner);
    else if (status != statusDone)
        showMessageBox(refusalText(connection, replied, "不能更改."), &owner);
    return status;
}

int32_t TRecordEdits::remove(int32_t oid, const TAppend& more) const
{
    connection.appendString(table);
    connection.appendInt4(oid);
    if (more)
        more();
    return send(deleteCommand);
}
