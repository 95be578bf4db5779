// Record codecs written once as a list of members: the list's order is the order on the wire, and the
// same list serves packing and unpacking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "engine/core/reference.h"
#include "engine/net/connection.h"
#include "tables/datetime.h"

// Codecs built from a list of members, sent in the list's order.
namespace recordCodec {

inline void appendField(WWWconnection& con, const char* text) { con.appendString(text); }
inline void appendField(WWWconnection& con, int32_t value) { con.appendInt4(value); }
inline void appendField(WWWconnection& con, int16_t value) { con.appendInt2(value); }
inline void appendField(WWWconnection& con, int8_t value) { con.appendInt1(value); }
inline void appendField(WWWconnection& con, bool value) { con.appendBool(value); }
inline void appendField(WWWconnection& con, float value) { con.appendReal4(value); }
inline void appendField(WWWconnection& con, double value) { con.appendReal8(value); }
inline void appendField(WWWconnection& con, const dbDateTime& date) { appendDateTime(con, date); }
inline void appendField(WWWconnection& con, const dbAnyReference& ref) { con.appendReference(ref); }

inline void readField(WWWconnection& con, const char*& text) { text = con.readString(); }
inline void readField(WWWconnection& con, int32_t& value) { value = con.readInt4(); }
inline void readField(WWWconnection& con, int16_t& value) { value = con.readInt2(); }
inline void readField(WWWconnection& con, int8_t& value) { value = con.readInt1(); }
inline void readField(WWWconnection& con, bool& value) { value = con.readBool(); }
inline void readField(WWWconnection& con, float& value) { value = con.readReal4(); }
inline void readField(WWWconnection& con, double& value) { value = con.readReal8(); }
inline void readField(WWWconnection& con, dbDateTime& date) { date = readDateTime(con); }
template <class T>
void readField(WWWconnection& con, dbReference<T>& ref) {
    con.readReference(ref);
}

template <class R, class... M>
void packFields(const R& record, WWWconnection& con, const std::tuple<M R::*...>& members) {
    std::apply([&](auto... member) { (appendField(con, record.*member), ...); }, members);
}

template <class R, class Members, class Values, size_t... i>
void assignFields(R& record, const Members& members, const Values& values, std::index_sequence<i...>) {
    ((record.*std::get<i>(members) = std::get<i>(values)), ...);
}

// Reads every member first and stores them only when the message held them all.
template <class R, class... M>
bool unpackFields(R& record, WWWconnection& con, const std::tuple<M R::*...>& members) {
    std::tuple<M...> values;
    std::apply([&](M&... value) { (readField(con, value), ...); }, values);
    if (con.readFailed()) {
        return false;
    }
    assignFields(record, members, values, std::index_sequence_for<M...>());
    return true;
}

}  // namespace recordCodec
