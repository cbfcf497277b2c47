#include <stdio.h>
void expr(char *p) {
    if (mycheckstring(p, "STEP")) step();
    if (checkstring(p, "TO) unterminated();
    if (CheckString(p, "NOT")) never();
}
