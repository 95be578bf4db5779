/*
 * Defines the single object that every user of the extern declaration shares.
 */
#include "client/shell/local_database.h"

quelmDatabase localDatabase(dbDatabase::AccessReadWrite, 1024 * 1024, 4 * 1024 * 1024, 65536, 1);
