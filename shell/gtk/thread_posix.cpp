#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>

#include "shell/platform.h"

namespace shell {

namespace {

struct ThreadStart {
    std::string name;
    std::function<void()> work;
};

void* thread_main(void* argument) {
    std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
    // Linux keeps at most 15 bytes of a thread name.
    pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
    start->work();
    return nullptr;
}

}  // namespace

Result<void> run_on_thread(std::string_view name, std::size_t stack_size, std::function<void()> work) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes)) return fail(std::strerror(error));
    int error = pthread_attr_setstacksize(&attributes, stack_size);
    auto start = std::make_unique<ThreadStart>(ThreadStart{std::string(name), std::move(work)});
    pthread_t thread;
    if (error == 0) error = pthread_create(&thread, &attributes, thread_main, start.get());
    pthread_attr_destroy(&attributes);
    if (error) return fail(std::strerror(error));
    start.release();  // the thread owns it now
    if (int join_error = pthread_join(thread, nullptr)) return fail(std::strerror(join_error));
    return {};
}

}  // namespace shell
