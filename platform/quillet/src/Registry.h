// The engine's ports by number, between start-up and cleanup.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "Port.h"

namespace quillet {

class Registry {
public:
    static Registry& Instance();

    // Start-ups nest: the engine runs until as many cleanups have come, and the last one drops
    // every port.
    int Startup();
    int Cleanup();
    // Opening a port that is open already starts it afresh.
    int Open(int nPort);
    int Close(int nPort);
    // The port, or null when the engine is not running or the port is not open. A caller
    // keeps the port alive while it works on it, even when another thread closes it meanwhile.
    std::shared_ptr<Port> Find(int nPort);
    // Runs work on the port under the registry's lock, without taking a reference to it: only
    // for work that takes no lock and returns at once (the hold times). -1 when there is no port.
    template <typename Work>
    int WithPort(int nPort, Work&& work) {
        std::lock_guard lock(m_mutex);
        auto it = m_ports.find(nPort);
        return it == m_ports.end() ? -1 : work(*it->second);
    }

private:
    std::mutex m_mutex;
    int m_nStartups = 0;
    std::map<int, std::shared_ptr<Port>> m_ports;
};

}  // namespace quillet
