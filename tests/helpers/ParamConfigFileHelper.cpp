// A second process for the settings parameters' tests: it keeps a value in
// the process-wide store through a configuration-file parameter, finding the
// store's folder through XDG_CONFIG_HOME as the test set it.
//
//   param_config_file_helper write <kind> <key path> <name> <value> <write mode>
//       makes the parameter (default false, 0 or ""), sets the value and
//       ends, destroying the parameter
//   param_config_file_helper read <kind> <key path> <name> <default>
//       makes the parameter with that default and prints its value
//
// <kind> is bool (0 or 1), float or string. Exit status: 0 done, 2 bad
// arguments.
#include "params/BoolParamConfigFile.h"
#include "params/FloatParamConfigFile.h"
#include "params/StringParamConfigFile.h"

#include "kvbase/util/ConfigFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s write <kind> <key path> <name> <value> <mode> | read <kind> <key path> <name> <default>\n",
        program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const bool write = command == "write" && argc == 7;
    const bool read = command == "read" && argc == 6;
    if (!write && !read)
        return usage(argv[0]);

    const std::string kind = argv[2];
    Util::ConfigFile config{String(argv[3])};
    const String name(argv[4]);
    const char* value = argv[5];
    const std::int32_t mode =
        write ? std::int32_t(std::strtol(argv[6], nullptr, 10)) : Controller::WriteOnDestroy;

    if (kind == "bool") {
        Controller::BoolParamConfigFile param(read && std::string(value) == "1", &config, name, mode);
        if (write)
            param.setValue(std::string(value) == "1");
        else
            std::printf("%d\n", param.getValue() ? 1 : 0);
        return 0;
    }
    if (kind == "float") {
        Controller::FloatParamConfigFile param(read ? std::strtof(value, nullptr) : 0.0f, {-1e9f, 1e9f},
                                               &config, name, mode);
        if (write)
            param.setValue(std::strtof(value, nullptr));
        else
            std::printf("%.9g\n", double(param.getValue()));
        return 0;
    }
    if (kind == "string") {
        Controller::StringParamConfigFile param(&config, name, mode, read ? String(value) : String(""));
        if (write)
            param.setValue(String(value));
        else
            std::printf("%s\n", param.getValue().c_str());
        return 0;
    }
    return usage(argv[0]);
}
