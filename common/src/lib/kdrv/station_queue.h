/* The station's SysV message queue, keyed like its video segment by the
 * station id. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A message of the queue: a long type, then at most this much data. */
#define STATION_QUEUE_DATA_SIZE 2104

/* The types tell the directions apart. */
#define STATION_QUEUE_TO_DEVICE 1L    /* daemon to link: a control body for the device */
#define STATION_QUEUE_TO_DAEMON 2L    /* link to daemon: the unprotected body of a device property reply */
#define STATION_QUEUE_USER_STARTED 3L /* daemon to link: the session's user name (USB redirection) */

typedef struct StationQueueMessage {
    long type;
    uint8_t data[STATION_QUEUE_DATA_SIZE];
} StationQueueMessage;

/* Creates the queue (0600), adopting an existing one only when this user
 * created and owns it with that mode; any other queue under the key is
 * removed first. Answers the queue id or -1 (also for key 0, which SysV
 * treats as private). */
int station_queue_create(uint32_t station_id);

/* Removes the queue by the id it was created with, never by the key: the
 * key may already name a later session's queue. Nothing for -1. */
void station_queue_remove(int queue_id);

#ifdef __cplusplus
}
#endif
