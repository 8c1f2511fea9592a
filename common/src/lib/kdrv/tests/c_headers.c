/* The module's headers must stay usable from C (the GL hook library and
 * other plain C callers include them). */
#include "kdrv/kdrv_sys.h"
#include "kdrv/korrelctl.h"
#include "kdrv/station_queue.h"
#include "kdrv/vdev.h"
#include "kdrv/vdev_layout.h"
#include "kdrv/vdev_ring.h"

size_t c_view_of_header_size(void);
size_t c_view_of_header_size(void) {
    return sizeof(VdevHeader) + offsetof(VdevRecord, stream_flags) - 0x2B0 + sizeof(InputQueryRecord) - 52;
}
