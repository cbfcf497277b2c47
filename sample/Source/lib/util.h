/* Helpers with no token lines: this file writes nothing. */
#define MAX(a, b) ((a) > (b) ? (a) : (b))
