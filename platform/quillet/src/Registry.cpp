#include "Registry.h"

#include <utility>

namespace quillet {

Registry& Registry::Instance() {
    // Never destroyed: a client's factory kept in a static object closes its ports and cleans up
    // among the program's static destructors, in an order nothing here controls.
    static Registry* const registry = new Registry;
    return *registry;
}

int Registry::Startup() {
    std::lock_guard lock(m_mutex);
    ++m_nStartups;
    return 0;
}

int Registry::Cleanup() {
    std::map<int, std::shared_ptr<Port>> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (m_nStartups == 0) return -1;
        if (--m_nStartups == 0) dropped.swap(m_ports);
    }
    return 0;  // the ports go here, outside the lock
}

int Registry::Open(int nPort) {
    if (nPort < 0) return -1;
    auto port = std::make_shared<Port>();
    std::shared_ptr<Port> old;
    std::lock_guard lock(m_mutex);
    if (m_nStartups == 0) return -1;
    auto it = m_ports.find(nPort);
    if (it != m_ports.end()) {
        old = std::exchange(it->second, std::move(port));
        return 0;
    }
    if (m_ports.size() >= static_cast<size_t>(kMaxPorts)) return -1;
    m_ports.emplace(nPort, std::move(port));
    return 0;
}

int Registry::Close(int nPort) {
    std::shared_ptr<Port> old;
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(nPort);
    if (it == m_ports.end()) return -1;
    old = std::move(it->second);
    m_ports.erase(it);
    return 0;
}

std::shared_ptr<Port> Registry::Find(int nPort) {
    std::lock_guard lock(m_mutex);
    auto it = m_ports.find(nPort);
    return it == m_ports.end() ? nullptr : it->second;
}

}  // namespace quillet
