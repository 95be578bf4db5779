// The door benchmark's figures as its tables print them.
#pragma once

#include <string>
#include <vector>

// Printed as UTF-8 whatever the execution character set (Big5, as for every text of the system).
extern const char* const timesSign;
extern const char* const atLeastSign;

double percentile(std::vector<double> values, double fraction);
// Milliseconds as the tables print them; at the timeout or beyond, "≥N s".
std::string timeText(double milliseconds, int timeoutSeconds);
// The note after those of a row (with a semicolon between them); none when it is empty.
void addNote(std::string& notes, const std::string& note);
std::string loadAverage();
// The date and time of now, as the tables' first lines give it.
std::string dateNow();
