// The code tables numbered by the highest number, and the tables whose rules accept everything.
#include "server/rules/booked_figures.h"
#include "server/rules/named_rules.h"
#include "tables/customers.h"
#include "tables/garment_codes.h"
#include "tables/office.h"

#define NUMBERED_CODE_TABLE_RULES(Table)                             \
    bool Table::beforeInsert() { return numberNewCode(*this); }      \
    bool Table::beforeUpdate() { return true; }                      \
    bool Table::beforeDelete() { return true; }

NUMBERED_CODE_TABLE_RULES(ProductColor)
NUMBERED_CODE_TABLE_RULES(ProductBrand)
NUMBERED_CODE_TABLE_RULES(ProductInstruction)
NUMBERED_CODE_TABLE_RULES(TakeTime)
NUMBERED_CODE_TABLE_RULES(ProductRemark)
NUMBERED_CODE_TABLE_RULES(Surname)
NUMBERED_CODE_TABLE_RULES(ProductPart)
NUMBERED_CODE_TABLE_RULES(AddressCourt)
NUMBERED_CODE_TABLE_RULES(AddressBuilding)
NUMBERED_CODE_TABLE_RULES(AddressBlock)
NUMBERED_CODE_TABLE_RULES(AddressFloor)
NUMBERED_CODE_TABLE_RULES(AddressRoom)

#define ACCEPTING_RULES(Table)                          \
    bool Table::beforeInsert() { return true; }         \
    bool Table::beforeUpdate() { return true; }         \
    bool Table::beforeDelete() { return true; }

// Only the sender deletes a message: the delete command checks that.
ACCEPTING_RULES(EmpMsg)

// The stored-value offers and the point-use rules take only figures in their ranges.
#define FIGURE_RULES(Table)                                           \
    bool Table::beforeInsert() { return checkFigures(*this), true; }  \
    bool Table::beforeUpdate() { return checkFigures(*this), true; }  \
    bool Table::beforeDelete() { return true; }

FIGURE_RULES(CouponBuy)
FIGURE_RULES(MarkUse)
