/*
 * Creates an X authority file holding one record with a fresh random cookie for a display. The
 * record is assembled in memory as family, empty address, display number, protocol name and
 * cookie, then written in one call to a newly created file. A failure at any step returns false.
 */
#include "xvfb_authority.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// Xauthority records: big-endian 16-bit lengths before every field.
void put_u16(std::vector<unsigned char>& out, size_t value) {
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
    out.push_back(static_cast<unsigned char>(value & 0xFF));
}

// The length goes first, so 18 bytes of data follow 00 12. Only 16 bits of the size are kept, so a
// field must stay below 65536 bytes.
void put_field(std::vector<unsigned char>& out, const void* data, size_t size) {
    put_u16(out, size);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

bool fill_random(unsigned char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        // getrandom may return fewer bytes than asked for, hence the loop; an error, an
        // interrupted call included, fails the whole fill.
        ssize_t n = getrandom(buffer + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool write_authority_file(const std::string& path, int display) {
    unsigned char cookie[kXauthCookieSize];
    if (!fill_random(cookie, sizeof cookie)) return false;
    std::string number = std::to_string(display);
    std::vector<unsigned char> record;
    put_u16(record, kXauthFamilyWild);
    // An empty field still writes its two zero length bytes; without them a reader would take the
    // next field for the address.
    put_field(record, "", 0);
    put_field(record, number.data(), number.size());
    put_field(record, kXauthCookieName, strlen(kXauthCookieName));
    put_field(record, cookie, sizeof cookie);
    explicit_bzero(cookie, sizeof cookie);

    // A left-over file of an earlier server is replaced, never followed.
    unlink(path.c_str());
    // O_EXCL makes the open fail if something has reappeared at the path since the unlink, and
    // 0600 keeps the cookie to the owner from the start.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // A short write counts as failure, and the incomplete file is removed below.
    bool written = fd >= 0 && write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    explicit_bzero(record.data(), record.size());
    if (fd >= 0) close(fd);
    if (!written) unlink(path.c_str());
    return written;
}
