// The image table of the application object.
#include <algorithm>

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
    for (CImageFile* image : images_) {
        if (image && image->Matches(*key)) {
            image->AddRef();
            image->Touch();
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
    // A full table takes no new file: the request goes unanswered until a
    // sweep frees a slot, and the device asks again.
    const auto free_slot = std::find(images_.begin(), images_.end(), nullptr);
    if (free_slot == images_.end()) return nullptr;
    auto* image = new CImageFile;
    const char* refusal = nullptr;
    if (!image->Open(request, paths_.boot_folder, &refusal)) {
        if (refusal) LogRefusedFile(image_file_name(key), refusal);
        image->Release();
        return nullptr;
    }
    *free_slot = image;  // the image's first reference is the table's
    image->AddRef();
    image->Touch();
    return image;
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
