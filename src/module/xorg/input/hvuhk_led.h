/* The keyboard driver's LED feedback: one hid-control record on the session's
 * h endpoint for each change of the LED mask. No X calls. */
#ifndef HVUHK_LED_H
#define HVUHK_LED_H

#include <stdint.h>

#include "hvxhid.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum HvuhkLedResult {
    HVUHK_LED_UNCHANGED,    /* the mask was sent already */
    HVUHK_LED_SENT,         /* one whole record written, mask stored */
    HVUHK_LED_NO_ENDPOINT,  /* the h endpoint cannot be opened (no reader) */
    HVUHK_LED_WRITE_FAILED, /* endpoint closed again; the next call retries */
} HvuhkLedResult;

/* Called for every keyboard control. Opens the endpoint of `session` when
 * its descriptor is not open, then sends `mask` when it differs from `*sent`.
 * `*sent` changes only after a whole record was written, so a mask that
 * found no reader or a broken pipe goes out at the next call that finds one,
 * whatever control the server changes then. `error` (HVXHID_ERROR_SIZE
 * bytes) holds the reason of a failure. */
HvuhkLedResult hvuhk_led_update(HvxhidEndpoint* endpoint, const char* session, uint32_t* sent, uint32_t mask,
                                char* error);

#ifdef __cplusplus
}
#endif

#endif
