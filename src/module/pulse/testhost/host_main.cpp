// hv-pahost: stands in for the session's sound server. It loads a module,
// calls its pa__init with a core of its own and answers the module's loads.
//
//   hv-pahost [--fail NAME]... [--null-module | --no-core]
//             [--run [--play FILE] [--record FILE]] MODULE.so
//
// Writes "pid N", one line per load and "result N" to standard output. With
// --run it keeps the FIFO sink and source running until SIGTERM or SIGINT,
// then removes their files.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "module_host.h"

namespace {

// The module reaches its host through a plain C call: this is the host it reaches.
pahost::ModuleHost* g_host = nullptr;

enum class ModuleShape { kWhole, kNull, kWithoutCore };

struct Command {
    pahost::HostOptions host;
    ModuleShape shape = ModuleShape::kWhole;
    std::string module_path;
};

std::optional<std::string> read_whole_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<Command> parse_command(int argc, char** argv) {
    Command command;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool has_value = i + 1 < argc;
        if (option == "--fail" && has_value) {
            command.host.failing.insert(argv[++i]);
        } else if (option == "--null-module") {
            command.shape = ModuleShape::kNull;
        } else if (option == "--no-core") {
            command.shape = ModuleShape::kWithoutCore;
        } else if (option == "--run") {
            command.host.run_fifo_modules = true;
        } else if (option == "--play" && has_value) {
            std::optional<std::string> pcm = read_whole_file(argv[++i]);
            if (!pcm) return std::nullopt;
            command.host.pcm = std::move(*pcm);
        } else if (option == "--record" && has_value) {
            command.host.record_path = argv[++i];
        } else if (option.starts_with("-") || i + 1 != argc) {
            return std::nullopt;
        } else {
            command.module_path = option;
        }
    }
    if (command.module_path.empty()) return std::nullopt;
    return command;
}

}  // namespace

extern "C" pa_module* pa_module_load(pa_core* core, const char* name, const char* arguments) {
    if (!g_host || core != g_host->Core()) return nullptr;
    return g_host->Load(name, arguments);
}

int main(int argc, char** argv) {
    const std::optional<Command> command = parse_command(argc, argv);
    if (!command) {
        fprintf(stderr,
                "usage: %s [--fail NAME]... [--null-module | --no-core] [--run [--play FILE] [--record FILE]] "
                "MODULE.so\n",
                argv[0]);
        return 2;
    }
    // Blocked before any thread starts, so every thread leaves them to sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);

    void* module = dlopen(command->module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    using InitFunction = int (*)(pa_module*);
    auto init = module ? reinterpret_cast<InitFunction>(dlsym(module, "pa__init")) : nullptr;
    if (!init) {
        fprintf(stderr, "%s: %s\n", argv[0], dlerror());
        return 1;
    }
    pahost::ModuleHost host(command->host, stdout);
    g_host = &host;
    printf("pid %d\n", static_cast<int>(getpid()));
    pa_module self{command->shape == ModuleShape::kWithoutCore ? nullptr : host.Core()};
    const int result = init(command->shape == ModuleShape::kNull ? nullptr : &self);
    printf("result %d\n", result);
    fflush(stdout);

    if (command->host.run_fifo_modules) {
        int sig = 0;
        sigwait(&stop, &sig);
        host.Stop();
    }
    g_host = nullptr;
    return 0;
}
