// Commands 0 and 2: whole files written straight to the connection's socket, without the reply length:
// the int32 size (0 alone when the file cannot be opened), the bare file name with its NUL, the bytes.
#pragma once

class WWWconnection;

// The counter program's file from the program folder.
bool sendClientProgramCommand(WWWconnection& con);
// The newest daily backup archive, only to an employee holding every function right (the size 0 alone
// to anybody else).
bool sendLatestBackupCommand(WWWconnection& con);

// The file that command 0 serves.
extern const char* const clientProgramFileName;
