/*
 * Defines the seven code tables; the wire constant sets Factory apart from the six pick lists.
 */
#include "tables/garment_codes.h"

#include "tables/code_table.h"

DEFINE_CODE_TABLE(ProductColor, nameCodeWire)
DEFINE_CODE_TABLE(ProductBrand, nameCodeWire)
DEFINE_CODE_TABLE(ProductInstruction, nameCodeWire)
DEFINE_CODE_TABLE(TakeTime, nameCodeWire)
DEFINE_CODE_TABLE(ProductRemark, nameCodeWire)
DEFINE_CODE_TABLE(ProductPart, nameCodeWire)
DEFINE_CODE_TABLE(Factory, codeNameWire)
