/*
 * Records, under one mutex, the names the host set for itself and the values it took out, so
 * ChildEnvironment can undo both for programs started later. SetHostOnlyVariable changes the
 * environment and notes the name. KeepFromHost removes a variable and stores its value.
 * ChildEnvironment walks environ, drops each noted or stored name, then appends the stored pairs.
 */
#include "child_environment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

extern char **environ;

namespace zor::posix {
namespace {

// Made on first use: KeepFromHost may be called while the program's globals
// are being made, before main.
struct Changes {
    std::mutex mutex;
    std::set<std::string, std::less<>> hostOnly;
    std::map<std::string, std::string, std::less<>> keptFromHost;
};

Changes &TheChanges()
{
    static Changes changes;
    return changes;
}

} // namespace

bool SetHostOnlyVariable(const std::string &name, const std::string &value)
{
    Changes &changes = TheChanges();
    std::lock_guard lock(changes.mutex);
    // The name is noted only after setenv succeeds, so a failed set leaves nothing to hide.
    if (::setenv(name.c_str(), value.c_str(), 1) != 0)
        return false;
    changes.hostOnly.insert(name);
    return true;
}

void KeepFromHost(const std::string &name)
{
    Changes &changes = TheChanges();
    std::lock_guard lock(changes.mutex);
    const char *value = std::getenv(name.c_str());
    if (value == nullptr)
        return;
    // A second call for a name already taken finds it unset and returns early, so the first value
    // stays.
    changes.keptFromHost[name] = value;
    ::unsetenv(name.c_str());
}

std::vector<std::string> ChildEnvironment()
{
    Changes &changes = TheChanges();
    std::lock_guard lock(changes.mutex);
    std::vector<std::string> result;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        // An entry without '=' gives npos, so its whole text is taken as the name.
        std::string_view name = text.substr(0, text.find('='));
        if (changes.hostOnly.find(name) == changes.hostOnly.end() &&
            changes.keptFromHost.find(name) == changes.keptFromHost.end())
            result.emplace_back(text);
    }
    // Kept variables come after the rest, in the map's name order.
    for (const auto &[name, value] : changes.keptFromHost)
        result.push_back(name + "=" + value);
    return result;
}

} // namespace zor::posix
