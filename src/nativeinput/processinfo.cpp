#include "nativeinput/processinfo.h"

#include "nativeinput/namepattern.h"

#include <dirent.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

unsigned char hostIs64BitCache = 0xFF;

} // namespace

ProcessInfo::ProcessInfo(int pid) : m_data(std::make_shared<Data>())
{
    attach(pid);
}

ProcessInfo ProcessInfo::current()
{
    return ProcessInfo(static_cast<int>(getpid()));
}

bool ProcessInfo::attach(int pid)
{
    if (isRunning())
        reset();
    if (pid <= 0)
        return false;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    Data& d = *m_data;
    d.pid = pid;
    d.is64Bit = true;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
    std::ifstream exe(path, std::ios::binary);
    if (exe) {
        exe.seekg(4);
        char elfClass = 0;
        if (exe >> elfClass)
            d.is64Bit = elfClass == 2;
    }
    char target[4096];
    const ssize_t n = readlink(path, target, sizeof target);
    if (n > 0) {
        d.path.assign(target, static_cast<size_t>(n));
        d.name = baseName(d.path);
    }
    return true;
}

void ProcessInfo::reset()
{
    Data& d = *m_data;
    d.pid = 0;
    d.handle = 0;
    d.is64Bit = false;
    d.name.clear();
    d.path.clear();
}

bool ProcessInfo::isRunning() const
{
    const int pid = m_data->pid;
    if (pid <= 0)
        return false;
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void ProcessInfo::terminate()
{
    if (isRunning())
        ::kill(m_data->pid, SIGTERM);
}

void ProcessInfo::kill()
{
    if (isRunning())
        ::kill(m_data->pid, SIGKILL);
}

std::vector<DesktopWindow> ProcessInfo::windows(const char* titlePattern) const
{
    if (!isRunning())
        return {};
    return DesktopWindow::findWindows(titlePattern, m_data->pid);
}

std::vector<MappedModule> ProcessInfo::mappedModules(const char* namePattern) const
{
    std::vector<MappedModule> out;
    if (!isRunning())
        return out;
    std::regex re;
    if (namePattern && !compileNamePattern(namePattern, re))
        return out;
    char mapsPath[64];
    std::snprintf(mapsPath, sizeof mapsPath, "/proc/%d/maps", m_data->pid);
    FILE* maps = std::fopen(mapsPath, "r");
    if (!maps)
        return out;

    size_t curStart = 0, curEnd = 0;
    std::string curPath;
    auto flush = [&]() {
        if (curStart == 0)
            return;
        const std::string name = baseName(curPath);
        if (namePattern && !std::regex_match(name, re))
            return;
        out.emplace_back(*this, name, curPath, curStart, curEnd - curStart);
    };

    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        size_t start = 0, end = 0;
        char perms[5] = {};
        unsigned int offset = 0, inode = 0;
        unsigned short major = 0, minor = 0;
        char path[1024] = {};
        if (std::sscanf(line, "%zx-%zx %4s %x %hx:%hx %u %1023s", &start, &end, perms, &offset, &major, &minor,
                        &inode, path) != 8)
            continue; // anonymous mappings have no path
        if (curPath != path) {
            flush();
            if (path[0] != '[') {
                curStart = start;
                curEnd = end;
                curPath = path;
            } else {
                curStart = curEnd = 0;
                curPath.clear();
            }
        } else {
            curEnd = end;
        }
    }
    flush();
    std::fclose(maps);
    std::sort(out.begin(), out.end(), [](const MappedModule& a, const MappedModule& b) { return a.start() < b.start(); });
    return out;
}

std::vector<ProcessInfo> ProcessInfo::findProcesses(const char* namePattern)
{
    std::vector<ProcessInfo> out;
    std::regex re;
    if (namePattern && !compileNamePattern(namePattern, re))
        return out;
    DIR* dir = opendir("/proc/");
    if (!dir)
        return out;
    while (dirent* entry = readdir(dir)) {
        const char* n = entry->d_name;
        if (!*n || std::strspn(n, "0123456789") != std::strlen(n))
            continue;
        ProcessInfo p;
        if (!p.attach(std::atoi(n)))
            continue;
        if (namePattern && !std::regex_match(p.name(), re))
            continue;
        out.push_back(p);
    }
    closedir(dir);
    return out;
}

bool ProcessInfo::hostIs64Bit()
{
    if (hostIs64BitCache == 0xFF) {
        utsname u{};
        hostIs64BitCache = (uname(&u) == 0 && std::strcmp(u.machine, "x86_64") == 0) ? 1 : 0;
    }
    return hostIs64BitCache == 1;
}

bool ModuleSegment::operator==(const ModuleSegment& o) const
{
    return valid == o.valid && base == o.base && size == o.size && std::strncmp(name, o.name, sizeof name) == 0;
}

MappedModule::MappedModule() : m_data(std::make_shared<Data>()) {}

MappedModule::MappedModule(const ProcessInfo& process, const std::string& name, const std::string& path,
                           uint64_t start, uint64_t size)
    : m_data(std::make_shared<Data>())
{
    m_data->valid = true;
    m_data->name = name;
    m_data->path = path;
    m_data->start = start;
    m_data->size = size;
    m_data->process = process;
}

bool MappedModule::operator==(const MappedModule& o) const
{
    return isValid() == o.isValid() && start() == o.start() && size() == o.size()
        && process().pid() == o.process().pid();
}
