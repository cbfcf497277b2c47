/* Pin handling of the smaller board. */
#define PIN_COUNT 28
{ "PIN(",   T_FUN | T_INT, 0, fun_pin },
{ "SETPIN", T_CMD, 0, cmd_setpin },
} { "CLOSED", T_CMD, 0 }  /* "}" before "{": not a token line */
