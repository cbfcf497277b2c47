/* Command table of the interpreter: one entry per keyword. */
const struct s_tokentbl commandtbl[] = {
    { "PRINT",      T_CMD,              0, cmd_print  },
    { "GOTO",       T_CMD,              0, cmd_goto   },
    { "RANDOMIZE",  T_CMD,              0, cmd_randomize },
    { "ABS(",       T_FUN | T_NBR,      0, fun_abs    },
    { "LEN(",       T_FUN | T_INT,      0, fun_len    },
    { "MM.VER",     T_FNA | T_NBR,      0, fun_version },
    { "AND",        T_OPER | T_NBR,     3, op_and     },
    { "ELSE",       T_NA,               0, cmd_null   },
    { "PRINT",      T_CMD,              0, cmd_print  },
    { "SETPIN",     T_INV,              0, cmd_setpin },
    { BROKEN_NAME,  T_CMD,              0, cmd_broken },
    { "",           T_CMD,              0, cmd_empty  },
};
