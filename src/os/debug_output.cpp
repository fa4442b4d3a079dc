#include "os/debug_output.h"

#include <memory>
#include <mutex>

namespace halvec::os {

void platformDebugOutput(const char* text);  // posix/ or win32/

namespace {
std::mutex g_sinkLock;
std::shared_ptr<std::function<void(std::string_view)>> g_sink;
}  // namespace

void debugOutput(const char* text)
{
    std::shared_ptr<std::function<void(std::string_view)>> sink;
    {
        std::lock_guard<std::mutex> guard(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        (*sink)(text);
    else
        platformDebugOutput(text);
}

void setDebugOutputSink(std::function<void(std::string_view)> sink)
{
    std::lock_guard<std::mutex> guard(g_sinkLock);
    if (sink)
        g_sink = std::make_shared<std::function<void(std::string_view)>>(std::move(sink));
    else
        g_sink.reset();
}

}  // namespace halvec::os
