/* Keyword recognition. */
#include "commands.h"

int parse_else(char *p) {
    if (checkstring(p, "ELSE")) return 1;
    if (checkstring(p, "ELSEIF") || checkstring(p, "ELSE IF")) return 2;
    puts("no"); if (checkstring(p, "LATE")) return 3;
    return 0;
}
