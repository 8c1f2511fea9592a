// The image table of the application object.
#include "image_file.h"
#include "my_app.h"
#include "sys/log.h"

CImageFile* CMyApp::FindImage(const BootRequest& request) {
    const std::optional<ImageKey> key = image_key_for(request);
    if (!key) {
        if (request.Type() == kBootTypeNamedFile) LogRefusedName(request);
        return nullptr;
    }
    std::lock_guard guard(image_lock_);
    for (size_t slot = 0; slot < kImageSlots; ++slot) {
        CImageFile* image = images_[slot];
        if (image && image->Matches(*key)) {
            image->AddRef();
            image->Touch();
            last_use_[slot] = ++lookups_;
            return image;
        }
    }
    return OpenIntoTable(request, *key);
}

void CMyApp::LogRefusedName(const BootRequest& request) {
    // The name's bytes are the peer's: only their count is logged.
    unsigned long suppressed = 0;
    if (refusal_log_.Allow(suppressed))
        HV_LOG(LOG_LEVEL_WARN, "hvbootd: refused a file name of %zu bytes (%lu more not shown)", request.Name().size(),
               suppressed);
}

void CMyApp::LogRefusedFile(const std::string& name, const char* refusal) {
    if (refused_files_.count(name)) return;
    if (refused_files_.size() >= kRefusedFilesLogged) {
        if (!refused_files_full_logged_)
            HV_LOG(LOG_LEVEL_WARN, "hvbootd: more files of the boot folder are refused; they are not logged");
        refused_files_full_logged_ = true;
        return;
    }
    refused_files_.insert(name);
    // The administrator's name, but a device picks which one reaches the log.
    std::string shown = name;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    HV_LOG(LOG_LEVEL_WARN, "hvbootd: not serving \"%s\": %s", shown.c_str(), refusal);
}

CImageFile* CMyApp::OpenIntoTable(const BootRequest& request, const ImageKey& key) {
    // Opened first, so that a file that fails to open leaves the table as
    // it was.
    auto* image = new CImageFile;
    const char* refusal = nullptr;
    if (!image->Open(request, paths_.boot_folder, &refusal)) {
        if (refusal) LogRefusedFile(image_file_name(key), refusal);
        image->Release();
        return nullptr;
    }
    const size_t slot = SlotForNewImage();
    if (slot == kImageSlots) {
        image->Release();
        return nullptr;
    }
    if (images_[slot]) images_[slot]->Release();
    images_[slot] = image;  // the image's first reference is the table's
    image->AddRef();
    image->Touch();
    last_use_[slot] = ++lookups_;
    return image;
}

size_t CMyApp::SlotForNewImage() const {
    size_t chosen = kImageSlots;
    for (size_t slot = 0; slot < kImageSlots; ++slot) {
        if (!images_[slot]) return slot;
        // A count of one is the table's alone; under the table lock nothing
        // can raise it.
        if (images_[slot]->References() == 1 && (chosen == kImageSlots || last_use_[slot] < last_use_[chosen]))
            chosen = slot;
    }
    return chosen;
}

void CMyApp::SweepImages() {
    std::lock_guard guard(image_lock_);
    for (CImageFile*& image : images_) {
        if (image && image->Tick()) {
            image->Release();
            image = nullptr;
        }
    }
}
