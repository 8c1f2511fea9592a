/* Calls to the kernel drivers of a session's companion devices: the
 * control node, the sound nodes and the station video nodes. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORRELCTL_PATH "/dev/korrelctl"
#define SOUND_NODE_PATH_FORMAT "/dev/snd/hwC%uD%u"
#define STATION_VIDEO_PATH_FORMAT "/dev/hvvideo%lu_%lu"

#define KORRELCTL_DESTROY_SOUND 0xCA0Bu
#define KORRELCTL_DESTROY_INPUT 0xCA0Du
#define KORRELCTL_QUERY_INPUT 0xCA13u
#define STATION_VIDEO_SET_STATE 0xCA08u
#define STATION_VIDEO_STOPPED 0x10000u
#define SOUND_NODE_VALUE_COUNT 5
/* Error code of an unopenable station video node. */
#define STATION_VIDEO_NODE_ERROR 0x3100A4

/* Sound node requests, in the order they are read at opening. */
extern const unsigned long sound_node_requests[SOUND_NODE_VALUE_COUNT];

#define INPUT_NODE_NAME_SIZE 32 /* at most 31 characters and the terminator */
#define INPUT_QUERY_NAME_SIZE 40

/* Argument of KORRELCTL_QUERY_INPUT as the driver fills it. */
typedef struct InputQueryRecord {
    uint32_t value1;
    uint32_t value2;
    uint32_t id;
    char name[INPUT_QUERY_NAME_SIZE]; /* not necessarily terminated */
} InputQueryRecord;

typedef struct InputDeviceInfo {
    int32_t id;
    uint32_t value1;
    uint32_t value2;
    char name[INPUT_NODE_NAME_SIZE];
    int descriptor; /* -1 = none */
} InputDeviceInfo;

#define SOUND_NODE_PATH_SIZE 48
#define SOUND_NODE_KIND 2

typedef struct SoundNode {
    int32_t id;
    char path[SOUND_NODE_PATH_SIZE];
    int descriptor; /* -1 = none */
    int kind;
    int values[SOUND_NODE_VALUE_COUNT];
} SoundNode;

/* Opens the control node per request: the ioctl's result, -1 when the node
 * cannot be opened. */
int korrelctl_ioctl(unsigned long request, unsigned long argument);

InputDeviceInfo* input_device_query(int32_t id);
void input_device_destroy(InputDeviceInfo* info);

SoundNode* sound_node_open(int32_t id);
void sound_node_close(SoundNode* node);
void sound_device_destroy(SoundNode* node);

#ifdef __cplusplus
}

/* Switches a PCI-card station's video node between running and stopped.
 * Throws NError(STATION_VIDEO_NODE_ERROR) by value when the node cannot be
 * opened, so it is for C++ callers only. */
void station_video_set_stopped(unsigned long card, unsigned long station, bool stopped);
#endif
