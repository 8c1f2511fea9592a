/*
 * Sorts a session text into one of four station kinds by its characters alone, never converting it
 * to a number, so no length of digits can overflow.
 */
#include "station_text.h"

/* Whether `text` is one or more decimal digits; *zero tells whether all are '0'. */
static int decimal_digits(const char* text, int* zero) {
    const char* c = text;
    *zero = 1;
    for (; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        if (*c != '0') *zero = 0;
    }
    /* False for empty text, which makes a lone "-" invalid. */
    return c != text;
}

korrel_station korrel_station_of(const char* text) {
    int zero = 1;
    if (!text || !*text) return KORREL_STATION_HOST;
    if (text[0] == '-') {
        if (!decimal_digits(text + 1, &zero)) return KORREL_STATION_INVALID;
        return zero ? KORREL_STATION_HOST : KORREL_STATION_NEGATIVE;
    }
    if (!decimal_digits(text, &zero)) return KORREL_STATION_INVALID;
    return zero ? KORREL_STATION_HOST : KORREL_STATION_TERMINAL;
}
