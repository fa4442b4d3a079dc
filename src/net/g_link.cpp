/*
 * Holds the one link factory under a mutex, even while it runs, so a factory must not call either
 * function here.
 */
#include "net/g_link.h"

#include <mutex>

namespace halvec {
namespace {

std::mutex g_factoryLock;
GLinkFactory g_factory;

}  // namespace

void setGLinkFactory(GLinkFactory factory)
{
    std::lock_guard<std::mutex> hold(g_factoryLock);
    g_factory = std::move(factory);
}

std::unique_ptr<GLink> makeGLink(const GDev& dev)
{
    std::lock_guard<std::mutex> hold(g_factoryLock);
    return g_factory ? g_factory(dev) : nullptr;
}

}  // namespace halvec
