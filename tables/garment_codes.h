// The code tables that describe garments and where they are cleaned: colours, brands, washing
// instructions, pick-up times, garment remarks, parts and accessories, and laundry factories. All share
// one record shape. An order line copies the `name` of the entries it uses; an order refers to its
// factory.
//
// The six pick lists send the name, the code and the version; their oid travels beside the record where
// a command needs it. A factory sends its code, name, oid and version.
//
// Texts unpacked from a message point into the connection's receive buffer and are valid until the next
// message on it. An unpack that finds less than a record in the message returns false and leaves the
// record as it was.
#pragma once

#include <cstdint>

#include "engine/net/connection.h"
#include "tables/code_table.h"
#include "tables/declare.h"

// A colour, by its name.
DECLARE_CODE_TABLE_RECORD(ProductColor);

// A brand, by its name.
DECLARE_CODE_TABLE_RECORD(ProductBrand);

// A washing instruction: the name is its text.
DECLARE_CODE_TABLE_RECORD(ProductInstruction);

// A pick-up time of day: the name is HH:MM.
DECLARE_CODE_TABLE_RECORD(TakeTime);

// A garment remark: the name is its text.
DECLARE_CODE_TABLE_RECORD(ProductRemark);

// An accessory or part of a garment, by its name.
DECLARE_CODE_TABLE_RECORD(ProductPart);

// A laundry factory, by its name; it sends the code before the name, the oid included.
DECLARE_CODE_TABLE_RECORD(Factory);
