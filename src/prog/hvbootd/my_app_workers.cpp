// The worker table of the application object and the daemon's idle sweep.
#include <unistd.h>

#include "my_app.h"

namespace {

constexpr unsigned kSweepSeconds = 20;

}  // namespace

void CMyApp::StartWorker(const KeldSettings& settings) {
    for (CWorkThrd*& slot : workers_) {
        if (slot) continue;
        auto* worker = new CKeldThread(this, settings);
        if (!worker->OpenSocket()) {
            worker->Release();
            return;
        }
        slot = worker;  // the worker's first reference is the table's
        worker->Start();
        return;
    }
}

void CMyApp::SweepForever() {
    for (;;) {
        sleep(kSweepSeconds);
        SweepImages();
    }
}
