#include "os/registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace halvec::os {

namespace {

// Key and value names compare case-insensitively, as in the registry.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

struct Node {
    std::map<std::string, RegValue, NoCaseLess> values;
    std::map<std::string, std::unique_ptr<Node>, NoCaseLess> children;
};

std::mutex g_lock;
Node g_roots[2];

Node& root(Hive h) { return g_roots[h == Hive::LocalMachine ? 0 : 1]; }

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

Node* find(Hive hive, const std::vector<std::string>& parts, bool create)
{
    Node* node = &root(hive);
    for (const auto& p : parts) {
        auto it = node->children.find(p);
        if (it == node->children.end()) {
            if (!create)
                return nullptr;
            it = node->children.emplace(p, std::make_unique<Node>()).first;
        }
        node = it->second.get();
    }
    return node;
}

}  // namespace

// The key remembers its path, not a node pointer, so a tree deleted under an open key is
// detected (ERROR_FILE_NOT_FOUND) as it is in the registry.
struct RegistryKey::Impl {
    Hive hive;
    std::vector<std::string> parts;
    bool writable;
};

RegistryKey::RegistryKey() = default;
RegistryKey::~RegistryKey() = default;
RegistryKey::RegistryKey(RegistryKey&&) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&&) noexcept = default;

LONG RegistryKey::open(Hive hive, const std::string& path, bool create, bool writable)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto parts = splitPath(path);
    if (!find(hive, parts, create))
        return ERROR_FILE_NOT_FOUND;
    impl_ = std::make_unique<Impl>(Impl{hive, std::move(parts), writable});
    return ERROR_SUCCESS;
}

void RegistryKey::close() { impl_.reset(); }

bool RegistryKey::isOpen() const { return impl_ != nullptr; }

LONG RegistryKey::queryValue(const std::string& name, RegValue& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(g_lock);
    Node* node = find(impl_->hive, impl_->parts, false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    auto it = node->values.find(name);
    if (it == node->values.end())
        return ERROR_FILE_NOT_FOUND;
    out = it->second;
    return ERROR_SUCCESS;
}

LONG RegistryKey::setValue(const std::string& name, const RegValue& value)
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    if (!impl_->writable)
        return ERROR_ACCESS_DENIED;
    std::lock_guard<std::mutex> guard(g_lock);
    Node* node = find(impl_->hive, impl_->parts, false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    node->values[name] = value;
    return ERROR_SUCCESS;
}

LONG RegistryKey::deleteValue(const std::string& name)
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(g_lock);
    Node* node = find(impl_->hive, impl_->parts, false);
    if (!node || node->values.erase(name) == 0)
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

LONG RegistryKey::enumValueNames(std::vector<std::string>& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(g_lock);
    Node* node = find(impl_->hive, impl_->parts, false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    out.clear();
    for (const auto& [name, value] : node->values)
        out.push_back(name);
    return ERROR_SUCCESS;
}

LONG RegistryKey::enumSubkeys(std::vector<std::string>& out) const
{
    if (!impl_)
        return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> guard(g_lock);
    Node* node = find(impl_->hive, impl_->parts, false);
    if (!node)
        return ERROR_FILE_NOT_FOUND;
    out.clear();
    for (const auto& [name, child] : node->children)
        out.push_back(name);
    return ERROR_SUCCESS;
}

LONG RegistryKey::deleteTree(Hive hive, const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto parts = splitPath(path);
    if (parts.empty())
        return ERROR_ACCESS_DENIED;
    const std::string leaf = parts.back();
    parts.pop_back();
    Node* parent = find(hive, parts, false);
    if (!parent || parent->children.erase(leaf) == 0)
        return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
}

void resetMemoryRegistry()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto& r : g_roots) {
        r.values.clear();
        r.children.clear();
    }
}

}  // namespace halvec::os
