#pragma once
// The program from its command line to its end, for the executable of one edition.

#include <QString>

// Starts the application as the edition `editionCode` ("1" to "11") and runs it until it
// ends; returns the process's exit status.
int runProgram(int argc, char *argv[], const QString &editionCode);
