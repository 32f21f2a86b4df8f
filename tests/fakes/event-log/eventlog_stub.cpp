// Records what the program hands the event-log library, so tests can read it back.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void record(const std::string& line)
{
    const char* file = std::getenv("NIMBRA_EVENT_LOG_FILE");
    std::string path;
    if (file && *file) {
        path = file;
    } else {
        const char* home = std::getenv("HOME");
        path = std::string(home && *home ? home : "/tmp") + "/nimbra-event-log.txt";
    }
    if (FILE* out = std::fopen(path.c_str(), "a")) {
        std::fprintf(out, "%s\n", line.c_str());
        std::fclose(out);
    }
}
}  // namespace

extern "C" {
#ifndef EVENT_LOG_WRITE_ONLY
__attribute__((visibility("default"))) void Initialize(const std::string& appName, bool enable)
{
    record("Initialize " + appName + (enable ? " true" : " false"));
}
#endif

__attribute__((visibility("default"))) void WriteEventLog(const std::string& log)
{
    record("WriteEventLog " + log);
}
}
