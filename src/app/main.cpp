// The executable of one edition: its target names the edition (PARLOMAX_EDITION, 1 to 11);
// the libraries hold none of their own.
#include "shell/run_program.h"

#ifndef PARLOMAX_EDITION
#error "the executable's target names its edition (PARLOMAX_EDITION)"
#endif
#define PMX_TEXT_(x) #x
#define PMX_TEXT(x) PMX_TEXT_(x)

int main(int argc, char *argv[])
{
    return runProgram(argc, argv, QStringLiteral(PMX_TEXT(PARLOMAX_EDITION)));
}
