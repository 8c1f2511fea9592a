/*
 * Builds the application object from its paths, releases its worker and image tables in order, and
 * widens the server name to 16-bit units.
 */
#include "my_app.h"

#include <algorithm>
#include <cstring>

#include "image_file.h"
#include "work_thrd.h"

// paths_ is declared before server_name_, so it is already filled when the name is read from it.
CMyApp::CMyApp(BootServerPaths paths)
    : paths_(std::move(paths)), server_name_(read_server_name(paths_.config, paths_.hostname)) {}

CMyApp::~CMyApp() {
    // Workers first: they hold images while they answer.
    for (CWorkThrd*& worker : workers_) {
        if (worker) {
            worker->Stop();
            worker->Release();
        }
        worker = nullptr;
    }
    for (CImageFile*& image : images_) {
        if (image) image->Release();
        image = nullptr;
    }
}

bool CMyApp::ServerNameUtf16(uint16_t* out, size_t bytes) const {
    std::memset(out, 0, bytes);
    const size_t units = bytes / 2;
    if (units == 0) return true;
    const size_t count = std::min(server_name_.size(), units - 1);
    // Without the cast a signed char of 0xE9 would widen to 0xFFE9.
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(server_name_[i]);
    return true;
}
