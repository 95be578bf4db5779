// The record commands of one table as the counter program's lists send them: a record fetched (get), added
// (insert) or changed (update) through its edit dialog, shown again until the server takes the record or
// the user cancels, and deleted. Lists differ only in the texts they show when the server refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

class TForm;
class WWWconnection;

// What a list says when the server refuses an add, and when another user changed the record first.
struct TRefusalTexts {
    const char* insertRefusal;
    const char* otherVersion;
};

class TRecordEdits {
  public:
    // The commands of the table on the connection; messages go over the owner.
    TRecordEdits(TForm& owner, WWWconnection& connection, const char* table, TRefusalTexts texts)
        : owner(owner), connection(connection), table(table), texts(texts)
    {
    }

    // Shows the dialog; true when the user closed it with OK.
    using TShow = std::function<bool()>;
    // The dialog into the record; false after telling the user: the dialog again, nothing sent.
    using TRead = std::function<bool()>;
    // The record and what travels with it, after the table's name (and the oid of a change).
    using TAppend = std::function<void()>;

    // Asks for the record of the oid and reads it with unpack; false when it did not come or did not read.
    bool fetch(int32_t oid, const std::function<bool()>& unpack) const;
    // The add through the dialog: the server's text of its refusal (else the list's) while it refuses it; the reply's status (the new
    // oid, or -1 where the table answers no oid) once it takes it, none when the dialog was cancelled.
    std::optional<int32_t> insertThrough(const TShow& show, const TRead& read, const TAppend& append) const;
    // The change of the record of the oid through the dialog: the server's text of its refusal (else
    // "不能更改.") and the dialog again while it refuses it; true once it took it, false when the dialog was cancelled or another user changed
    // the record first.
    bool updateThrough(const TShow& show, int32_t oid, const TRead& read, const TAppend& append) const;
    // Sends the change of the record of the oid once; the reply's status, after the other-version text or
    // the refusal's text when the server refused it.
    int32_t sendUpdate(int32_t oid, const TAppend& append) const;
    // Sends the delete of the record of the oid, with what `more` appends after the oid; the reply's status.
    int32_t remove(int32_t oid, const TAppend& more = {}) const;

  private:
    int32_t send(int32_t command) const;

    TForm& owner;
    WWWconnection& connection;
    const char* table;
    TRefusalTexts texts;
    mutable bool replied = false;  // the last command's reply came: a refusal may carry the server's text
};
