#pragma once

#include "nativeinput/desktopwindow.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MappedModule;

// Handle on one process, read from /proc. Copies share one record, so attach or reset through
// any copy changes all of them. Nothing here reports errors or logs: what cannot be read stays
// empty. Not locked; one thread at a time per handle and its copies.
class ProcessInfo
{
public:
    ProcessInfo(int pid = 0);

    static ProcessInfo current();
    bool attach(int pid);
    void reset();
    bool isRunning() const;
    bool hasExited() const { return !isRunning(); }
    void terminate();
    void kill();

    int pid() const { return m_data->pid; }
    std::string name() const { return m_data->name; }
    std::string path() const { return m_data->path; }
    bool is64Bit() const { return m_data->is64Bit; }
    int handle() const { return m_data->handle; }

    std::vector<DesktopWindow> windows(const char* titlePattern = nullptr) const;
    std::vector<MappedModule> mappedModules(const char* namePattern = nullptr) const;
    static std::vector<ProcessInfo> findProcesses(const char* namePattern = nullptr);
    static bool hostIs64Bit();

    bool operator==(const ProcessInfo& o) const { return pid() == o.pid(); }
    bool operator!=(const ProcessInfo& o) const { return pid() != o.pid(); }
    bool operator==(int id) const { return pid() == id; }
    bool operator!=(int id) const { return pid() != id; }

private:
    struct Data {
        int pid = 0;
        std::string name;
        std::string path;
        bool is64Bit = false;
        int handle = 0;
    };
    std::shared_ptr<Data> m_data;
};

struct ModuleSegment {
    bool valid = false;
    char name[32] = {};
    uint64_t base = 0;
    uint64_t size = 0;

    bool contains(uint64_t address) const { return base <= address && address < base + size; }
    bool operator<(const ModuleSegment& o) const { return base < o.base; }
    bool operator>(const ModuleSegment& o) const { return base > o.base; }
    bool operator<=(const ModuleSegment& o) const { return base <= o.base; }
    bool operator>=(const ModuleSegment& o) const { return base >= o.base; }
    bool operator<(uint64_t a) const { return base < a; }
    bool operator>(uint64_t a) const { return base > a; }
    bool operator<=(uint64_t a) const { return base <= a; }
    bool operator>=(uint64_t a) const { return base >= a; }
    bool operator==(const ModuleSegment& o) const;
    bool operator!=(const ModuleSegment& o) const { return !(*this == o); }
};

// One file mapped into a process's memory (consecutive mappings of the file merged).
class MappedModule
{
public:
    MappedModule();
    MappedModule(const ProcessInfo& process, const std::string& name, const std::string& path, uint64_t start, uint64_t size);

    bool isValid() const { return m_data->valid; }
    std::string name() const { return m_data->name; }
    std::string path() const { return m_data->path; }
    uint64_t start() const { return m_data->start; }
    uint64_t size() const { return m_data->size; }
    ProcessInfo process() const { return m_data->process; }
    std::vector<ModuleSegment> segments() const { return m_data->segments; }

    bool contains(uint64_t address) const { return start() <= address && address < start() + size(); }
    bool operator<(const MappedModule& o) const { return start() < o.start(); }
    bool operator>(const MappedModule& o) const { return start() > o.start(); }
    bool operator<=(const MappedModule& o) const { return start() <= o.start(); }
    bool operator>=(const MappedModule& o) const { return start() >= o.start(); }
    bool operator<(uint64_t a) const { return start() < a; }
    bool operator>(uint64_t a) const { return start() > a; }
    bool operator<=(uint64_t a) const { return start() <= a; }
    bool operator>=(uint64_t a) const { return start() >= a; }
    bool operator==(const MappedModule& o) const;
    bool operator!=(const MappedModule& o) const { return !(*this == o); }

private:
    struct Data {
        bool valid = false;
        std::string name;
        std::string path;
        uint64_t start = 0;
        uint64_t size = 0;
        ProcessInfo process;
        std::vector<ModuleSegment> segments;
    };
    std::shared_ptr<Data> m_data;
};
