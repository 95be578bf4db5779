// The server's work after midnight, besides the daily backup: employee messages and failed requests past
// their days go, and the statistics kept in the records are computed again.
#pragma once

#include <ctime>

class ServerLog;

// Every product's cheapest purchase-order line of the last 90 days (`lowestSupplier`, `lowestCost`) and
// every branch line's quantity sold in the last 30 days (`monthSale`), counting only documents that are
// not cancelled and dated strictly after the bound. Lines of removed products are skipped. Runs in the
// caller's exclusive transaction.
void updateStatistics();

// Deletes the employee messages and the failed requests (`QuelmException`) dated more than `remainDay`
// days ago, when the server settings keep messages for a number of days above 0. Runs in the caller's
// exclusive transaction.
void deleteOldMessages();

// The nightly work in one transaction: old messages, then the statistics. A failure rolls all of it back
// and is logged with the engine's message; false then.
bool runNightlyWork(ServerLog& log);

// One second after the local midnight that follows the moment.
time_t nextNightlyRun(time_t now);
