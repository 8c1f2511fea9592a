/* module-korrel: wires a session's sound server to its access device. In a
 * terminal session it loads the FIFO sink and source on the station's paths,
 * through which the session's link process carries the terminal's audio; on
 * the host's own display it loads the usual hardware detection module. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <syslog.h>

#include "pa09/module-api.h"
#include "station_text.h"

#define KORREL_EXPORT __attribute__((visibility("default")))

static const char kSinkModule[] = "module-paudio-sink";
static const char kSourceModule[] = "module-paudio-source";
static const char* const kDetectModules[] = {"module-udev-detect", "module-hal-detect", "module-detect"};

/* Loads one FIFO module with its arguments and logs how it went. */
static void load_fifo_module(pa_core* core, const char* name, const char* label, const char* arguments) {
    if (arguments && pa_module_load(core, name, arguments))
        syslog(LOG_INFO, "Load %s module with args: %s\n", label, arguments);
    else
        syslog(LOG_ERR, "pa_module_load failed on %s\n", name);
}

/* Failed loads leave that direction without a device; the server still
 * starts. */
static void load_terminal_modules(pa_core* core, const char* station) {
    char* sink = NULL;
    char* source = NULL;
    if (asprintf(&sink, SINK_ARGUMENTS, station, station) < 0) sink = NULL;
    if (asprintf(&source, SOURCE_ARGUMENTS, station, station, station) < 0) source = NULL;
    load_fifo_module(core, kSinkModule, "paudio-sink", sink);
    load_fifo_module(core, kSourceModule, "paudio-source", source);
    free(sink);
    free(source);
}

static void load_host_module(pa_core* core) {
    size_t i;
    syslog(LOG_ERR, "loading default module for host station\n");
    for (i = 0; i < sizeof kDetectModules / sizeof kDetectModules[0]; ++i) {
        if (pa_module_load(core, kDetectModules[i], NULL)) return;
    }
    syslog(LOG_ERR, "unable to load detect module for host station\n");
}

static int korrel_init(pa_module* m) {
    const char* station = getenv("HV_SESSION");
    if (!m) {
        syslog(LOG_ERR, "fault: pa_module=NULL\n");
        return 1;
    }
    if (!m->core) {
        syslog(LOG_ERR, "fault: pa_module.core=NULL\n");
        return 2;
    }
    switch (korrel_station_of(station)) {
    case KORREL_STATION_NEGATIVE:
        /* Not negative, so the server starts anyway: this line is the only trace. */
        syslog(LOG_ERR, "HV_SESSION %s is negative: no terminal sound devices loaded\n", station);
        return 3;
    case KORREL_STATION_TERMINAL: load_terminal_modules(m->core, station); return 0;
    case KORREL_STATION_INVALID:
        syslog(LOG_ERR, "HV_SESSION is not a decimal station id: taken as the host station\n");
        break;
    case KORREL_STATION_HOST: break;
    }
    load_host_module(m->core);
    return 0;
}

KORREL_EXPORT int pa__init(pa_module* m) {
    int result;
    openlog("pa-korrel", LOG_PID, LOG_DAEMON);
    result = korrel_init(m);
    closelog();
    return result;
}
