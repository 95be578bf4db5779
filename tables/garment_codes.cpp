#include "garment_codes.h"

namespace {

// Every member lists name, id, oid and version.
template <class T>
dbFieldDescriptor* describeCodeTable() {
    return dbFieldList(DECLARE_FIELD(T, name), DECLARE_FIELD(T, id), DECLARE_FIELD(T, oid),
                       DECLARE_FIELD(T, version));
}

template <class T>
void packPickList(const T& entry, WWWconnection& con) {
    con.appendString(entry.name).appendString(entry.id).appendInt1(entry.version);
}

template <class T>
bool unpackPickList(T& entry, WWWconnection& con) {
    const char* name = con.readString();
    const char* id = con.readString();
    int8_t version = con.readInt1();
    if (con.readFailed()) {
        return false;
    }
    entry.name = name;
    entry.id = id;
    entry.version = version;
    return true;
}

}  // namespace

#define DEFINE_PICK_LIST(Table)                                                                  \
    dbFieldDescriptor* Table::describe() { return describeCodeTable<Table>(); }                  \
    DECLARE_TABLE(Table, dbBothPrograms);                                                        \
    void Table::pack(WWWconnection& con) const { packPickList(*this, con); }                     \
    bool Table::unpack(WWWconnection& con) { return unpackPickList(*this, con); }

DEFINE_PICK_LIST(ProductColor)
DEFINE_PICK_LIST(ProductBrand)
DEFINE_PICK_LIST(ProductInstruction)
DEFINE_PICK_LIST(TakeTime)
DEFINE_PICK_LIST(ProductRemark)
DEFINE_PICK_LIST(ProductPart)

dbFieldDescriptor* Factory::describe() { return describeCodeTable<Factory>(); }
DECLARE_TABLE(Factory, dbBothPrograms);

void Factory::pack(WWWconnection& con) const {
    con.appendString(id).appendString(name).appendInt4(oid).appendInt1(version);
}

bool Factory::unpack(WWWconnection& con) {
    const char* code = con.readString();
    const char* text = con.readString();
    int32_t newOid = con.readInt4();
    int8_t newVersion = con.readInt1();
    if (con.readFailed()) {
        return false;
    }
    id = code;
    name = text;
    oid = newOid;
    version = newVersion;
    return true;
}
