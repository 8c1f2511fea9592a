/* The input endpoints of a session: three named pipes per station in
 * "/var/run" over which fixed 576-byte records pass between the link process
 * and the session's X input drivers. Plain C, so that the drivers (C
 * modules) and the link share one definition. Every call that can fail takes
 * an error-text buffer of HVXHID_ERROR_SIZE bytes. */
#ifndef HVXHID_H
#define HVXHID_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define HVXHID_RECORD_SIZE 576
#define HVXHID_ERROR_SIZE 512
#define HVXHID_PATH_SIZE 108

/* Endpoint types. */
#define HVXHID_MOUSE 0
#define HVXHID_KEYBOARD 1
#define HVXHID_HIDCTL 2

/* Record commands and the bytes each uses; the rest of a record is zero. */
#define HVXHID_CMD_HIDCTL 1
#define HVXHID_CMD_MOUSE 160
#define HVXHID_CMD_KEYBOARD 176
#define HVXHID_HIDCTL_USED 36
#define HVXHID_MOUSE_USED 16
#define HVXHID_KEYBOARD_USED 72
#define HVXHID_MAX_SCANCODES 64

/* The hid-control record's fixed words. */
#define HVXHID_HIDCTL_FOLLOWING 28
#define HVXHID_HIDCTL_LED 1

/* Little-endian; the layout is the same on every host the system runs on. */
typedef struct HvxhidRecord {
    uint32_t command;
    union {
        struct {
            uint32_t following; /* 28 */
            uint32_t kind;      /* 1 */
            uint32_t led_state;
            uint8_t zero[20];
        } hidctl;
        struct {
            uint16_t x;
            uint16_t y;
            uint16_t buttons;
            int16_t wheel_steps;
            int16_t wheel_delta;
        } mouse;
        struct {
            uint32_t count; /* 1 to 64 */
            uint8_t scancodes[HVXHID_MAX_SCANCODES];
        } keyboard;
        uint8_t bytes[HVXHID_RECORD_SIZE - 4];
    } u;
} HvxhidRecord;

typedef struct HvxhidEndpoint {
    int descriptor;
    char path[HVXHID_PATH_SIZE];
} HvxhidEndpoint;

/* The path of an endpoint type for the station `id` (decimal text); buffer
 * holds HVXHID_PATH_SIZE bytes. */
bool hvxhid_endpoint_path(char* buffer, int type, const char* id, char* error);

/* Waits until the endpoint exists and can be written. A signal ends the wait
 * with false and an empty error text. Without an inotify instance (limits
 * reached) it looks for the endpoint every 100 ms instead. */
bool hvxhid_wait_for_socket(int type, const char* id, char* error);
bool hvxhid_wait_for_keyboard_socket(const char* id, char* error);
bool hvxhid_wait_for_mouse_socket(const char* id, char* error);

/* Replaces the path by a new FIFO, readable and writable by its owner only,
 * and opens it with `open_flags` (O_NOCTTY added). */
bool hvxhid_create_read_endpoint(int type, const char* id, HvxhidEndpoint* endpoint, char* error, int open_flags);
bool hvxhid_create_hidctl_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);
bool hvxhid_create_keyboard_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);
bool hvxhid_create_mouse_read_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);

/* Opens an existing endpoint for non-blocking writes. */
bool hvxhid_create_event_endpoint(int type, const char* id, HvxhidEndpoint* endpoint, char* error);
bool hvxhid_create_keyboard_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);
bool hvxhid_create_mouse_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);
bool hvxhid_create_hid_event_endpoint(const char* id, HvxhidEndpoint* endpoint, char* error);

/* Reads one record. True for the known commands; `command` is -1 for an
 * unknown one. */
bool hvxhid_receive_event(HvxhidEndpoint* endpoint, int* command, HvxhidRecord* record, char* error);

/* Each writes one whole 576-byte record: the used bytes of `record`, zeros
 * after them. A full pipe fails at once (the endpoint is non-blocking). */
bool hvxhid_send_keyboard_event(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error);
bool hvxhid_send_mouse_event(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error);
bool hvxhid_send_record(HvxhidEndpoint* endpoint, const HvxhidRecord* record, char* error);

/* Closes the descriptor and removes the path. */
void hvxhid_close_endpoint(HvxhidEndpoint* endpoint);

#ifdef __cplusplus
}
#endif

#endif
