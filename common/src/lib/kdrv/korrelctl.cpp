// The control node and the sound nodes of a session's companion devices.
#include "kdrv/korrelctl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kdrv/kdrv_sys.h"

extern "C" {

// The position matters: the answer to entry i is stored in values[i] of a sound node.
const unsigned long sound_node_requests[SOUND_NODE_VALUE_COUNT] = {0xCB01, 0xCB02, 0xCB03, 0xCB04, 0xCB08};

// Opens the control node for this one request and closes it again. A negative result means that
// either the open or the request failed.
int korrelctl_ioctl(unsigned long request, unsigned long argument) {
    const KdrvSysOps* sys = kdrv_sys_ops();
    const int fd = sys->open(KORRELCTL_PATH, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int result = sys->ioctl(fd, request, argument);
    sys->close(fd);
    return result;
}

// The caller owns the result, which input_device_destroy frees. Null means a failed query or no
// memory.
InputDeviceInfo* input_device_query(int32_t id) {
    InputQueryRecord query{};
    query.id = static_cast<uint32_t>(id);
    if (korrelctl_ioctl(KORRELCTL_QUERY_INPUT, reinterpret_cast<unsigned long>(&query)) < 0) return nullptr;
    auto* info = static_cast<InputDeviceInfo*>(calloc(1, sizeof(InputDeviceInfo)));
    if (!info) return nullptr;
    info->id = id;
    info->value1 = query.value1;
    info->value2 = query.value2;
    info->descriptor = -1;
    // The driver's name field need not be terminated.
    const size_t length = strnlen(query.name, INPUT_NODE_NAME_SIZE - 1);
    memcpy(info->name, query.name, length);
    info->name[length] = '\0';
    return info;
}

// Also asks the driver to destroy the device, after the descriptor is closed; the result of that
// request is ignored.
void input_device_destroy(InputDeviceInfo* info) {
    if (!info) return;
    if (info->descriptor >= 0) kdrv_sys_ops()->close(info->descriptor);
    korrelctl_ioctl(KORRELCTL_DESTROY_INPUT, static_cast<unsigned long>(info->id));
    free(info);
}

SoundNode* sound_node_open(int32_t id) {
    const KdrvSysOps* sys = kdrv_sys_ops();
    char path[SOUND_NODE_PATH_SIZE];
    // The upper bits of the id are the card, the low four the device counted from 1: id 35 is 2 *
    // 16 + 3, so card 2, device 2.
    const unsigned card = static_cast<unsigned>(id >> 4);
    const unsigned device = static_cast<unsigned>((id & 15) - 1);
    snprintf(path, sizeof path, SOUND_NODE_PATH_FORMAT, card, device);
    if (sys->access(path, F_OK) != 0) return nullptr;
    const int fd = sys->open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto* node = static_cast<SoundNode*>(calloc(1, sizeof(SoundNode)));
    if (!node) {
        sys->close(fd);
        return nullptr;
    }
    node->id = id;
    memcpy(node->path, path, sizeof path);
    node->descriptor = fd;
    node->kind = SOUND_NODE_KIND;
    // Failed requests are stored like any other answer and do not stop the open.
    for (int i = 0; i < SOUND_NODE_VALUE_COUNT; ++i) node->values[i] = sys->ioctl(fd, sound_node_requests[i], 0);
    return node;
}

void sound_node_close(SoundNode* node) {
    if (!node) return;
    if (node->descriptor >= 0) kdrv_sys_ops()->close(node->descriptor);
    free(node);
}

void sound_device_destroy(SoundNode* node) {
    if (!node) return;
    // Copied first, since sound_node_close frees the node. The node is closed before the driver is
    // asked to destroy the device.
    const int32_t id = node->id;
    sound_node_close(node);
    korrelctl_ioctl(KORRELCTL_DESTROY_SOUND, static_cast<unsigned long>(id));
}

}  // extern "C"
