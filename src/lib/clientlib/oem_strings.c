/*
 * Looks up strings by id in a table file, taken from a default path or from a directory set by the
 * caller. Each lookup opens, reads and frees the file anew; what lasts between calls is the chosen
 * path and whether a checksum has passed, held in static variables that oem_set_data_dir changes
 * and oem_get_string reads. Two ids have built-in texts that need no file while the default is in
 * use.
 */
#include "clientlib/oem_strings.h"

#include "clientlib/brandtab_format.h"
#include "clientlib/brandtab_reader.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

/* A string table is a few kilobytes; anything far larger is not one. */
#define BRANDTAB_MAX_FILE_SIZE (16u * 1024u * 1024u)
#define OEM_MAX_PATH 256u

static char override_path[OEM_MAX_PATH];
static int override_set;
/* Stays set once a file has passed, sparing later lookups the check; a failed check leaves it 0,
   so the next lookup tries again. */
static int checksum_verified;

static void copy_text(char* buffer, size_t capacity, const char* text) {
    if (!buffer || capacity == 0) return;
    strncpy(buffer, text, capacity - 1);
    /* strncpy adds no terminator when the text fills the space: "abcdef" with capacity 4 ends as
       "abc". */
    buffer[capacity - 1] = '\0';
}

/* The whole file in a fresh allocation; NULL when it cannot be read. */
static uint8_t* read_whole_file(int fd, size_t* size) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        (unsigned long long)status.st_size > BRANDTAB_MAX_FILE_SIZE)
        return NULL;
    const size_t wanted = (size_t)status.st_size;
    /* malloc(0) may return NULL, which would make an empty file look like a failed allocation. */
    uint8_t* bytes = (uint8_t*)malloc(wanted ? wanted : 1);
    if (!bytes) return NULL;
    size_t done = 0;
    while (done < wanted) {
        /* A read may return fewer bytes than asked for, hence the loop. The caller frees the
           buffer. */
        const ssize_t got = read(fd, bytes + done, wanted - done);
        if (got <= 0) break;
        done += (size_t)got;
    }
    /* A file that shrank meanwhile is read as far as it goes. */
    *size = done;
    return bytes;
}

/* Gives -1 only when the file cannot be opened, with the buffer then set to an empty text. A file
   that is refused while being read or fails its checksum gives 0 and leaves the buffer as it was. */
int oem_get_string(unsigned int id, char* buffer, size_t capacity) {
    if (!override_set && id == BRANDTAB_ID_SUPPORT_PAGE) {
        copy_text(buffer, capacity, BRANDTAB_SUPPORT_PAGE_TEXT);
        return 0;
    }
    if (!override_set && id == BRANDTAB_ID_LEGAL_NOTICE) {
        copy_text(buffer, capacity, BRANDTAB_LEGAL_NOTICE_TEXT);
        return 0;
    }
    const char* path = override_set ? override_path : BRANDTAB_DEFAULT_PATH;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        syslog(LOG_INFO, "%s - open error!\n", path);
        copy_text(buffer, capacity, "");
        return -1;
    }
    size_t size = 0;
    uint8_t* file = read_whole_file(fd, &size);
    close(fd);
    if (!file) return 0;
    if (!checksum_verified) checksum_verified = brandtab_checksum_ok(file, size);
    if (checksum_verified)
        brandtab_find_string(file, size, id, BRANDTAB_LANG_ENGLISH, BRANDTAB_LANG_ENGLISH, buffer, capacity);
    free(file);
    return 0;
}

int oem_set_data_dir(const char* directory) {
    if (!directory) {
        override_set = 0;
        override_path[0] = '\0';
        checksum_verified = 0;
        return 1;
    }
    char path[OEM_MAX_PATH];
    const int length = snprintf(path, sizeof path, "%s/%s", directory, BRANDTAB_FILE_NAME);
    /* snprintf returns the length it wanted, so 256 or more means the path was cut. This and the
       next test come before any state changes, so a refused directory leaves the earlier choice in
       force. */
    if (length < 0 || (size_t)length >= sizeof path) return 0;
    if (access(path, F_OK) != 0) return 0;
    memcpy(override_path, path, (size_t)length + 1);
    override_set = 1;
    /* Another file: its checksum has not been seen yet. */
    checksum_verified = 0;
    return 1;
}

/* Gives the path of the file, not just its directory. It points into static storage, so a later
   oem_set_data_dir changes the text behind it. */
const char* oem_get_data_dir(void) { return override_set ? override_path : NULL; }

int oem_default_file_exists(void) { return access(BRANDTAB_DEFAULT_PATH, F_OK) == 0; }

/* Bytes 0x01, 0x02 and 0x04 give 0x07, and no bytes give 0. The order of the bytes does not affect
   the result. */
unsigned char oem_xor_checksum(const void* bytes, size_t size) {
    const unsigned char* at = (const unsigned char*)bytes;
    unsigned char sum = 0;
    for (size_t index = 0; index < size; ++index) sum ^= at[index];
    return sum;
}

int oem_checksum_matches(const void* bytes, size_t size, unsigned char expected) {
    return oem_xor_checksum(bytes, size) == expected;
}
