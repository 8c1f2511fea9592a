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

/* The module arguments of a terminal's FIFO sink and source. The station's
 * paths, the same the link process uses, live in these two texts only;
 * every %s is the station id. */
#define SINK_ARGUMENTS "sink_name=paudio_sink_%s  file=/var/tmp/.pa_sound_sink_%s.fifo  rate=22050 channels=2"
#define SOURCE_ARGUMENTS                                                   \
    "source_name=paudio_source_%s file=/var/tmp/.pa_sound_source_%s.fifo " \
    "file_ctl=/var/tmp/.pa_sound_source_%s.ctl rate=11025 channels=1 format=s32"

/* Only plain decimal digits go into the FIFO modules' argument texts: a
 * blank or '=' would add arguments there, a '/' would move the paths. */
korrel_station korrel_station_of(const char* text);

#ifdef __cplusplus
}
#endif
