// What the table tests share: expected wire bytes, a connection fed over a socket pair, the round trip
// of a record codec, and the fields of a table as a database file stores them.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/database.h"
#include "engine/net/connection.h"
#include "engine/net/socket.h"
#include "tables/declare.h"
#include "tests/support/test_support.h"

namespace tabletest {

typedef std::vector<unsigned char> Bytes;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A number as its little-endian bytes.
template <class V>
Bytes le(V value) {
    Bytes bytes(sizeof value);
    memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}
inline Bytes i32(int32_t v) { return le(v); }
inline Bytes i16(int16_t v) { return le(v); }
inline Bytes i8(int v) { return le(int8_t(v)); }
inline Bytes f32(float v) { return le(v); }
inline Bytes f64(double v) { return le(v); }
// A text with its NUL.
inline Bytes text(const char* s) { return Bytes(s, s + strlen(s) + 1); }

// A LOGFONTA: height, weight, Big5 character set and the face name.
inline Bytes logFont(int32_t height, int32_t weight, const char* face) {
    Bytes font(60, 0);
    memcpy(&font[0], &height, 4);
    memcpy(&font[16], &weight, 4);
    font[23] = 136;  // CHINESEBIG5_CHARSET
    memcpy(&font[28], face, strlen(face));
    return font;
}

inline void setBytes(dbArray<signed char>& array, const Bytes& bytes) {
    array.assign(reinterpret_cast<const signed char*>(bytes.data()), bytes.size());
}

inline Bytes bytesOf(const dbArray<signed char>& array) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(array.data());
    return Bytes(p, p + array.length());
}

// One end of a socket pair for a connection to receive from; the test writes framed bodies on the other.
class Wire {
  public:
    Wire() {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        sock = std::make_unique<win_socket>(fds[0]);
        peer = fds[1];
        con.setSocket(sock.get());
    }
    ~Wire() { ::close(peer); }
    Wire(const Wire&) = delete;
    Wire& operator=(const Wire&) = delete;

    bool deliver(const Bytes& body) {
        Bytes message = i32(int32_t(body.size())) + body;
        EXPECT_EQ(::send(peer, message.data(), message.size(), MSG_NOSIGNAL), ssize_t(message.size()));
        return con.receiveMessage();
    }

    WWWconnection con;

  private:
    std::unique_ptr<win_socket> sock;
    int peer = -1;
};

// The reply a connection has built so far.
inline Bytes sent(const WWWconnection& con) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(con.getReplyBuffer());
    return Bytes(p, p + con.getReplyLength());
}

template <class T>
Bytes packOf(const T& record) {
    WWWconnection con;
    record.pack(con);
    return sent(con);
}

// The sample packs to the golden bytes. Every shorter body is refused and leaves `received` as it was;
// the golden bytes unpack into `received` to the last byte and pack again to the same bytes. The texts
// of `received` then point into the wire's buffer.
template <class T>
void expectCodec(const T& sample, const Bytes& golden, T& received, Wire& wire) {
    EXPECT_EQ(packOf(sample), golden);
    const Bytes before = packOf(received);
    for (size_t n = 0; n < golden.size(); n++) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(wire.deliver(Bytes(golden.begin(), golden.begin() + n)));
        EXPECT_FALSE(received.unpack(wire.con));
        EXPECT_EQ(packOf(received), before);
    }
    ASSERT_TRUE(wire.deliver(golden));
    ASSERT_TRUE(received.unpack(wire.con));
    EXPECT_EQ(wire.con.getRequestPosition(), golden.size());
    EXPECT_EQ(packOf(received), golden);
}

// A field as a stored table record lists it.
struct StoredField {
    std::string name;
    int type;
    int offset;
    int size;
    std::string table = "";  // the referenced table
    char index = ' ';        // 'h' hash, 't' tree, '2' both, ' ' none
    bool operator==(const StoredField&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredField& f) {
    out << f.name << " type " << f.type << " at " << f.offset << " size " << f.size;
    if (!f.table.empty()) {
        out << " -> " << f.table;
    }
    return out << " index '" << f.index << "'";
}

// A table record as a database file stores it.
struct StoredTable {
    std::string name;
    uint32_t fixedSize;
    uint32_t nColumns;
    std::vector<StoredField> fields;
};

// Reads the stored record of a table; the database must be in a transaction.
inline StoredTable storedTable(dbDatabase& db, const dbTableDescriptor& table) {
    const char* row = db.getRow(table.tableOid);
    dbTable stored;
    memcpy(&stored, row, sizeof stored);
    StoredTable result{row + stored.name.offs, stored.fixedSize, stored.nColumns, {}};
    for (uint32_t i = 0; i < stored.fields.size; i++) {
        const char* at = row + stored.fields.offs + i * sizeof(dbField);
        dbField f;
        memcpy(&f, at, sizeof f);
        char index = f.hashTable != 0 ? (f.tTree != 0 ? '2' : 'h') : (f.tTree != 0 ? 't' : ' ');
        result.fields.push_back(
            {at + f.name.offs, int(f.type), int(f.offset), int(f.size), at + f.tableName.offs, index});
    }
    return result;
}

// A table as a new database file must store it.
struct ExpectedTable {
    const char* name;
    dbTableDescriptor* table;
    std::vector<StoredField> fields;
};

// Registers the server's tables, creates a database file and compares each table's stored record with
// what is expected of it.
inline void expectStoredTables(const char* databaseName, const std::vector<ExpectedTable>& tables) {
    testsupport::TempDir dir;
    std::string path = dir.file(std::string(databaseName) + ".kor");
    registerServerTables();
    dbDatabase db;
    ASSERT_TRUE(db.open(databaseName, path.c_str()));
    EXPECT_TRUE(db.beginTransaction(dbDatabase::lockShared));
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.table->tableOid, 0u);
        const StoredTable stored = storedTable(db, *t.table);
        EXPECT_EQ(stored.name, t.name);
        EXPECT_EQ(stored.fields, t.fields);
    }
    db.close();
    unregisterTables();
}

// The stored fields list the byte element "[]" of every byte array behind the array.
inline std::vector<StoredField> withElements(const std::vector<StoredField>& fields) {
    std::vector<StoredField> all;
    for (const StoredField& f : fields) {
        all.push_back(f);
        if (f.type == dbTypeArray) {
            all.push_back({f.name + "[]", dbTypeInt1, 0, 1});
        }
    }
    return all;
}

}  // namespace tabletest
