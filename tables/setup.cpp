/*
 * Describes the server's settings, data version and web logins to the database; none has a message
 * layout, and their tables are declared with dbServerProgram, not dbBothPrograms.
 */
#include "tables/setup.h"

dbFieldDescriptor* ServerSetup::describe() {
    return dbFieldList(DECLARE_FIELD(ServerSetup, port), DECLARE_FIELD(ServerSetup, autoStart),
                       DECLARE_FIELD(ServerSetup, maxCount), DECLARE_FIELD(ServerSetup, maxClient),
                       DECLARE_FIELD(ServerSetup, remainDay), DECLARE_FIELD(ServerSetup, webPort));
}
DECLARE_TABLE(ServerSetup, dbServerProgram);

dbFieldDescriptor* DataVersion::describe() { return dbFieldList(DECLARE_FIELD(DataVersion, version)); }
DECLARE_TABLE(DataVersion, dbServerProgram);

// The employee is a plain number here, not a dbReference, so the database sees no link to follow.
dbFieldDescriptor* LoginSession::describe() {
    return dbFieldList(DECLARE_FIELD(LoginSession, ip), DECLARE_FIELD(LoginSession, employee),
                       DECLARE_FIELD(LoginSession, session));
}
DECLARE_TABLE(LoginSession, dbServerProgram);
