/* What the text of "HV_SESSION" says about the session's station. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum korrel_station {
    KORREL_STATION_HOST,     /* unset, empty or zero: the host's own display */
    KORREL_STATION_INVALID,  /* not a decimal number: taken as the host */
    KORREL_STATION_TERMINAL, /* decimal digits, not zero: a terminal's station id */
    KORREL_STATION_NEGATIVE  /* '-' and decimal digits, not zero */
} korrel_station;

/* Only plain decimal digits go into the FIFO modules' argument texts: a
 * blank or '=' would add arguments there, a '/' would move the paths. */
korrel_station korrel_station_of(const char* text);

#ifdef __cplusplus
}
#endif
