// The resolution of a PCI card: the driver's setting and the card's section
// of korrel.conf.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "config/file_lock.h"
#include "config/key_file.h"
#include "kdrv/kdrv_sys.h"
#include "records/identity.h"
#include "records/resolution_table.h"
#include "session/session.h"
#include "session/station_driver.h"
#include "sys/log.h"

namespace {

constexpr const char* kRewriteSuffix = ".1";

// Every line but the card's section (its header line up to the next line
// that begins with '['), then the section anew at the end.
std::string replace_card_section(const std::string& old, unsigned long card_from1, const char* resolution) {
    // The closing bracket belongs to the compared text: with card_from1 = 1 the header is
    // "[card-1]", which does not match a line "[card-10]".
    char header[32];
    std::snprintf(header, sizeof header, "[card-%lu]", card_from1);
    std::istringstream in(old);
    std::string out, line;
    bool in_section = false;
    while (std::getline(in, line)) {
        // Each line that begins with '[' decides anew, so the next header ends the skipping, and
        // repeated sections of the same card are all dropped.
        if (line.starts_with('[')) in_section = line.starts_with(header);
        // getline strips the newline, so it is put back here. A last line that had none gains one,
        // and the appended header starts on a line of its own.
        if (!in_section) out += line + "\n";
    }
    char section[96];
    std::snprintf(section, sizeof section, "%s\nresolution=%s\ndepth=16\n", header, resolution);
    return out + section;
}

// The whole new text goes to "<file>.1", which then replaces the file.
bool replace_file(const std::string& path, const std::string& text) {
    struct stat old {};
    // The mask keeps the permission bits and drops the file type: 0100640 becomes 0640. A path
    // that stat cannot read gets the default mode.
    const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : kConfigFileMode;
    const std::string next = path + kRewriteSuffix;
    const int fd = open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    FILE* file = fdopen(fd, "w");
    if (!file) {
        close(fd);
        unlink(next.c_str());
        return false;
    }
    // open applies its mode only to a file it creates, and narrowed by the umask, so fchmod sets
    // the mode exactly, also on a leftover ".1" file. fsync comes before the rename so that the
    // name does not move to data that is not yet on disk.
    bool ok = fchmod(fd, mode) == 0 && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
              std::fflush(file) == 0 && fsync(fd) == 0;
    // fclose stands first so that it runs even after a failed write. It also closes fd and can
    // itself report a write error.
    ok = std::fclose(file) == 0 && ok;
    // Both names are in one folder, so the rename swaps the file in one step: readers see the old
    // text or the new one.
    ok = ok && rename(next.c_str(), path.c_str()) == 0;
    if (!ok) unlink(next.c_str());
    return ok;
}

}  // namespace

int Session::SetCardResolution(int index) {
    // The card number only means something for a card's station.
    if (device_type_ != DEVICE_TYPE_PCI_STATION || pci_card_of(station_id_) < 0) return -1;
    if (index < 0 || static_cast<size_t>(index) >= kResolutionCount) return -1;
    const auto card = static_cast<unsigned long>(pci_card_of(station_id_));

    char node[64];
    std::snprintf(node, sizeof node, kCardVideoPathFormat, card);
    const KdrvSysOps* sys = kdrv_sys_ops();
    const int fd = sys->open(node, O_WRONLY | O_CLOEXEC);
    // The driver gets the same index that selects the ResolutionTable entry below, so the table's
    // order must match the driver's numbering. The outcome is logged but does not decide the
    // return value, which reports the saving.
    const bool changed = fd >= 0 && sys->ioctl(fd, kCardVideoSetResolution, static_cast<unsigned long>(index)) >= 0;
    if (fd >= 0) sys->close(fd);
    if (changed)
        HV_LOG(LOG_LEVEL_INFO, "Resolution on card %lu changed", card);
    else
        HV_LOG(LOG_LEVEL_ERROR, "Unable to change resolution on card %lu", card);

    // Held until the function returns, so that reading the old text and replacing the file form
    // one step towards others who take this lock.
    ConfigFileLock lock(env_.korrel_conf);
    if (!lock.Held()) {
        HV_LOG(LOG_LEVEL_ERROR, "%s is locked; resolution of card %lu not saved", env_.korrel_conf.c_str(), card);
        return -1;
    }
    std::ostringstream old;
    if (std::ifstream in{env_.korrel_conf, std::ios::binary}) old << in.rdbuf();
    // The device node uses the card number from 0 and the section name counts from 1: card 0 is
    // saved under "[card-1]".
    if (!replace_file(env_.korrel_conf,
                      replace_card_section(old.str(), card + 1, ResolutionTable[index].config_text))) {
        HV_LOG(LOG_LEVEL_ERROR, "%s not rewritten; resolution of card %lu not saved", env_.korrel_conf.c_str(), card);
        return -1;
    }
    return 0;
}

int Session::ReadStationInfo(int* index) {
    Guard guard(lock_);
    *index = 0;
    std::ifstream in(env_.stations_info);
    if (!in) return kStationsInfoMissing;
    const long card = pci_card_of(station_id_);
    const long station = pci_station_of(station_id_);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long line_card = 0, line_station = 0, width = 0, height = 0, depth = 0;
        // A line without all five numbers ends the search with an error, even if the station's own
        // line would follow.
        if (std::sscanf(line.c_str(), kStationsInfoLineFormat, &line_card, &line_station, &width, &height, &depth) != 5)
            return kStationsInfoBadLine;
        if (static_cast<long>(line_card) != card || static_cast<long>(line_station) != station) continue;
        const int found = find_resolution(static_cast<int>(width), static_cast<int>(height), static_cast<int>(depth));
        *index = found < 0 ? 0 : found;
        return 0;
    }
    // A station that is not listed is no error: the index stays 0, as it does for a listed size
    // that the table lacks.
    return 0;
}
