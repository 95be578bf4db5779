// The backup settings' first folder text changed in place, as a damaged file holds it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/file.h"
#include "engine/query/typed_cursor.h"
#include "server/core/server_database.h"
#include "tables/local_settings.h"

// `damage` changes the text's {size, offset} pair or the row it lies in. The caller holds the lock.
inline void damageStoredPath(const std::function<void(char* row, dbVarying& text)>& damage) {
    dbCursor<BackupRecord> records;
    ASSERT_EQ(records.selectAll(), 1);
    const dbFieldDescriptor* field = records.table->fieldListHead;
    while (field != nullptr && field->qualifiedName != "path") {
        field = field->nextInTable;
    }
    ASSERT_NE(field, nullptr);
    char* row = serverDatabase().getWritableRow(records.currentReference().getOid());
    dbVarying text;
    memcpy(&text, row + field->storedOffset, sizeof text);
    damage(row, text);
    memcpy(row + field->storedOffset, &text, sizeof text);
}
