/* Display commands of the larger board. */
{ "CLS",       T_CMD, 0, cmd_cls },
{ "GOTO",      T_CMD, 0, cmd_goto },
{ "BOX",       T_CMD, 0, cmd_box },
{ "TEXT_COLOUR_OF_SCREEN", T_CMD | T_NA, 0, cmd_colour },
