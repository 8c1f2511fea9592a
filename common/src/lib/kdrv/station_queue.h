/* The station's SysV message queue, keyed like its video segment by the
 * station id. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the queue (0600), adopting an existing one only when this user
 * created it; a queue that someone else made under the key is removed first.
 * Answers the queue id or -1 (also for key 0, which SysV treats as private). */
int station_queue_create(uint32_t station_id);

#ifdef __cplusplus
}
#endif
