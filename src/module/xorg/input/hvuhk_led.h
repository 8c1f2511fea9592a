/* The keyboard driver's LED feedback: one hid-control record on the session's
 * h endpoint for each change of the LED mask. No X calls. */
#ifndef HVUHK_LED_H
#define HVUHK_LED_H

#include <stdint.h>

#include "hvxhid.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The masks of one keyboard: the last one the server handed over and the
 * last one the link was sent. */
typedef struct HvuhkLedMasks {
    uint32_t seen;
    uint32_t sent;
} HvuhkLedMasks;

typedef enum HvuhkLedResult {
    HVUHK_LED_UNCHANGED,    /* no change since the last call, or sent already */
    HVUHK_LED_SENT,         /* one whole record written, mask stored */
    HVUHK_LED_NO_ENDPOINT,  /* the h endpoint cannot be opened (no reader) */
    HVUHK_LED_WRITE_FAILED, /* endpoint closed again; the next change retries */
} HvuhkLedResult;

/* Sends `mask` when it differs from the mask of the previous call (the server
 * calls again for other keyboard controls) and from the last one sent. Opens
 * the endpoint of `session` when its descriptor is not open. The sent mask
 * changes only after a whole record was written, so a failed send is tried
 * again at the next change. `error` (HVXHID_ERROR_SIZE bytes) holds the
 * reason of a failure. */
HvuhkLedResult hvuhk_led_update(HvxhidEndpoint* endpoint, const char* session, HvuhkLedMasks* masks, uint32_t mask,
                                char* error);

#ifdef __cplusplus
}
#endif

#endif
