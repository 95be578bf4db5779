// What the order commands share with the order rules.
#pragma once

#include <cstdint>

#include "tables/datetime.h"

// The month's sales of a branch line count the orders of the last 30 days before today.
constexpr int32_t monthSalesSeconds = 2592000;

// An order of that date is among the month's sales: cancelling it takes its lines off them.
bool inMonthSales(const dbDateTime& transDate);
