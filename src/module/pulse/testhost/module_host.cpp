/*
 * Answers module loads by writing each one to the output, then deciding whether it succeeds. A
 * load goes from Load, which records it and applies the forced failures, to Run, which checks the
 * arguments of the two FIFO modules and may start them. The host owns the modules it returns and
 * the running sink and source until it is destroyed.
 */
#include "module_host.h"

#include <array>
#include <string_view>

#include "module_args.h"

namespace pahost {

namespace {

constexpr std::string_view kSinkModule = "module-paudio-sink";
constexpr std::string_view kSourceModule = "module-paudio-source";
// The complete set of keys the sink takes: a text with "format=s16le" fails its load, though the
// source accepts that key.
constexpr std::array<std::string_view, 4> kSinkKeys = {"sink_name", "file", "rate", "channels"};
constexpr std::array<std::string_view, 6> kSourceKeys = {"source_name", "file",     "file_ctl",
                                                         "rate",        "channels", "format"};

// The core is opaque to modules: any unique address serves.
char g_core_tag;

// True when each key is present with a non-empty value; "file=" counts as missing.
bool has_all(const ModuleArgs& args, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        auto it = args.find(key);
        if (it == args.end() || it->second.empty()) return false;
    }
    return true;
}

}  // namespace

ModuleHost::ModuleHost(HostOptions options, FILE* out)
    : options_(std::move(options)), out_(out), core_(reinterpret_cast<pa_core*>(&g_core_tag)) {}

ModuleHost::~ModuleHost() { Stop(); }

pa_module* ModuleHost::Load(const char* name, const char* arguments) {
    const std::string module = name ? name : "";
    // Null arguments leave out the second tab, while empty ones keep it, so the two can be told
    // apart in the output.
    if (arguments)
        fprintf(out_, "load\t%s\t%s\n", module.c_str(), arguments);
    else
        fprintf(out_, "load\t%s\n", module.c_str());
    fflush(out_);
    // Checked after the line is written and flushed, so a load that is made to fail is still on
    // record.
    if (options_.failing.contains(module)) return nullptr;
    if (!Run(module, arguments ? arguments : "")) return nullptr;
    // Held by pointer, so the address given to the caller stays the same when the vector grows.
    loaded_.push_back(std::make_unique<pa_module>(pa_module{core_}));
    return loaded_.back().get();
}

// The FIFO modules take exactly their own arguments, as their loads do in
// the server; the detection modules are only recorded.
bool ModuleHost::Run(const std::string& name, const std::string& arguments) {
    if (name == kSinkModule) {
        const std::optional<ModuleArgs> args = ParseModuleArgs(arguments, kSinkKeys);
        // A second sink is refused while one is held. When loads are only recorded sink_ stays
        // null, so repeated loads pass.
        if (!args || !has_all(*args, {"file"}) || sink_) return false;
        if (!options_.run_fifo_modules) return true;
        sink_ = std::make_unique<FifoSink>(args->at("file"), options_.pcm);
        // Dropping a sink that did not start lets a later load try again.
        if (!sink_->Start()) sink_.reset();
        return sink_ != nullptr;
    }
    if (name == kSourceModule) {
        const std::optional<ModuleArgs> args = ParseModuleArgs(arguments, kSourceKeys);
        if (!args || !has_all(*args, {"file", "file_ctl"}) || source_) return false;
        if (!options_.run_fifo_modules) return true;
        source_ = std::make_unique<FifoSource>(args->at("file"), args->at("file_ctl"), options_.record_path);
        if (!source_->Start()) source_.reset();
        return source_ != nullptr;
    }
    return true;
}

// The objects are kept, only stopped; the destructor's call after an earlier one finds nothing
// left to end.
void ModuleHost::Stop() {
    if (sink_) sink_->Stop();
    if (source_) source_->Stop();
}

}  // namespace pahost
