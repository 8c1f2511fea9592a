// The sound server of the test host: answers the modules' loads, records
// each as one line ("load\t<name>[\t<arguments>]"), fails the names it was
// told to, and runs the FIFO sink and source for real when asked to.
#pragma once

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fifo_sink.h"
#include "fifo_source.h"
#include "pa09/module-api.h"

namespace pahost {

struct HostOptions {
    std::set<std::string> failing;  // module names whose load fails
    bool run_fifo_modules = false;  // start the FIFO sink and source, not only record them
    std::string pcm;                // what the sink plays
    std::string record_path;        // where the source keeps what it reads; empty: dropped
};

class ModuleHost {
public:
    ModuleHost(HostOptions options, FILE* out);
    ~ModuleHost();

    pa_core* Core() { return core_; }
    // One load: null when it fails, as the server answers.
    pa_module* Load(const char* name, const char* arguments);
    // Ends the running FIFO modules and removes their files.
    void Stop();

private:
    bool Run(const std::string& name, const std::string& arguments);

    HostOptions options_;
    FILE* out_;
    pa_core* core_;
    std::vector<std::unique_ptr<pa_module>> loaded_;
    std::unique_ptr<FifoSink> sink_;
    std::unique_ptr<FifoSource> source_;
};

}  // namespace pahost
