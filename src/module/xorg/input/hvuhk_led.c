#include "hvuhk_led.h"

#include <string.h>
#include <unistd.h>

HvuhkLedResult hvuhk_led_update(HvxhidEndpoint* endpoint, const char* session, uint32_t* sent, uint32_t mask,
                                char* error) {
    if (endpoint->descriptor < 0 && !hvxhid_create_hid_event_endpoint(session, endpoint, error)) {
        return HVUHK_LED_NO_ENDPOINT;
    }
    if (mask == *sent) return HVUHK_LED_UNCHANGED;
    HvxhidRecord record;
    memset(&record, 0, sizeof record);
    record.command = HVXHID_CMD_HIDCTL;
    record.u.hidctl.following = HVXHID_HIDCTL_FOLLOWING;
    record.u.hidctl.kind = HVXHID_HIDCTL_LED;
    record.u.hidctl.led_state = mask;
    if (!hvxhid_send_record(endpoint, &record, error)) {
        /* The link makes the FIFO: after a broken pipe only a new open reaches
         * its next reader. The path is the link's, so it stays. */
        close(endpoint->descriptor);
        endpoint->descriptor = -1;
        return HVUHK_LED_WRITE_FAILED;
    }
    *sent = mask;
    return HVUHK_LED_SENT;
}
