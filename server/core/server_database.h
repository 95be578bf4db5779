// The server's one database object and the settings that its commands read.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/quelm_database.h"

// The database "SudoraNet"; its root path is the program folder once it is open.
quelmDatabase& serverDatabase();

// The tables and fields that databases of earlier builds lack, oldest first (docs/stored-format.md): the open
// converts those and takes any other difference from the declared tables for damage.
const dbDatabase::dbSchemaHistory& storedFormatChanges();

// Rows per page of the paged lists: the `maxCount` of the server settings.
extern std::atomic<int32_t> listPageSize;

// Texts that table rules generate; the exclusive database lock serialises its users.
extern quelmBuffer serverArena;

// The program and protocol version.
constexpr int32_t programVersion = 170;
