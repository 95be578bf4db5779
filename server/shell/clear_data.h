// Clearing the business data from the main window: purchases in, orders, transfers, stock adjustments
// and the SMS log go, every stock quantity, average cost and branch cash becomes 0. Customers, products,
// purchase orders, sales returns, cash entries and expenses stay; the returns and the log of lowered order
// prices then name no order and no order line.
#pragma once

class ServerLog;

// In one exclusive transaction; a failure rolls all of it back and is logged with the engine's message.
bool clearBusinessData(ServerLog& log);
